#include "TestSupport.h"

#include <QProcess>
#include <QTest>
#include <QWidget>

namespace testsupport {

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString programDir() { return QStringLiteral(PROGRAM_DIR); }
QString registryFile() { return programDir() + QStringLiteral("/components.reg"); }

void typeKeys(QWidget* w, const QString& text) {
    for (const QChar ch : text) {
        const Qt::Key key = ch.isLetterOrNumber() && ch.unicode() < 0x80 ? Qt::Key(ch.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, w, key, QString(ch), Qt::NoModifier);
    }
}

TempDir::TempDir() { dir_.setAutoRemove(true); }

}  // namespace testsupport
