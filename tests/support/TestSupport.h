// Fixtures shared by the tests.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// The program folder of this build (holds the registered component libraries).
QString programDir();
// The registry file of the build's program folder.
QString registryFile();

// The text pdftotext reads from a PDF file, laid out (pages end with a form feed).
QString pdfText(const QString& pdf);

// A temporary folder that is removed with the object.
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

}  // namespace testsupport
