// Fixtures shared by the tests.
#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QTemporaryDir>

class QWidget;

namespace testsupport {

// The program folder of this build (holds the registered component libraries).
QString programDir();
// The registry file of the build's program folder.
QString registryFile();

// The text pdftotext reads from a PDF file, laid out (pages end with a form feed).
QString pdfText(const QString& pdf);

// A word pdftotext -bbox finds, with its box in points.
struct PdfWord {
    QString text;
    QRectF box;
    int page = 1;
};
// The words of pages first to last (0: to the end) of a PDF file, in reading order.
QList<PdfWord> pdfWords(const QString& pdf, int first = 1, int last = 0);

// Types text into w key by key, as a keyboard or an input method delivers it (QTest::keyClicks
// takes Latin-1 only): a letter or digit of ASCII with its key code, anything else as text alone.
void typeKeys(QWidget* w, const QString& text);
// Pastes text into w as Ctrl+V does, through the clipboard.
void pasteText(QWidget* w, const QString& text);

// A member of a control array: the child of form named name whose property "index" is index;
// nullptr when there is none.
QWidget* arrayControl(const QWidget* form, const QString& name, int index);

// Writes at path a SQLite database of another program (tables of its own, none of ours).
bool writeForeignDatabase(const QString& path);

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
