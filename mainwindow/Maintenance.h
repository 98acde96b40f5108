// Database backup, restore and clearing, starting the receiver and opening the help:
// the main window's system commands, without widgets of their own.
#pragma once

#include <functional>
#include <QString>
#include <QUrl>

namespace mainwindow {

// Asks for a file; save true for a target, false for a source. The empty text is a cancel.
using FileChooser = std::function<QString(const QString& title, bool save)>;
// Starts program detached in workingDirectory; false when it could not be started.
using ProgramStarter = std::function<bool(const QString& program, const QString& workingDirectory)>;
// Shows url in a browser or viewer; false when none could be started.
using UrlOpener = std::function<bool(const QUrl& url)>;

// Tests replace these; nullptr restores the file dialog, QProcess and QDesktopServices.
void setFileChooser(FileChooser chooser);
void setProgramStarter(ProgramStarter starter);
void setUrlOpener(UrlOpener opener);

// The backup file filter and the file names in the program folder.
inline const QString kBackupFilter = QStringLiteral("自定义数据库文件(*.BAK);;All Files (*)");

// Copies the open data.mdb to a chosen .BAK file with SQLite's online backup (consistent
// while the receiver writes); an existing file is replaced at once. True when written.
bool BackupDatabase();
// Replaces data.mdb as a whole with a chosen backup of this system, after asking.
// A file that is not such a database is refused and nothing changes; a backup of an earlier
// version is brought up to date as at start-up. True when replaced.
bool RestoreDatabase();
// Asks, then deletes every report and releases the studies that named one, in one
// transaction. True when cleared.
bool ClearAllReports();
// Starts Quenvar from the program folder with the program folder as working directory.
void StartReceiver();
// Opens help.html of the program folder; says so in a message when nothing can show it.
void OpenHelp();

// Why the file at path is no database of this system: not an intact SQLite database, or a schema
// (tables and their columns, indexes, triggers, views) other than this version's or an earlier
// version's that start-up upgrades; the line names the first difference from the closest of them.
// Empty when it is one.
QString systemDatabaseProblem(const QString& path);
// True when systemDatabaseProblem(path) is empty.
bool isSystemDatabase(const QString& path);

}  // namespace mainwindow
