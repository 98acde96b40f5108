#include "TestSupport.h"

#include <QProcess>

namespace testsupport {

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString programDir() { return QStringLiteral(PROGRAM_DIR); }
QString registryFile() { return programDir() + QStringLiteral("/components.reg"); }

TempDir::TempDir() { dir_.setAutoRemove(true); }

}  // namespace testsupport
