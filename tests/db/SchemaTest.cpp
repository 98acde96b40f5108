// Checks the delivered data.mdb: tables and column order, delivered rows, keys, defaults, indexes and stored forms.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "TestSupport.h"

namespace {

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

// A private copy of the built data.mdb, opened read-write without create.
class Database {
public:
    // Each object works on its own copy in its own temporary directory, so a test may insert and
    // delete freely without changing the delivered file or what another test sees. A failed copy
    // leaves db_ null.
    Database() {
        const QString copy = dir_.file(QStringLiteral("data.mdb"));
        copied_ = QFile::copy(QStringLiteral(PROGRAM_DIR "/data.mdb"), copy);
        if (copied_) sqlite3_open_v2(copy.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    }
    // Runs before dir_ is destroyed, so the file is closed before its directory goes. Closing a
    // null handle does nothing. A statement left unfinalized would make the close fail, which is
    // why run() finalizes what it prepares.
    ~Database() { sqlite3_close(db_); }
    // Two objects with the same handle would close it twice.
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool isOpen() const { return copied_ && db_ != nullptr; }

    // Runs one statement with bound values; returns its rows, or nullopt (and error() set) when it fails.
    std::optional<std::vector<Row>> run(const std::string& sql, std::initializer_list<Value> params = {}) {
        error_.clear();
        sqlite3_stmt* stmt = nullptr;
        // Only the first statement in the text is compiled, so a call carries one statement. When
        // this fails there is no statement to finalize, and the early return leaks nothing.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            error_ = sqlite3_errmsg(db_);
            return std::nullopt;
        }
        // SQLite numbers parameters from 1, not 0. Placeholders beyond the given values stay
        // unbound and read as NULL.
        int index = 1;
        for (const Value& v : params) {
            // The C++ type decides the stored type before any column conversion: an integer 12 and
            // a string "12" arrive differently, which the stored-form tests depend on. An empty
            // Value binds NULL, and text is copied by SQLite because the parameter list is
            // temporary.
            if (const auto* i = std::get_if<std::int64_t>(&v)) sqlite3_bind_int64(stmt, index, *i);
            else if (const auto* d = std::get_if<double>(&v)) sqlite3_bind_double(stmt, index, *d);
            else if (const auto* s = std::get_if<std::string>(&v))
                sqlite3_bind_text(stmt, index, s->c_str(), -1, SQLITE_TRANSIENT);
            else sqlite3_bind_null(stmt, index);
            ++index;
        }
        std::vector<Row> rows;
        int rc;
        // An insert or delete does its work in the first step and returns no row. A broken key
        // rule also surfaces here, not in prepare, so the uniqueness tests get their refusal from
        // this loop.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            Row row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                // Numbers are converted to text, so results are compared as strings such as "1". A
                // NULL gives a null pointer and becomes an empty Cell, which keeps it apart from
                // empty text. The pointer is good only until the next step, hence the copy.
                const auto* text = sqlite3_column_text(stmt, c);
                row.push_back(text ? Cell(reinterpret_cast<const char*>(text)) : std::nullopt);
            }
            rows.push_back(std::move(row));
        }
        // The message is fetched before the statement is finalized, while it still describes this
        // step. Rows read before a failure are thrown away.
        if (rc != SQLITE_DONE) error_ = sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) return std::nullopt;
        return rows;
    }

    // The single value of a one-row, one-column query ("<error>" when it fails, "<none>" for no row).
    std::string scalar(const std::string& sql, std::initializer_list<Value> params = {}) {
        auto rows = run(sql, params);
        if (!rows) return "<error> " + error_;
        if (rows->empty() || rows->front().empty()) return "<none>";
        return rows->front().front().value_or("<null>");
    }

    // Belongs to this connection and changes with its next successful insert, so it has to be read
    // before another row is written.
    std::int64_t lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
    const std::string& error() const { return error_; }

private:
    testsupport::TempDir dir_;
    bool copied_ = false;
    sqlite3* db_ = nullptr;
    std::string error_;
};

// ---------------------------------------------------------------------------------------------
// Every table, its columns in order and the number of rows it is delivered with.

struct TableCase {
    const char* name;
    std::vector<std::string> columns;
    int rows;
};
// GoogleTest finds this by argument type and prints the table's name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }


// Builds 46 names: 5 leading ones, 23 from Attr15 to Attr37, then 18 more. Attr0 comes after
// Attr37, so the order is not numeric and must be kept as it stands.
std::vector<std::string> dcmImageColumns() {
    std::vector<std::string> c = {"SOPInstanceUID", "SeriesInstanceUID", "StudyInstanceUID", "Modality",
                                  "InstanceNumber"};
    for (int k = 15; k <= 37; ++k) c.push_back("Attr" + std::to_string(k));
    for (const char* n : {"Attr0", "Attr38", "Attr39", "Attr40", "SeriesNumber", "SeriesDescription",
                          "BodyPartExamined", "ProtocolName", "Attr45", "Attr46", "Attr47", "Attr48", "Attr49",
                          "Laterality", "Attr51", "PatientID", "ReceiveDir", "Revision"})
        c.push_back(n);
    return c;
}

// The list is built on first use and shared by the per-table tests, the check for unexpected
// tables and the positional inserts. A table added to the database needs an entry here, and its
// column order is part of the check. The phrase table holds 8 * 64 * 16 = 8192 rows.
const std::vector<TableCase>& tableCases() {
    static const std::vector<TableCase> cases = {
        {.name = "reports",
         .columns = {"ctid", "brname", "sex", "age", "ageunit", "bedid", "sectionoffice", "utpatientid",
                     "inpatientid", "pgdate", "rpdate", "pgdr", "rpdr", "facility", "times", "part",
                     "checktechnique", "checkname", "checksymptom", "checkconclusion", "obligate1", "obligate2",
                     "obligate3", "obligate4", "obligate5", "picsource1", "picsource2", "picsource3", "picsource4",
                     "picture1", "picture2", "picture3", "picture4", "obligate6", "obligate7", "obligate8",
                     "obligate9"},
         .rows = 0},
        {.name = "cyms", .columns = {"flid", "row", "col", "txtms"}, .rows = 8 * 64 * 16},
        {.name = "Patient",
         .columns = {"PatientID", "PatientsBirthDate", "PatientsSex", "PatientBirthTime", "OtherPatientID",
                     "OtherPatientNames", "EthnicGroup", "PatientComments", "PatientUID", "PatientsName"},
         .rows = 0},
        {.name = "Study",
         .columns = {"PatientID", "StudyInstanceUID", "StudyDate", "StudyTime", "ReferringPhysiciansName",
                     "StudyID", "AccessionNumber", "StudyDescription", "PhysiciansOfRecord",
                     "NameOfPhysiciansReadingStudy", "AdmittingDiagnosesDescription", "PatientsAge",
                     "PatientsSize", "PatientsWeight", "Occupation", "AdditionalPatientHistory", "Modality",
                     "OperatorsName", "AccessDate", "AccessTime", "Status", "PatientUID", "Attr67", "Attr68"},
         .rows = 0},
        {.name = "Series",
         .columns = {"Modality", "SeriesInstanceUID", "SeriesNumber", "Laterality", "SeriesDate", "SeriesTime",
                     "PerformingPhysiciansName", "ProtocolName", "SeriesDescription", "OperatorsName",
                     "ReferencedStudyComponent", "BodyPartExamined", "PatientPosition",
                     "SmallestPixelValueInSeries", "LargestPixelValueInSeries", "Attr49"},
         .rows = 0},
        {.name = "dcmImage", .columns = dcmImageColumns(), .rows = 0},
        {.name = "DeletedImage", .columns = {"SOPInstanceUID", "Revision"}, .rows = 0},
        {.name = "user",
         .columns = {"userid", "username", "userpassword", "qx1", "qx2", "qx3", "qx4", "qx5", "qx6", "qx7", "qx8"},
         .rows = 1},
        {.name = "section", .columns = {"ksid", "ksname"}, .rows = 0},
        {.name = "doctor", .columns = {"dcid", "dcname", "ksid"}, .rows = 0},
        {.name = "checkjs", .columns = {"smjsid", "smjs"}, .rows = 0},
        {.name = "checkxl", .columns = {"smjsid", "smjs"}, .rows = 0},
        {.name = "checkzy", .columns = {"smjsid", "smjs"}, .rows = 0},
        {.name = "zymc", .columns = {"id", "name", "fl"}, .rows = 17},
        {.name = "bodypart", .columns = {"partid", "partname"}, .rows = 0},
        {.name = "assortpart", .columns = {"assortid", "assortname", "partid"}, .rows = 0},
        {.name = "templet",
         .columns = {"mbid", "assortid", "obligate1", "obligate2", "checkname", "checksymptom", "checkconclusion",
                     "obligate3", "obligate4"},
         .rows = 0},
        {.name = "bgxm", .columns = {"xmid", "xmmc", "sjlx"}, .rows = 25},
    };
    return cases;
}

class Tables : public ::testing::TestWithParam<TableCase> {};

TEST_P(Tables, HaveTheirColumnsInOrder) {
    Database db;
    ASSERT_TRUE(db.isOpen());
    auto rows = db.run("SELECT name FROM pragma_table_info(?) ORDER BY cid", {std::string(GetParam().name)});
    ASSERT_TRUE(rows) << db.error();
    std::vector<std::string> got;
    for (const Row& r : *rows) got.push_back(r.at(0).value_or(""));
    EXPECT_EQ(GetParam().columns, got);
}

TEST_P(Tables, AreDeliveredWithTheirRows) {
    Database db;
    ASSERT_TRUE(db.isOpen());
    // A table name cannot be bound in a FROM clause, so it is put into the text in double quotes.
    EXPECT_EQ(std::to_string(GetParam().rows),
              db.scalar(std::string("SELECT count(*) FROM \"") + GetParam().name + "\""));
}

INSTANTIATE_TEST_SUITE_P(, Tables, ::testing::ValuesIn(tableCases()),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Schema, HoldsExactlyTheListedTables) {
    Database db;
    ASSERT_TRUE(db.isOpen());
    // SQLite's own tables, such as the one that stores key counters, are filtered out. Comparing
    // sets reports a missing table as well as an extra one, whatever their order.
    auto rows = db.run("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    ASSERT_TRUE(rows) << db.error();
    std::set<std::string> got;
    for (const Row& r : *rows) got.insert(r.at(0).value_or(""));
    std::set<std::string> want;
    for (const TableCase& t : tableCases()) want.insert(t.name);
    EXPECT_EQ(want, got);
}

TEST(Schema, IsIntactAndUtf8) {
    Database db;
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ("ok", db.scalar("PRAGMA integrity_check"));
    EXPECT_EQ("UTF-8", db.scalar("PRAGMA encoding"));
    // No table declares a foreign key, so a row may refer to one that does not exist. The
    // uniqueness cases use this when they add a physician to department 7 without creating the
    // department.
    EXPECT_EQ("0", db.scalar("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%REFERENCES%'"));
}

// ---------------------------------------------------------------------------------------------
// Delivered rows.

TEST(DeliveredRows, ReportItemsAreTheTwentyFiveNamesInOrder) {
    Database db;
    ASSERT_TRUE(db.isOpen());
    const std::vector<std::string> want = {
        "DSA号",    "病人姓名", "性别",     "年龄",     "联系方式", "科室",     "申请医师",
        "床号",     "住院号",   "门诊号",   "诊疗日期", "诊疗次数", "报告医师", "复核医师",
        "收费金额", "临床诊断", "造影血管", "支架类型", "DSA征象",  "诊疗建议", "诊疗名称",
        "机器名称", "报告日期", "导管类型", "造影剂"};
    // The code is text such as '01', and its leading zero makes text order agree with numeric
    // order: '02' sorts before '10'. Index 1 below is the second column, the item's name.
    auto rows = db.run("select * from bgxm order by xmid");
    ASSERT_TRUE(rows) << db.error();
    std::vector<std::string> got;
    for (const Row& r : *rows) got.push_back(r.at(1).value_or("<null>"));
    EXPECT_EQ(want, got);
    EXPECT_EQ("25", db.scalar("select count(*) from bgxm"));
}

TEST(DeliveredRows, AdminHasNoPasswordAndEveryRight) {
    Database db;
    ASSERT_TRUE(db.isOpen());
    auto rows = db.run("select * from user where userid = ?", {std::string("admin")});
    ASSERT_TRUE(rows) << db.error();
    ASSERT_EQ(1u, rows->size());
    const Row& admin = rows->front();
    // Guards the fixed positions used below: index 2 is the password and 3 to 10 are the eight
    // rights, so index 3 is reported as qx1.
    ASSERT_EQ(11u, admin.size());
    EXPECT_EQ("admin", admin[0]);
    // NULL and an empty string are different here, and only NULL passes.
    EXPECT_FALSE(admin[2].has_value()) << "password must be Null";
    for (int k = 3; k <= 10; ++k) EXPECT_EQ("1", admin[k].value_or("<null>")) << "qx" << (k - 2);
    // Ids compare exactly: another spelling is another user.
    EXPECT_EQ("<none>", db.scalar("select userid from user where userid = ?", {std::string("Admin")}));
}

TEST(DeliveredRows, EveryPhraseCellOfEveryCategoryHasARow) {
    Database db;
    ASSERT_TRUE(db.isOpen());
    // Joins seven figures into one string. Categories run from 1 to 8, rows from 0 to 63 and
    // columns from 0 to 15. With the 8192 rows counted in the table test and no cell allowed
    // twice, the bounds mean that every cell is there. The last 0 counts phrases that are not
    // NULL, so all are delivered without text.
    EXPECT_EQ("1|8|0|63|0|15|0",
              db.scalar("select min(flid)||'|'||max(flid)||'|'||min(row)||'|'||max(row)||'|'||min(col)||'|'||"
                        "max(col)||'|'||count(txtms) from cyms"));
    EXPECT_EQ("1", db.scalar("select count(*) from cyms where flid = ? and row = ? and col = ?",
                             {std::int64_t{8}, std::int64_t{63}, std::int64_t{15}}));
}

// ---------------------------------------------------------------------------------------------
// Numbered keys: 64-bit, assigned by the database, never reused after a delete.

struct KeyCase {
    const char* table;
    const char* key;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.table; }


const KeyCase kKeyCases[] = {
    {.table = "reports", .key = "ctid"},        {.table = "Patient", .key = "PatientUID"},
    {.table = "zymc", .key = "id"},             {.table = "bodypart", .key = "partid"},
    {.table = "assortpart", .key = "assortid"}, {.table = "templet", .key = "mbid"},
};

class NumberedKeys : public ::testing::TestWithParam<KeyCase> {};

// Traces the counter through three situations. After 5000000000 is inserted by hand, the next key
// is 5000000001. Once that is deleted the next is 5000000002, where a key taken as the highest
// plus one would repeat ...001. After the table is emptied it is 5000000003, where such a key
// would start again from 1.
TEST_P(NumberedKeys, AreSixtyFourBitAndNeverReused) {
    Database db;
    ASSERT_TRUE(db.isOpen());
    const std::string table = GetParam().table;
    const std::string key = GetParam().key;
    // The largest unsigned 32-bit value is 4294967295, so a key cut to 32 bits could not pass the
    // comparisons below.
    const std::int64_t big = 5'000'000'000;  // beyond 32 bits

    ASSERT_TRUE(db.run("INSERT INTO " + table + "(" + key + ") VALUES(?)", {big})) << db.error();
    // Inserts a row without naming a value, which leaves the key to the database and requires that
    // no other column insists on being filled.
    ASSERT_TRUE(db.run("INSERT INTO " + table + " DEFAULT VALUES")) << db.error();
    EXPECT_EQ(big + 1, db.lastInsertId());

    ASSERT_TRUE(db.run("DELETE FROM " + table + " WHERE " + key + " = ?", {big + 1})) << db.error();
    ASSERT_TRUE(db.run("INSERT INTO " + table + " DEFAULT VALUES")) << db.error();
    EXPECT_EQ(big + 2, db.lastInsertId()) << "the deleted key was handed out again";

    ASSERT_TRUE(db.run("DELETE FROM " + table)) << db.error();
    ASSERT_TRUE(db.run("INSERT INTO " + table + " DEFAULT VALUES")) << db.error();
    EXPECT_EQ(big + 3, db.lastInsertId()) << "numbering restarted after the table was emptied";
}

INSTANTIATE_TEST_SUITE_P(, NumberedKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& i) { return std::string(i.param.table); });

// ---------------------------------------------------------------------------------------------
// Codes and UIDs that identify a row refuse a second row; the rest take duplicates.

struct UniqueCase {
    const char* name;
    const char* insert;  // run twice, or once when the row is delivered
    bool secondAccepted;
    // True when the delivered data already contains the key, in which case the single insert made
    // by the test is the second row.
    bool delivered = false;
};
void PrintTo(const UniqueCase& c, std::ostream* os) { *os << c.name; }


// The accepted rows mark the limits of the rule. SQLite treats NULLs as different from each other
// in a unique index, so two studies without a UID can coexist. Patient ids, terms and vessel names
// may repeat, and several series may point to one study.
const UniqueCase kUniqueCases[] = {
    {.name = "userId", .insert = "insert into user values('u1','a',NULL,1,1,0,1,0,1,1,0)", .secondAccepted = false},
    {.name = "adminAgain",
     .insert = "insert into user(userid) values('admin')",
     .secondAccepted = false,
     .delivered = true},
    {.name = "deliveredItemCode",
     .insert = "insert into bgxm values('01','x','文本')",
     .secondAccepted = false,
     .delivered = true},
    {.name = "departmentCode", .insert = "insert into section values('7','内科')", .secondAccepted = false},
    {.name = "physicianCode", .insert = "insert into doctor values('d1','张三','7')", .secondAccepted = false},
    {.name = "stentCode", .insert = "insert into checkjs values('s1','x')", .secondAccepted = false},
    {.name = "catheterCode", .insert = "insert into checkxl values('c1','x')", .secondAccepted = false},
    {.name = "contrastCode", .insert = "insert into checkzy values('z1','x')", .secondAccepted = false},
    {.name = "itemCode", .insert = "insert into bgxm values('26','x','文本')", .secondAccepted = false},
    {.name = "phraseCell", .insert = "insert into cyms values(9,0,0,'x')", .secondAccepted = false},
    {.name = "studyUid", .insert = "insert into Study(StudyInstanceUID) values('1.2.3')", .secondAccepted = false},
    {.name = "seriesUid", .insert = "insert into Series(SeriesInstanceUID) values('1.2.3.4')", .secondAccepted = false},
    {.name = "sopUid", .insert = "insert into dcmImage(SOPInstanceUID) values('1.2.3.4.5')", .secondAccepted = false},
    {.name = "emptyStudyUid", .insert = "insert into Study(StudyInstanceUID) values(NULL)", .secondAccepted = true},
    {.name = "samePatientId", .insert = "insert into Patient(PatientID) values('P01')", .secondAccepted = true},
    {.name = "sameTerm", .insert = "insert into zymc(name,fl) values('狭窄',NULL)", .secondAccepted = true},
    {.name = "sameVessel", .insert = "insert into bodypart(partname) values('冠状动脉')", .secondAccepted = true},
    {.name = "sameSeriesOfStudy",
     .insert = "insert into Series(SeriesInstanceUID,ReferencedStudyComponent) values(NULL,'1.2')",
     .secondAccepted = true},
};

class Uniqueness : public ::testing::TestWithParam<UniqueCase> {};

TEST_P(Uniqueness, SecondRow) {
    Database db;
    ASSERT_TRUE(db.isOpen());
    const std::string sql = GetParam().insert;
    if (!GetParam().delivered) {
        ASSERT_TRUE(db.run(sql)) << db.error();
    }
    // The same text has just succeeded in the cases that insert twice, so a refusal now comes from
    // the repeated key and not from a mistake in the SQL.
    EXPECT_EQ(GetParam().secondAccepted, db.run(sql).has_value()) << db.error();
}

INSTANTIATE_TEST_SUITE_P(, Uniqueness, ::testing::ValuesIn(kUniqueCases),
                         [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------
// Look-ups by key, UID, PatientUID and report day go through an index.

struct IndexCase {
    const char* table;
    const char* column;
};
void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.table << '.' << c.column; }


// Not every column here is unique: several reports share a day and several series share a study.
// The test asks only that a lookup by the column avoids reading the whole table.
const IndexCase kIndexCases[] = {
    {"reports", "ctid"},         {"reports", "rpdate"},
    {"Patient", "PatientUID"},   {"Study", "StudyInstanceUID"},
    {"Study", "PatientUID"},     {"Series", "SeriesInstanceUID"},
    {"Series", "ReferencedStudyComponent"},
    {"dcmImage", "SOPInstanceUID"},
    {"dcmImage", "StudyInstanceUID"},
    {"user", "userid"},          {"section", "ksid"},
    {"doctor", "dcid"},          {"checkjs", "smjsid"},
    {"checkxl", "smjsid"},       {"checkzy", "smjsid"},
    {"zymc", "id"},              {"bodypart", "partid"},
    {"assortpart", "assortid"},  {"templet", "mbid"},
    {"bgxm", "xmid"},
};

class Indexes : public ::testing::TestWithParam<IndexCase> {};

TEST_P(Indexes, ServeEqualityLookups) {
    Database db;
    ASSERT_TRUE(db.isOpen());
    // The query is planned but not run, so the placeholder can stay unbound and an empty table
    // serves just as well.
    auto rows = db.run(std::string("EXPLAIN QUERY PLAN SELECT * FROM \"") + GetParam().table + "\" WHERE " +
                       GetParam().column + " = ?");
    ASSERT_TRUE(rows) << db.error();
    std::string plan;
    // The last column of each plan row holds the readable description; the ones before it are
    // numbers for the plan's structure.
    for (const Row& r : *rows) plan += r.back().value_or("") + "\n";
    // SEARCH means that SQLite goes to the matching rows, while SCAN would mean reading them all.
    // A lookup by integer key has no separate index and is described with PRIMARY KEY, so either
    // wording is accepted.
    EXPECT_TRUE(plan.find("SEARCH") != std::string::npos &&
                (plan.find("INDEX") != std::string::npos || plan.find("PRIMARY KEY") != std::string::npos))
        << plan;
}

INSTANTIATE_TEST_SUITE_P(, Indexes, ::testing::ValuesIn(kIndexCases), [](const auto& i) {
    // The table alone would not be unique, since some appear with several columns, and a dot is
    // not allowed in a test name, so the two are joined with an underscore.
    return std::string(i.param.table) + "_" + i.param.column;
});

// ---------------------------------------------------------------------------------------------
// Defaults and the form in which bound values are stored and compared.

TEST(Defaults, NewReportIsUnprinted) {
    Database db;
    ASSERT_TRUE(db.isOpen());
    ASSERT_TRUE(db.run("insert into reports(brname, rpdate, facility, times, obligate6) values(?, ?, ?, ?, ?)",
                       {std::string("张三"), std::string("2024-03-05"), std::string(""), 0.0, std::int64_t{0}}))
        << db.error();
    // Kept in a variable so that the three queries below address exactly this report.
    const std::int64_t id = db.lastInsertId();
    // obligate8 was not named in the insert, so the "N" can only come from the column's default.
    // picture1 was left out too but has no default, and stays NULL.
    EXPECT_EQ("N", db.scalar("select obligate8 from reports where ctid = ?", {id}));
    EXPECT_EQ("", db.scalar("select facility from reports where ctid = ?", {id})) << "empty text must stay text";
    EXPECT_EQ("<null>", db.scalar("select picture1 from reports where ctid = ?", {id}));
}

struct StoredCase {
    const char* name;
    const char* insert;
    // The type chosen here is the point of each case, since it is what the program hands to the
    // database; the column then decides how the value is kept.
    Value bound;
    const char* check;
    const char* want;
};
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }


// Each row binds a value in one type and reads it as the other. Text "12" in age must become a
// number, because SQLite ranks any text above every number and the test for at most 12 would fail.
// Code "0012" must stay text, or its zeros would vanish. Adding 0 to the month turns "03" into 3,
// giving 2024年3月.
const StoredCase kStoredCases[] = {
    {.name = "statusHoldsCtidAsText",
     .insert = "insert into Study(StudyInstanceUID, Status) values('1.2', ?)",
     .bound = std::int64_t{12},
     .check = "select count(*) from Study where Status = '12'",
     .want = "1"},
    {.name = "ageTypedAsTextComparesAsNumber",
     .insert = "insert into reports(age) values(?)",
     .bound = std::string("12"),
     .check = "select count(*) from reports where age >= 9 and age <= 12",
     .want = "1"},
    {.name = "ageKeepsDecimals",
     .insert = "insert into reports(age) values(?)",
     .bound = std::string("12.5"),
     .check = "select age from reports",
     .want = "12.5"},
    {.name = "feeTypedAsTextSums",
     .insert = "insert into reports(times) values(?)",
     .bound = std::string("30.25"),
     .check = "select printf('%.2f', sum(times)) from reports",
     .want = "30.25"},
    {.name = "treatmentCountTypedAsText",
     .insert = "insert into reports(obligate1) values(?)",
     .bound = std::string("3"),
     .check = "select typeof(obligate1) || obligate1 from reports",
     .want = "integer3"},
    {.name = "physicianDepartmentAsDigits",
     .insert = "insert into doctor values('d1', '李四', ?)",
     .bound = std::int64_t{7},
     .check = "select count(*) from doctor where ksid = '7'",
     .want = "1"},
    {.name = "departmentCodeKeepsLeadingZeros",
     .insert = "insert into section values(?, '外科')",
     .bound = std::string("0012"),
     .check = "select ksid from section",
     .want = "0012"},
    {.name = "reportDayGroupsByYearAndMonth",
     .insert = "insert into reports(rpdate) values(?)",
     .bound = std::string("2024-03-05"),
     .check = "select strftime('%Y', rpdate) || '年' || (0 + strftime('%m', rpdate)) || '月' from reports",
     .want = "2024年3月"},
    {.name = "reportDayMatchesItsDay",
     .insert = "insert into reports(rpdate) values(?)",
     .bound = std::string("2024-03-05"),
     .check = "select count(*) from reports where rpdate = '2024-03-05' and rpdate >= '2024-03-01' "
              "and rpdate <= '2024-03-05'",
     .want = "1"},
};

class StoredForms : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredForms, MatchWhatReadersCompare) {
    Database db;
    ASSERT_TRUE(db.isOpen());
    ASSERT_TRUE(db.run(GetParam().insert, {GetParam().bound})) << db.error();
    // Several check queries have no WHERE clause. They work because the tables involved are
    // delivered empty, so the row just inserted is the only one.
    EXPECT_EQ(GetParam().want, db.scalar(GetParam().check));
}

INSTANTIATE_TEST_SUITE_P(, StoredForms, ::testing::ValuesIn(kStoredCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Rows written by position, as the receiver and the dictionary forms write them.
TEST(PositionalInserts, TakeOneValuePerColumn) {
    Database db;
    ASSERT_TRUE(db.isOpen());
    for (const TableCase& t : tableCases()) {
        std::string sql = std::string("INSERT INTO \"") + t.name + "\" VALUES(";
        // Adds one NULL per listed column, so a table with two columns gets VALUES(NULL,NULL).
        // SQLite rejects an insert by position when the number of values differs from the number
        // of columns.
        for (std::size_t i = 0; i < t.columns.size(); ++i) sql += i ? ",NULL" : "NULL";
        sql += ")";
        // Tables keyed by a text code refuse a Null code; all others take the row.
        const bool textKey = std::set<std::string>{"user", "section", "doctor", "checkjs", "checkxl", "checkzy",
                                                   "bgxm", "cyms"}
                                 .count(t.name) > 0;
        // Where the database numbers the rows, a NULL key means "assign the next one", so the row
        // is accepted. Tables with text codes have nothing to assign and must refuse it.
        EXPECT_EQ(!textKey, db.run(sql).has_value()) << t.name << ": " << db.error();
    }
    // The receiver's patient and study: the study row carries the new PatientUID read back.
    ASSERT_TRUE(db.run("insert into Patient(PatientID, PatientsName) values(?, ?)",
                       {std::string("P01"), std::string("王五")}));
    // Read before the study is inserted, since that insert would replace the value. It also
    // separates this patient from the all-NULL one added in the loop.
    const std::int64_t uid = db.lastInsertId();
    // There are 24 placeholders for the 24 columns of Study, and an empty pair of braces binds
    // NULL. The patient's key is the 22nd value; moving it by one place would break the join
    // below.
    ASSERT_TRUE(db.run("insert into Study values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       {std::string("P01"), std::string("1.2.840.1"), {}, {}, {}, {}, {}, {}, {}, {}, {},
                        std::string("045Y"), {}, {}, {}, {}, std::string("XA"), {}, std::string("2024-03-05"),
                        std::string("08:30:00"), {}, uid, {}, {}}))
        << db.error();
    // Joins through the numeric key rather than the patient's id, which may repeat. The all-NULL
    // study from the loop drops out because NULL equals nothing.
    auto rows = db.run("select * from Patient a,Study b where a.PatientUID=b.PatientUID and a.PatientUID=?", {uid});
    ASSERT_TRUE(rows) << db.error();
    ASSERT_EQ(1u, rows->size());
    const Row& r = rows->front();
    // Patient contributes 10 columns and Study 24, so a column of Study appears at its own index
    // plus 10: the age at 11 becomes r[21], and the access date at 18 becomes r[28].
    ASSERT_EQ(34u, r.size());
    EXPECT_EQ("P01", r[0]);
    EXPECT_EQ("王五", r[9]);
    EXPECT_EQ("045Y", r[21]);
    EXPECT_EQ("2024-03-05", r[28]);
}

}  // namespace
