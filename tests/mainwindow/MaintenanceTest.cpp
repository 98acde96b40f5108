// Backup, restore and clearing of the database, starting the receiver and the help,
// on a real data.mdb.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTest>
#include <QUuid>

#include "Maintenance.h"
#include "MainWindowFixtures.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "ProgramFolder.h"
#include "database/SqliteDb.h"
#include "frmMain.h"
#include "grid/FlexGrid.h"
#include "TestSupport.h"

using namespace mainwindow;

namespace {

// Rows of a table in the database file at path, read through a connection of its own.
int countIn(const QString& path, const QString& sql) {
    // Both calls return an error on failure, so a true value here means failure. Failure and an
    // empty result both give -1, a value that no count can have, so a file that cannot be read
    // never matches an expected 0.
    db::Connection c;
    if (c.open(path)) return -1;
    db::Rows rows;
    if (c.exec(sql, {}, &rows) || rows.data.isEmpty()) return -1;
    return rows.data[0][0].toInt();
}
// Goes through the program's own connection, unlike countIn. After a backup or restore it
// therefore also shows that this connection still works and which data it sees.
int reports() { return foundation::QueryRecords("select count(*) from reports").data()->value(0, 0).toInt(); }

// Tests put a path in `chosen` and call the function under test or trigger its menu item. The
// installed chooser returns that path and logs how it was asked. Questions are answered by the
// function given to confirmWith, and the messages shown are read back afterwards.
class Maintenance : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::startSession(QStringLiteral("管理员"), 1);
        setFileChooser([this](const QString& title, bool save) {
            titles << title;
            saves << save;
            return chosen;
        });
    }
    // The window goes first, while the hooks are still set; deleting a null pointer is harmless in
    // tests that never made one. The chooser captures this fixture, and the starter and opener
    // capture locals of a test body that has already ended, so all three must be cleared before
    // anything can call them again.
    void TearDown() override {
        delete w;
        setFileChooser(nullptr);
        setProgramStarter(nullptr);
        setUrlOpener(nullptr);
    }
    // The default day is worked out at each call, so it is the current day of the insert and not
    // of program start.
    void addReport(const QString& dsa, const QString& day = QDate::currentDate().toString("yyyy-MM-dd")) {
        fx.exec("insert into reports(obligate5,brname,rpdate,rpdr) values(?,'病人',?,'管理员')", {dsa, day});
    }
    // Answers confirmations with `answer`, everything else with Ok.
    void confirmWith(dialogs::Answer answer) {
        // The answer is captured by value because the function stays installed after this call
        // returns.
        dialogs::setAnswerer([answer](const dialogs::MessageRecord& m) {
            return m.buttons == dialogs::Buttons::YesNo ? answer : dialogs::Answer::Ok;
        });
    }
    // Leaves `chosen` on the new file, so a RestoreDatabase that follows picks that same backup.
    // It also adds an entry to `titles` and `saves`, which a test that checks those lists has to
    // clear. EXPECT is used because ASSERT cannot return from a function that has a result.
    QString backupOfNow(const QString& name) {
        chosen = fx.file(name);
        EXPECT_TRUE(BackupDatabase());
        return chosen;
    }

    testsupport::ProgramFixture fx;
    // Turns null by itself if the window is destroyed elsewhere, so TearDown cannot delete it
    // twice.
    QPointer<frmMain> w;
    QString chosen;
    QStringList titles;
    // One entry for each dialog: true when asked for a file to save, false for one to open.
    QList<bool> saves;
};

// ---- backup ----

struct BackupCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // An empty name stands for a cancelled dialog.
    const char* file;
    bool written;
    const char* message;  // nullptr: none
};

// The suffix counts in either case, and "mybak", which ends in those letters without a dot, is
// accepted too. The file is then looked for under exactly the chosen name, so no suffix may be
// added to it. A cancelled dialog gives false like a refusal, but without a message.
const BackupCase kBackups[] = {
    {"upperCase", "copy.BAK", true, nullptr},
    {"lowerCase", "copy.bak", true, nullptr},
    {"noDot", "mybak", true, nullptr},
    {"otherSuffix", "report.mdb", false, "请设置备份文件的后缀名为BAK"},
    {"cancelled", "", false, nullptr},
};

class Backup : public Maintenance, public ::testing::WithParamInterface<BackupCase> {};

TEST_P(Backup, WritesOnlyBakFiles) {
    const BackupCase& c = GetParam();
    addReport("D1");
    addReport("D2");
    // Cancelling is passed on as a null string, which is also empty, so the check for a leftover
    // file further down is skipped for it.
    chosen = *c.file ? fx.file(c.file) : QString();
    EXPECT_EQ(c.written, BackupDatabase());
    EXPECT_EQ(QStringList{"备份数据库"}, titles);
    EXPECT_EQ(QList<bool>{true}, saves);
    const auto shown = fx.messages();
    if (c.message) {
        ASSERT_EQ(1, shown.size());
        EXPECT_EQ(QString::fromUtf8(c.message), shown[0].text);
        EXPECT_EQ(QString("操作取消"), shown[0].title);
        EXPECT_EQ(dialogs::Icon::Critical, shown[0].icon);
    } else {
        EXPECT_TRUE(shown.isEmpty());
    }
    if (c.written) {
        EXPECT_TRUE(isSystemDatabase(chosen));
        EXPECT_EQ(2, countIn(chosen, "select count(*) from reports"));
    } else if (!chosen.isEmpty()) {
        // A refused name must be turned down before anything is created at that path.
        EXPECT_FALSE(QFile::exists(chosen));
    }
    // Whatever the outcome, the program's connection must stay open with both reports still in
    // place.
    EXPECT_TRUE(foundation::IsConnected());
    EXPECT_EQ(2, reports());
}

// With an empty prefix the tests are called Backup.WritesOnlyBakFiles/upperCase and so on.
INSTANTIATE_TEST_SUITE_P(, Backup, ::testing::ValuesIn(kBackups),
                         [](const auto& i) { return std::string(i.param.name); });

// A copy the disk cannot take (a file size limit stands for a full disk) is told in Chinese, with
// the database's own text on the next line, and leaves nothing behind.
TEST_F(Maintenance, BackupOnAFullDiskSaysWhyInChinese) {
    for (int i = 0; i < 200; ++i) addReport(QStringLiteral("D%1").arg(i));
    chosen = fx.file("full.BAK");
    // By default this signal ends the process when a write passes the size limit. Once it is
    // ignored, the write fails with an ordinary error that the backup can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    rlimit small = old;
    // Room for two pages of 4096 bytes, far less than the database needs. Only the soft limit is
    // lowered, so the process may raise it again without special rights.
    small.rlim_cur = 8192;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    // The result is kept and checked later, because the limit holds for the whole process,
    // including anything the test framework writes. It is lifted before the first expectation.
    const bool written = BackupDatabase();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    const auto shown = fx.messages();
    ASSERT_EQ(1, shown.size());
    // Exactly one line break is expected: the program's line comes first, the database's text
    // second. The pattern allows no ASCII after the colon, so an English reason on the first line
    // would fail.
    const QStringList lines = shown[0].text.split('\n');
    ASSERT_EQ(2, lines.size()) << shown[0].text.toStdString();
    // The number and a reason in Chinese, then the database's own words.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^错误 \\d+:[^\\x00-\\x7f]+$")).match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_FALSE(lines[1].isEmpty());
    EXPECT_EQ(QString("操作取消"), shown[0].title);
    EXPECT_FALSE(QFile::exists(chosen));
    // The name starts with a dot, so the temporary file would be listed only with the Hidden
    // filter.
    EXPECT_TRUE(QDir(fx.folder()).entryList({".backup-*"}, QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(Maintenance, BackupReplacesAnExistingFileWithoutAsking) {
    chosen = fx.file("old.BAK");
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // This text cannot be read as a database, so the count of 1 at the end shows that the old
    // content was replaced as a whole.
    f.write("not a database at all");
    f.close();
    addReport("D1");
    EXPECT_TRUE(BackupDatabase());
    EXPECT_TRUE(fx.messages().isEmpty());
    EXPECT_EQ(1, countIn(chosen, "select count(*) from reports"));
}

// Another connection keeps writing pairs of reports, each pair in one transaction, while
// the backup runs: the copy holds whole pairs only.
TEST_F(Maintenance, BackupWhileAnotherConnectionWritesIsConsistent) {
    // Counts pairs, not rows, and is shared with the writer thread, as is the stop flag.
    std::atomic<int> committed{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        db::Connection c;
        ASSERT_FALSE(c.open(fx.file("data.mdb")).has_value());
        for (int i = 0; !stop; ++i) {
            // Takes the write lock at once instead of at the first insert, so the transaction
            // never has to upgrade a read lock halfway through the pair.
            ASSERT_FALSE(c.exec("BEGIN IMMEDIATE").has_value());
            for (int k = 0; k < 2; ++k)
                ASSERT_FALSE(
                    c.exec("insert into reports(obligate5,rpdate) values(?,'2024-01-01')", {QString("pair%1").arg(i)})
                        .has_value());
            ASSERT_FALSE(c.exec("COMMIT").has_value());
            // Raised only after the commit, so a value of 20 guarantees at least 40 committed rows
            // before the backup starts.
            ++committed;
        }
    });
    while (committed < 20) std::this_thread::yield();
    chosen = fx.file("busy.BAK");
    const bool written = BackupDatabase();
    const int atBackupEnd = committed;
    // The writer is stopped and joined before the first ASSERT, because leaving the function with
    // a running std::thread would end the whole process.
    stop = true;
    writer.join();
    ASSERT_TRUE(written);
    EXPECT_TRUE(fx.messages().isEmpty());
    EXPECT_TRUE(isSystemDatabase(chosen));
    const int rows = countIn(chosen, "select count(*) from reports");
    // The 20 pairs committed before the start give the lower bound of 40 rows; the upper bound is
    // two rows for each pair counted once the backup had returned.
    EXPECT_GE(rows, 40);
    EXPECT_LE(rows, 2 * atBackupEnd);
    EXPECT_EQ(0, rows % 2);
    // An even total alone could hide two torn pairs: one row of pair7 and one of pair8 add up to
    // 2. Grouping by number finds both, as each group would have a count of 1.
    EXPECT_EQ(0, countIn(chosen, "select count(*) from (select obligate5 from reports group by obligate5 "
                                 "having count(*) <> 2)"));
}

// ---- restore ----

struct RefusedRestore {
    const char* name;
    const char* file;
    // nullptr: no file; "db": a database of another program; "self": data.mdb by a link;
    // "sql:…": a backup of the current database changed by those statements (one a line); else
    // the file's text
    const char* content;
    // The whole text expected. Where the content is at fault, a second line names the object that
    // differs; a wrong suffix and the live database itself get the first line alone.
    const char* message;
};

// Found by the test framework through the type's namespace. Without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const RefusedRestore& c, std::ostream* os) { *os << c.name; }

// Each row changes one thing, so the message can be tied to one check. previousVersionWithTrigger
// is the exception: it shows that an older schema, accepted by itself, does not excuse a foreign
// trigger. In checkOnImages, substr cuts off the closing parenthesis of the stored statement so
// that the CHECK clause can be added before a new one.
const RefusedRestore kRefused[] = {
    {"notADatabase", "junk.BAK", "this is a text file, not a database", "请选择正确的备份文件\n所选文件不是本系统的数据库"},
    {"foreignDatabase", "other.BAK", "db", "请选择正确的备份文件\n备份文件缺少表 reports"},
    {"missingTable", "old.BAK", "sql:drop table Series", "请选择正确的备份文件\n备份文件缺少表 Series"},
    {"missingColumn", "old.BAK", "sql:alter table Study drop column Occupation",
     "请选择正确的备份文件\n备份文件的表 Study 缺少列 Occupation"},
    {"extraColumn", "new.BAK", "sql:alter table dcmImage add column Extra text",
     "请选择正确的备份文件\n备份文件的表 dcmImage 的列与本系统不一致"},
    {"extraTable", "new.BAK", "sql:create table notes(x)", "请选择正确的备份文件\n备份文件多出表 notes"},
    {"foreignTrigger", "trap.BAK", "sql:create trigger wipe after insert on dcmImage begin delete from reports; end",
     "请选择正确的备份文件\n备份文件多出触发器 wipe"},
    {"foreignView", "view.BAK", "sql:create view allreports as select * from reports",
     "请选择正确的备份文件\n备份文件多出视图 allreports"},
    {"missingIndex", "noindex.BAK", "sql:drop index dcmImage_SOPInstanceUID",
     "请选择正确的备份文件\n备份文件缺少索引 dcmImage_SOPInstanceUID"},
    {"indexNotUnique", "loose.BAK",
     "sql:drop index dcmImage_SOPInstanceUID\ncreate index dcmImage_SOPInstanceUID on dcmImage(SOPInstanceUID)",
     "请选择正确的备份文件\n备份文件的索引 dcmImage_SOPInstanceUID 与本系统不一致"},
    {"indexOnAnotherColumn", "moved.BAK",
     "sql:drop index Study_Status\ncreate index Study_Status on Study(AccessTime)",
     "请选择正确的备份文件\n备份文件的索引 Study_Status 与本系统不一致"},
    {"extraIndex", "extra.BAK", "sql:create index reports_brname on reports(brname)",
     "请选择正确的备份文件\n备份文件多出索引 reports_brname"},
    {"previousVersionWithTrigger", "oldtrap.BAK",
     "sql:alter table dcmImage drop column Revision\ndrop table DeletedImage\n"
     "alter table dcmImage drop column ReceiveDir\n"
     "alter table dcmImage drop column PatientID\n"
     "create trigger wipe after insert on dcmImage begin delete from reports; end",
     "请选择正确的备份文件\n备份文件多出触发器 wipe"},
    // Clauses of a table's own (written into the catalogue as another program would have made them):
    // a CHECK on dcmImage would refuse every received object.
    {"checkOnImages", "check.BAK",
     "sql:pragma writable_schema=on\n"
     "update sqlite_master set sql=substr(sql,1,length(sql)-1)||', CHECK (SOPInstanceUID IS NULL))' "
     "where name='dcmImage'",
     "请选择正确的备份文件\n备份文件的表 dcmImage 与本系统不一致"},
    {"referencesOnDoctors", "references.BAK",
     "sql:pragma writable_schema=on\n"
     "update sqlite_master set sql=replace(sql,'ksid   TEXT','ksid   TEXT REFERENCES section(ksid)') "
     "where name='doctor'",
     "请选择正确的备份文件\n备份文件的表 doctor 与本系统不一致"},
    {"collateOnUserNames", "collate.BAK",
     "sql:pragma writable_schema=on\n"
     "update sqlite_master set sql=replace(sql,'username     TEXT','username     TEXT COLLATE NOCASE') "
     "where name='user'",
     "请选择正确的备份文件\n备份文件的表 user 与本系统不一致"},
    // data.mdb is in WAL mode: a backup of another page size could not be copied into it.
    {"otherPageSize", "pages.BAK", "sql:pragma journal_mode=delete\npragma page_size=8192\nvacuum",
     "请选择正确的备份文件\n备份文件的页大小（8192 字节）与当前数据库（4096 字节）不同，无法还原"},
    {"dataItself", "self.BAK", "self", "请选择正确的备份文件"},
    {"wrongSuffix", "copy.mdb", "db", "请选择正确的备份文件"},
    {"missing", "gone.BAK", nullptr, "文件未找到"},
};

class RestoreRefused : public Maintenance, public ::testing::WithParamInterface<RefusedRestore> {};

TEST_P(RestoreRefused, ShowsWhyAndReplacesNothing) {
    const RefusedRestore& c = GetParam();
    // The marker row is counted again at the end, in the total and by its number, to show that the
    // data was not replaced.
    addReport("KEEP");
    chosen = fx.file(c.file);
    // A null content matches none of the branches below, so no file is made and `chosen` names one
    // that does not exist.
    const QString content = c.content ? QString::fromUtf8(c.content) : QString();
    if (content == "db") {
        db::Connection other;
        QFile(chosen).open(QIODevice::WriteOnly);  // an empty file is an empty database
        ASSERT_FALSE(other.open(chosen).has_value());
        ASSERT_FALSE(other.exec("create table notes(x)").has_value());
    } else if (content == "self") {
        // The link's name ends in BAK, so the suffix is right and the refusal has to come from
        // noticing that it leads to the live database.
        ASSERT_TRUE(QFile::link(fx.file("data.mdb"), chosen));
    } else if (content.startsWith("sql:")) {
        backupOfNow(c.file);
        db::Connection other;
        ASSERT_FALSE(other.open(chosen).has_value());
        // mid(4) drops the "sql:" mark. Splitting at line breaks instead of semicolons keeps a
        // trigger body in one piece. All the statements share one connection, because
        // writable_schema holds only for the connection that set it.
        for (const QString& sql : content.mid(4).split('\n'))
            ASSERT_FALSE(other.exec(sql).has_value()) << sql.toStdString();
        // backupOfNow went through the chooser as well; its entries are removed so that the checks
        // below see only the restore dialog.
        titles.clear();
        saves.clear();
    } else if (c.content) {
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
    }
    // With Yes as the answer, a question asked by mistake would let the restore go on, and the
    // checks below would notice.
    confirmWith(dialogs::Answer::Yes);
    EXPECT_FALSE(RestoreDatabase());
    EXPECT_EQ(QList<bool>{false}, saves);
    EXPECT_EQ(QStringList{"恢复数据库"}, titles);
    const auto shown = dialogs::takeShownMessages();
    ASSERT_EQ(1, shown.size());  // no question before the refusal
    EXPECT_EQ(QString::fromUtf8(c.message), shown[0].text);
    EXPECT_EQ(QString("操作取消"), shown[0].title);
    EXPECT_EQ(dialogs::Icon::Critical, shown[0].icon);
    EXPECT_TRUE(foundation::IsConnected());
    EXPECT_EQ(1, reports());
    EXPECT_EQ(1, foundation::QueryRecords("select count(*) from reports where obligate5='KEEP'").data()->value(0, 0).toInt());
}

INSTANTIATE_TEST_SUITE_P(, RestoreRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& i) { return std::string(i.param.name); });

// Backups of earlier versions: accepted, and data.mdb comes back with this version's schema,
// brought up to date as at start-up.
struct OlderBackup {
    const char* name;
    // Run in this order on a backup of the current schema, which turns it into the older one.
    std::vector<const char*> dropped;  // what that version did not have yet, newest first
};
void PrintTo(const OlderBackup& c, std::ostream* os) { *os << c.name; }
// The last three go further back one step at a time, each repeating the steps before it and adding
// one. beforeRevisions keeps DeletedImage and only takes the Revision column from both tables.
const OlderBackup kOlderBackups[] = {
    {"beforeRevisions", {"alter table DeletedImage drop column Revision", "alter table dcmImage drop column Revision"}},
    {"beforeDeletedImages", {"alter table dcmImage drop column Revision", "drop table DeletedImage"}},
    {"beforeReceiveFolders",
     {"alter table dcmImage drop column Revision", "drop table DeletedImage",
      "alter table dcmImage drop column ReceiveDir"}},
    {"beforeImagePatientIds",
     {"alter table dcmImage drop column Revision", "drop table DeletedImage",
      "alter table dcmImage drop column ReceiveDir", "alter table dcmImage drop column PatientID"}},
};

class RestoreOlder : public Maintenance, public ::testing::WithParamInterface<OlderBackup> {};

TEST_P(RestoreOlder, IsUpgradedLikeAtStartUp) {
    addReport("SAVED");
    mwtest::addStudy(fx, {.uid = 9});
    // Study and image share the StudyInstanceUID 1.9. In beforeImagePatientIds the image loses its
    // PatientID column, so the P9 expected after the restore can then come only from this study.
    fx.exec("update Study set PatientID='P9', StudyInstanceUID='1.9' where PatientUID=9");
    fx.exec("insert into dcmImage(SOPInstanceUID,StudyInstanceUID,Modality,SeriesNumber,PatientID) "
            "values('1.9.1','1.9','XA','1','P9')");
    backupOfNow("old.BAK");
    {
        // The inner block closes this connection before the restore, so the changes are complete
        // in the file and no lock remains on it.
        db::Connection old;
        ASSERT_FALSE(old.open(chosen).has_value());
        for (const char* sql : GetParam().dropped) ASSERT_FALSE(old.exec(QString::fromLatin1(sql)).has_value()) << sql;
    }
    // An empty string means that the file is acceptable, and an older schema passes too. Checking
    // it here separates a mistake in the preparation from a failure of the restore itself.
    ASSERT_EQ(QString(), systemDatabaseProblem(chosen));
    // Added after the backup, so it must be gone afterwards: the count of 1 below is SAVED alone.
    addReport("LATER");
    confirmWith(dialogs::Answer::Yes);
    EXPECT_TRUE(RestoreDatabase());
    EXPECT_EQ(1, dialogs::takeShownMessages().size());  // the question only
    EXPECT_EQ(QString(), systemDatabaseProblem(fx.file("data.mdb"))) << "this version's schema";
    EXPECT_EQ(1, reports());
    const auto image = foundation::QueryRecords("select PatientID, ReceiveDir from dcmImage where SOPInstanceUID='1.9.1'");
    ASSERT_TRUE(image.ok()) << image.errorText().toStdString();
    EXPECT_EQ(QString("P9"), image.data()->text(0, 0)) << "the study's Patient ID, as at start-up";
    EXPECT_TRUE(image.data()->value(0, 1).isNull()) << "no folder of its own: the folder set now";
    // No temporary restore file may remain in the program folder either.
    EXPECT_TRUE(QDir(fx.folder()).entryList({".restore-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, RestoreOlder, ::testing::ValuesIn(kOlderBackups),
                         [](const auto& i) { return std::string(i.param.name); });

// A backup whose statements differ from this version's only in blanks, comments and quoting is
// this version's.
TEST_F(Maintenance, RestoreTakesABackupSpelledOtherwise) {
    addReport("SAVED");
    backupOfNow("spelled.BAK");
    {
        db::Connection other;
        ASSERT_FALSE(other.open(chosen).has_value());
        // SQLite refuses changes to its catalogue table unless this is switched on, and the
        // setting ends with the connection.
        ASSERT_FALSE(other.exec("pragma writable_schema=on").has_value());
        ASSERT_FALSE(other.exec("update sqlite_master set sql=replace(sql,'ksname TEXT','\"ksname\" /* name */  TEXT') "
                                "where name='section'")
                         .has_value());
        // The `--` comment runs to the end of its line, so the line break before TEXT is needed;
        // without it the column type would become part of the comment.
        ASSERT_FALSE(other.exec("update sqlite_master set sql=replace(sql,'ReceiveDir        TEXT','[ReceiveDir] "
                                "-- folder\n TEXT') where name='dcmImage'")
                         .has_value());
        db::Rows respelled;
        ASSERT_FALSE(other.exec("select count(*) from sqlite_master where sql like '%/* name */%' "
                                "or sql like '%[ReceiveDir]%'",
                                {}, &respelled)
                         .has_value());
        // replace() changes nothing when the text to find is not there, blanks included, and
        // reports no error. Counting two altered statements proves that the backup really is
        // spelled differently.
        ASSERT_EQ(2, respelled.data.value(0).value(0).toInt());
    }
    ASSERT_EQ(QString(), systemDatabaseProblem(chosen));
    addReport("LATER");
    confirmWith(dialogs::Answer::Yes);
    EXPECT_TRUE(RestoreDatabase());
    EXPECT_EQ(1, dialogs::takeShownMessages().size());  // the question only
    EXPECT_EQ(1, reports());
}

TEST_F(Maintenance, RestoreAnsweredNoChangesNothing) {
    addReport("OLD");
    backupOfNow("saved.BAK");
    // With two reports now against one in the backup, the final count of 2 shows that nothing was
    // restored.
    addReport("NEW");
    confirmWith(dialogs::Answer::No);
    EXPECT_FALSE(RestoreDatabase());
    const auto shown = dialogs::takeShownMessages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(dialogs::Buttons::YesNo, shown[0].buttons);
    EXPECT_EQ(QString("提示"), shown[0].title);
    EXPECT_EQ(2, reports());
}

TEST_F(Maintenance, CancelledDialogChangesNothing) {
    addReport("OLD");
    // The same empty path is given to both functions: each returns false and shows no message.
    chosen.clear();
    EXPECT_FALSE(RestoreDatabase());
    EXPECT_FALSE(BackupDatabase());
    EXPECT_TRUE(fx.messages().isEmpty());
    EXPECT_EQ(1, reports());
}

// The window: the whole database comes back (reports and studies alike) and the list refills.
TEST_F(Maintenance, RestoreReplacesTheWholeDatabaseAndRefillsTheList) {
    addReport("SAVED");
    mwtest::addStudy(fx, {.uid = 3});
    backupOfNow("saved.BAK");
    // From here on the live data differs from the backup in both tables, so reports and studies
    // must each come back for the test to pass.
    fx.exec("delete from reports");
    addReport("LATER1");
    addReport("LATER2");
    fx.exec("delete from Study");
    w = new frmMain;
    // Shows that the window had listed the later reports, so SAVED can appear only through a
    // refill. The extra parentheses keep the comma in the list from splitting the macro's
    // arguments.
    ASSERT_EQ((QStringList{"LATER1", "LATER2"}), mwtest::column(*w->MSHFlexGrid1(), 0));
    confirmWith(dialogs::Answer::Yes);
    // The menu item runs its action before trigger() returns, so the results can be checked
    // directly afterwards.
    w->menuItem("还原数据")->trigger();
    EXPECT_EQ(1, dialogs::takeShownMessages().size());  // the question only
    EXPECT_EQ(QStringList{"SAVED"}, mwtest::column(*w->MSHFlexGrid1(), 0));
    EXPECT_EQ(1, reports());
    EXPECT_EQ(1, foundation::QueryRecords("select count(*) from Study").data()->value(0, 0).toInt());
    // Another connection, as the receiver's, sees the restored file too.
    EXPECT_EQ(1, countIn(fx.file("data.mdb"), "select count(*) from reports"));
}

// ---- clearing the reports ----

TEST_F(Maintenance, ClearDeletesReportsAndReleasesTheirStudiesAndRefills) {
    addReport("D1");
    addReport("D2");
    // Studies 1 and 2 have a status and study 3 has none. Clearing must set the first two back to
    // null and still leave all three rows in place.
    mwtest::addStudy(fx, {.uid = 1, .status = "1"});
    mwtest::addStudy(fx, {.uid = 2, .status = "2"});
    mwtest::addStudy(fx, {.uid = 3});
    w = new frmMain;
    ASSERT_EQ(2, mwtest::column(*w->MSHFlexGrid1(), 0).size());
    confirmWith(dialogs::Answer::Yes);
    w->menuItem("清空数据")->trigger();
    const auto shown = dialogs::takeShownMessages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString("请注意"), shown[0].title);
    EXPECT_EQ(dialogs::Buttons::YesNo, shown[0].buttons);
    EXPECT_EQ(0, reports());
    EXPECT_EQ(0, foundation::QueryRecords("select count(*) from Study where Status is not null").data()->value(0, 0).toInt());
    EXPECT_EQ(3, foundation::QueryRecords("select count(*) from Study").data()->value(0, 0).toInt());
    EXPECT_EQ(0, w->MSHFlexGrid1()->HighLight());  // the empty mark
}

TEST_F(Maintenance, ClearAnsweredNoKeepsEverything) {
    addReport("D1");
    mwtest::addStudy(fx, {.uid = 1, .status = "1"});
    confirmWith(dialogs::Answer::No);
    // Called directly, without a window: the question belongs to the function itself and not to
    // the menu item.
    EXPECT_FALSE(ClearAllReports());
    EXPECT_EQ(1, reports());
    EXPECT_EQ(1, foundation::QueryRecords("select count(*) from Study where Status='1'").data()->value(0, 0).toInt());
}

// When releasing the studies fails, the reports stay as well.
TEST_F(Maintenance, ClearIsOneTransaction) {
    addReport("D1");
    mwtest::addStudy(fx, {.uid = 1, .status = "1"});
    // Makes each update of a Study row fail. RAISE(ABORT) undoes only the statement that failed,
    // so reports deleted earlier in the same transaction come back only if ClearAllReports rolls
    // it back.
    fx.exec("create trigger nostudy before update on Study begin select raise(abort, 'locked study'); end");
    confirmWith(dialogs::Answer::Yes);
    EXPECT_FALSE(ClearAllReports());
    const auto shown = dialogs::takeShownMessages();
    // The question comes first and the error second, which is why the error is looked up at index
    // 1.
    ASSERT_EQ(2, shown.size());
    EXPECT_EQ(QString("系统错误"), shown[1].title);
    EXPECT_TRUE(shown[1].text.contains("locked study"));
    EXPECT_EQ(1, reports());
    EXPECT_EQ(1, foundation::QueryRecords("select count(*) from Study where Status='1'").data()->value(0, 0).toInt());
}

// ---- receiver and help ----

TEST_F(Maintenance, ReceiverStartsFromTheProgramFolderAsWorkingDirectory) {
    QString program, folder;
    int calls = 0;
    // Takes the place of the real start, so no process is launched; returning true reports
    // success. The captured locals live until after the menu item has run.
    setProgramStarter([&](const QString& p, const QString& wd) {
        program = p;
        folder = wd;
        ++calls;
        return true;
    });
    foundation::UserRights = {};  // open to everybody
    w = new frmMain;
    w->menuItem("图像接收")->trigger();
    EXPECT_EQ(1, calls);
    // The program is given by its full path in the program folder, and the same folder is passed
    // on as the working directory.
    EXPECT_EQ(fx.file("Quenvar"), program);
    EXPECT_EQ(fx.folder(), folder);
}

TEST_F(Maintenance, HelpOpensTheProgramFoldersHelpFile) {
    QList<QUrl> opened;
    // Records the address instead of opening it, and reports that a viewer was found.
    setUrlOpener([&](const QUrl& u) {
        opened << u;
        return true;
    });
    w = new frmMain;
    w->menuItem("主题帮助")->trigger();
    EXPECT_EQ(QList<QUrl>{QUrl::fromLocalFile(fx.file("help.html"))}, opened);
}

// F1, wherever the focus is, shows the help or says that nothing here can show it.
struct HelpCase {
    const char* name;
    // With -1 no opener is installed, so the program's normal way of opening a file is what gets
    // tested.
    int viewer;  // 1: a viewer opens the file, 0: none is there, -1: the machine's own (none on PATH)
    bool toldSo;
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

const HelpCase kHelps[] = {
    {.name = "viewerOpensIt", .viewer = 1, .toldSo = false},
    {.name = "noViewer", .viewer = 0, .toldSo = true},
    {.name = "noBrowserOnThisMachine", .viewer = -1, .toldSo = true},
};

class HelpKey : public Maintenance, public ::testing::WithParamInterface<HelpCase> {
protected:
    void TearDown() override {
        // The environment belongs to the whole process, so it has to be put back for later tests.
        // qgetenv gives a null value for a variable that was not set, as opposed to one set to an
        // empty text, and such a variable is removed again. For cases that changed nothing the
        // list is empty.
        for (const auto& [name, value] : saved) value.isNull() ? qunsetenv(name) : qputenv(name, value);
        Maintenance::TearDown();
    }
    // Leaves the process without any program that could open a file.
    void withoutBrowsers() {
        // All the old values are saved before the first change. PATH is then pointed at the test's
        // program folder instead of being removed, while the others are unset.
        for (const char* name : {"PATH", "BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
            saved.emplace_back(name, qgetenv(name));
        qputenv("PATH", fx.folder().toLocal8Bit());
        for (const char* name : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"}) qunsetenv(name);
    }
    // Holding bare pointers is fine because the names are string literals.
    std::vector<std::pair<const char*, QByteArray>> saved;
};

TEST_P(HelpKey, F1ShowsTheHelpOrSaysWhyNot) {
    const HelpCase& c = GetParam();
    QList<QUrl> opened;
    if (c.viewer >= 0) {
        setUrlOpener([&](const QUrl& u) {
            opened << u;
            return c.viewer == 1;
        });
    } else {
        withoutBrowsers();
    }
    // The message, if one comes, must be answered without a user, or the key press below would not
    // return.
    fx.answerWith(dialogs::Answer::Ok);
    w = new frmMain;
    w->show();
    w->activateWindow();
    // Keyboard shortcuts act only in the active window, so the key must not be sent before the
    // window has become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // The key goes to the grid and not to the window, to show that F1 works while a child widget
    // has the focus.
    w->MSHFlexGrid1()->setFocus();
    QTest::keyClick(w->MSHFlexGrid1(), Qt::Key_F1);
    if (c.viewer >= 0) {
        EXPECT_EQ(QList<QUrl>{QUrl::fromLocalFile(fx.file("help.html"))}, opened);
    }
    const auto shown = fx.messages();
    ASSERT_EQ(c.toldSo ? 1 : 0, shown.size());
    // The remaining checks read the first message, which exists only in the cases that expect one.
    if (!c.toldSo) return;
    EXPECT_EQ(QStringLiteral("没有找到可以打开帮助文件的浏览器，请安装网页浏览器后再试。\n") + fx.file("help.html"),
              shown[0].text);
    EXPECT_EQ(dialogs::Icon::Information, shown[0].icon);
    EXPECT_EQ(QStringLiteral("提示"), shown[0].title);
}

INSTANTIATE_TEST_SUITE_P(, HelpKey, ::testing::ValuesIn(kHelps), [](const auto& i) { return std::string(i.param.name); });

// Needs no fixture, because it reads the help file in the folder given by programDir() and needs
// no database or window.
TEST(HelpFile, IsInstalledInTheProgramFolder) {
    QFile f(testsupport::programDir() + "/help.html");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Looks for the main subjects anywhere in the text, so the page may be rearranged as long as
    // these words stay.
    for (const char* topic : {"登录", "工作列表", "书写报告", "打印报告", "接收图像"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(topic))) << topic;
}

}  // namespace
