#include "TestSupport.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <sqlite3.h>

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

void pasteText(QWidget* w, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
}

bool writeForeignDatabase(const QString& path) {
    sqlite3* db = nullptr;
    const bool made = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                      sqlite3_exec(db,
                                   "CREATE TABLE patients(id INTEGER PRIMARY KEY, name TEXT);"
                                   "CREATE TABLE visits(id INTEGER PRIMARY KEY, patient INTEGER, day TEXT);"
                                   "INSERT INTO patients(name) VALUES('x');",
                                   nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return made;
}

TempDir::TempDir() { dir_.setAutoRemove(true); }

}  // namespace testsupport
