// The status collection of the two statement routines on a real data.mdb.
#include <gtest/gtest.h>

#include <QFile>

#include "ModADOconnect.h"
#include "ProgramFixture.h"

using foundation::ExecuteSQL;
using foundation::QueryRecords;
using foundation::StatusCollection;

namespace {

struct StatusCase {
    const char* name;
    bool query;  // QueryRecords, else ExecuteSQL
    const char* sql;
    int wantNumber;  // -1: any failure number
    const char* wantText;  // nullptr: any failure text
    bool wantData;
};

const StatusCase kCases[] = {
    {"rows", true, "select * from bgxm", 0, "", true},
    {"noRows", true, "select * from reports where ctid=-1", 1000, "没有符合条件的数据返回", true},
    {"countAlwaysOneRow", true, "select count(*) from reports", 0, "", true},
    {"malformedSelect", true, "select from where", -1, nullptr, false},
    {"missingTable", true, "select * from nosuchtable", -1, nullptr, false},
    {"updateMatchingNothing", false, "update reports set brname='x' where ctid=-1", 0, "", false},
    {"deleteMatchingNothing", false, "delete from reports where ctid=-1", 0, "", false},
    {"badInsert", false, "insert into nosuchtable values(1)", -1, nullptr, false},
};

class StatusCodes : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusCodes, CarryTheOutcome) {
    testsupport::ProgramFixture fx;
    const StatusCase& c = GetParam();
    const StatusCollection s = c.query ? QueryRecords(c.sql) : ExecuteSQL(c.sql);
    if (c.wantNumber >= 0) {
        EXPECT_EQ(c.wantNumber, s.errorNumber());
        EXPECT_EQ(QString::fromUtf8(c.wantText), s.errorText());
    } else {
        EXPECT_NE(0, s.errorNumber());
        EXPECT_NE(1000, s.errorNumber());
        EXPECT_FALSE(s.errorText().isEmpty());
    }
    EXPECT_EQ(c.wantData, s.hasData());
    EXPECT_EQ(c.wantData, s.contains("数据"));
    EXPECT_EQ(s.errorNumber(), s.item("错误号").toInt());
    EXPECT_EQ(s.errorText(), s.item("错误描述").toString());
}

INSTANTIATE_TEST_SUITE_P(, StatusCodes, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A failure of the database reads in Chinese, the database's own text on a second line; the
// number stays the database's.
struct FailureCase {
    const char* name;
    const char* sql;  // run with ExecuteSQL after "create table kept(a unique); insert into kept values(1)"
    int wantCode;     // SQLite's primary result code
    const char* wantReason;
    const char* wantText;  // the start of the database's text
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const FailureCase kFailures[] = {
    {"missingTable", "select * from nosuchtable", 1, "不是本系统的数据库", "no such table: nosuchtable"},
    {"missingColumn", "select nosuchcolumn from kept", 1, "不是本系统的数据库", "no such column: nosuchcolumn"},
    {"syntax", "select from where", 1, "数据库语句执行失败", "near \"from\": syntax error"},
    {"unique", "insert into kept values(1)", 19, "约束", "UNIQUE constraint failed: kept.a"},
    {"tooBig", "select zeroblob(2000000000)", 18, "数据过大", "string or blob too big"},
};

class FailureTexts : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTexts, AreChineseWithTheDatabasesTextAfter) {
    testsupport::ProgramFixture fx;
    fx.exec("create table kept(a unique)");
    fx.exec("insert into kept values(1)");
    const FailureCase& c = GetParam();
    const StatusCollection s = QString(c.sql).startsWith("select") ? QueryRecords(c.sql) : ExecuteSQL(c.sql);
    EXPECT_EQ(c.wantCode, s.errorNumber() & 0xFF);
    const QStringList lines = s.errorText().split('\n');
    ASSERT_EQ(2, lines.size()) << s.errorText().toStdString();
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8(c.wantReason))) << lines[0].toStdString();
    for (QChar ch : lines[0]) EXPECT_FALSE(ch.isLetter() && ch.unicode() < 0x80) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8(c.wantText))) << lines[1].toStdString();
    EXPECT_EQ(s.errorText(), s.item("错误描述").toString());
}

INSTANTIATE_TEST_SUITE_P(, FailureTexts, ::testing::ValuesIn(kFailures),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(DataAccess, AnOlderDatabaseGetsTheImagesPatientIdsWhenOpened) {
    testsupport::ProgramFixture fx;
    fx.exec("ALTER TABLE dcmImage DROP COLUMN ReceiveDir");
    fx.exec("ALTER TABLE dcmImage DROP COLUMN PatientID");
    fx.exec("INSERT INTO Study(PatientID,StudyInstanceUID,PatientUID) VALUES('P9','1.9',9)");
    fx.exec("INSERT INTO dcmImage(SOPInstanceUID,StudyInstanceUID) VALUES('1.9.1','1.9')");
    foundation::CloseConnection();
    ASSERT_FALSE(foundation::OpenConnection());
    const StatusCollection s = QueryRecords("select PatientID, ReceiveDir from dcmImage where SOPInstanceUID='1.9.1'");
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(QStringLiteral("P9"), s.data()->text(0, 0));
    EXPECT_TRUE(s.data()->value(0, 1).isNull()) << "no folder of its own: the folder set now";
    const StatusCollection last =
        QueryRecords("select group_concat(name) from (select name from pragma_table_info('dcmImage') order by cid desc "
                     "limit 2)");
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(QStringLiteral("ReceiveDir,PatientID"), last.data()->text(0, 0)) << "the columns in their order";
    foundation::CloseConnection();
    ASSERT_FALSE(foundation::OpenConnection()) << "a current database opens unchanged";
}

TEST(DataAccess, ValuesAreBoundNeverPasted) {
    testsupport::ProgramFixture fx;
    const QString hostile = "x' or '1'='1";
    const auto s = QueryRecords("select * from user where userid=?", {hostile});
    EXPECT_EQ(1000, s.errorNumber());
    fx.exec("insert into section(ksid, ksname) values(?, ?)", {"99", hostile});
    const auto back = QueryRecords("select ksname from section where ksname=?", {hostile});
    ASSERT_EQ(0, back.errorNumber());
    EXPECT_EQ(hostile, back.data()->text(0, 0));
}

TEST(DataAccess, AKeptRecordSetSurvivesLaterQueries) {
    testsupport::ProgramFixture fx;
    const auto first = QueryRecords("select xmid, xmmc from bgxm order by xmid");
    ASSERT_EQ(0, first.errorNumber());
    const auto rs = first.data();
    const QString firstName = rs->text(0, 1);
    QueryRecords("select * from user");
    QueryRecords("select * from reports where ctid=-1");
    EXPECT_EQ(25, rs->RecordCount());
    EXPECT_EQ(firstName, rs->text(0, 1));
}

TEST(DataAccess, CloseTwiceAndQueryAfterCloseFailQuietly) {
    testsupport::ProgramFixture fx;
    foundation::CloseConnection();
    foundation::CloseConnection();
    const auto s = QueryRecords("select * from bgxm");
    EXPECT_NE(0, s.errorNumber());
    EXPECT_FALSE(s.hasData());
    EXPECT_NE(0, ExecuteSQL("delete from section").errorNumber());
}

TEST(DataAccess, MissingDatabaseIsError3000AndNoFileIsCreated) {
    testsupport::ProgramFixture fx(false);
    const QString path = fx.file("gone.mdb");
    foundation::CreateDSN("Pellorin", path);
    const auto failure = foundation::OpenConnection();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(3000, failure->errorNumber());
    EXPECT_EQ(QString("未能连接到数据库，数据库被更名或损坏！\r\n错误"), failure->errorText());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(DataAccess, NotADatabaseFailsAtOpenOrProbe) {
    testsupport::ProgramFixture fx(false);
    const QString path = fx.file("junk.mdb");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    foundation::CreateDSN("Pellorin", path);
    const auto failure = foundation::OpenConnection();
    if (!failure) {
        EXPECT_NE(0, QueryRecords("select count(*) from reports").errorNumber());
    }
}

TEST(DataAccess, TransactionRollsBackUnlessCommitted) {
    testsupport::ProgramFixture fx;
    {
        foundation::Transaction t;
        ASSERT_TRUE(t.begun());
        fx.exec("insert into section(ksid, ksname) values('91', '回滚科')");
    }
    EXPECT_EQ(1000, QueryRecords("select * from section where ksname='回滚科'").errorNumber());
    {
        foundation::Transaction t;
        fx.exec("insert into section(ksid, ksname) values('92', '提交科')");
        EXPECT_TRUE(t.commit().ok());
    }
    EXPECT_EQ(0, QueryRecords("select * from section where ksname='提交科'").errorNumber());
}

}  // namespace
