/*
 * Helpers that let tests read PDF output, drive widgets by keyboard and clipboard, and create a
 * database with an unrelated schema. The PDF readers run pdftotext and parse what it prints, so a
 * missing tool or a failed run shows up as empty text or an empty list, not as an error.
 */
#include "TestSupport.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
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

// Pages count from 1, and a last of 0 or less reads to the end of the document.
QList<PdfWord> pdfWords(const QString& pdf, int first, int last) {
    QStringList args{QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(first)};
    if (last > 0) args << QStringLiteral("-l") << QString::number(last);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression tag(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    // Starts one below first because the first page tag raises it: with first = 3 it goes from 2
    // to 3 before a word is read.
    int page = first - 1;
    for (auto m = tag.globalMatch(html); m.hasNext();) {
        const auto w = m.next();
        // Group 1 belongs to the word alternative, so its start is -1 when the page alternative
        // matched.
        if (w.capturedStart(1) < 0) {  // a new page
            ++page;
            continue;
        }
        QString text = w.captured(5);
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        words.append({text, QRectF(QPointF(w.captured(1).toDouble(), w.captured(2).toDouble()),
                                   QPointF(w.captured(3).toDouble(), w.captured(4).toDouble())),
                      page});
    }
    return words;
}

QString programDir() { return QStringLiteral(PROGRAM_DIR); }
QString registryFile() { return programDir() + QStringLiteral("/components.reg"); }

void typeKeys(QWidget* w, const QString& text) {
    for (const QChar ch : text) {
        // Qt's key codes for ASCII letters and digits equal the uppercase character, so 'a' gives
        // Key_A. Other characters go as Key_unknown, and the event's text carries them.
        const Qt::Key key = ch.isLetterOrNumber() && ch.unicode() < 0x80 ? Qt::Key(ch.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, w, key, QString(ch), Qt::NoModifier);
    }
}

// Controls of one array share their object name and differ in the "index" property. A widget
// without that property reads as 0 and so matches index 0.
QWidget* arrayControl(const QWidget* form, const QString& name, int index) {
    for (QWidget* w : form->findChildren<QWidget*>(name))
        if (w->property("index").toInt() == index) return w;
    return nullptr;
}

// Replaces the clipboard's content and leaves the text there afterwards.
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
    // Also needed after a failed open, since SQLite can hand out a handle even then; closing a
    // null one does nothing.
    sqlite3_close(db);
    return made;
}

TempDir::TempDir() { dir_.setAutoRemove(true); }

}  // namespace testsupport
