// Saving: the row by column position, one transaction with pictures and study link,
// the state after success and failure, the worklist row handed to the main window.
#include <gtest/gtest.h>

#include <QFile>

#include "EditorFixture.h"
#include "ReportFields.h"
#include "database/SqliteDb.h"

using editor::Button;
using editor::Field;
using editortest::EditorEnv;

namespace {

struct ColumnCase {
    Field field;
    const char* text;
    int ordinal;
    QVariant stored;
};

const ColumnCase kColumns[] = {
    {Field::Text1, "D2024", 24, QStringLiteral("D2024")},
    {Field::Text2, "张三", 1, QStringLiteral("张三")},
    {Field::Text3, "女", 2, QStringLiteral("女")},
    {Field::Text4, "6", 3, 6},
    {Field::ComboAge, "月", 4, QStringLiteral("月")},
    {Field::Text5, "13800000000", 5, QStringLiteral("13800000000")},
    {Field::Text6, "心内科", 6, QStringLiteral("心内科")},
    {Field::Text7, "赵医生", 7, QStringLiteral("赵医生")},
    {Field::Text17, "12床", 21, QStringLiteral("12床")},
    {Field::Text8, "Z100", 8, QStringLiteral("Z100")},
    {Field::Text18, "M200", 22, QStringLiteral("M200")},
    {Field::Text9, "2024-3-5", 9, QStringLiteral("2024-03-05")},
    {Field::Text10, "2", 20, 2},
    {Field::Text12, "李医生", 12, QStringLiteral("李医生")},
    {Field::Text11, "钱医生", 11, QStringLiteral("钱医生")},
    {Field::Text13, "150.5", 14, 150.5},
    {Field::Text19, "冠心病", 23, QStringLiteral("冠心病")},
    {Field::Combopart, "左冠,右冠", 15, QStringLiteral("左冠,右冠")},
    {Field::Comboyw, "JL4", 34, QStringLiteral("JL4")},
    {Field::Combojs, "药物支架", 16, QStringLiteral("药物支架")},
    {Field::Text14, "冠脉造影", 17, QStringLiteral("冠脉造影")},
    {Field::Combozy, "碘海醇", 36, QStringLiteral("碘海醇")},
    {Field::Text15, "第一行\r\n第二行", 18, QStringLiteral("第一行\r\n第二行")},
    {Field::Text16, "随访", 19, QStringLiteral("随访")},
};

void expectStored(const QVariant& want, const QVariant& got, const char* what) {
    if (want.typeId() == QMetaType::Double || want.typeId() == QMetaType::Int)
        EXPECT_DOUBLE_EQ(want.toDouble(), got.toDouble()) << what;
    else
        EXPECT_EQ(want.toString(), got.toString()) << what;
}

TEST(Save, InsertWritesEveryColumnByPosition) {
    EditorEnv env;
    editor::ReportSession s;
    s.load();
    s.newReport();
    for (const ColumnCase& c : kColumns) s.record[c.field] = QString::fromUtf8(c.text);
    s.MachineName = QStringLiteral("DSA-1");
    ASSERT_TRUE(s.save());
    EXPECT_EQ(QString::number(foundation::LastInsertId()), s.ReportId);
    const auto row = editortest::reportRow(s.ReportId);
    for (const ColumnCase& c : kColumns) expectStored(c.stored, row->value(0, c.ordinal), c.text);
    EXPECT_EQ(editor::todayText(), row->text(0, 10));
    EXPECT_EQ(QStringLiteral("DSA-1"), row->text(0, 13));
    EXPECT_EQ(0, row->value(0, 33).toLongLong());
    EXPECT_EQ(QStringLiteral("N"), row->text(0, 35));
    for (int ordinal = 25; ordinal <= 32; ++ordinal) EXPECT_TRUE(row->value(0, ordinal).isNull()) << ordinal;
}

TEST(Save, EmptyFieldsStoreNullFeeZeroMachineEmptyTextBlanksKept) {
    EditorEnv env;
    editor::ReportSession s;
    editortest::startNewValid(s);
    s.MachineName.clear();
    s.record[Field::Text5].clear();
    s.record[Field::Text13].clear();
    s.record[Field::Text19] = QStringLiteral("   ");
    ASSERT_TRUE(s.save());
    const auto row = editortest::reportRow(s.ReportId);
    EXPECT_TRUE(row->value(0, 5).isNull());
    EXPECT_DOUBLE_EQ(0.0, row->value(0, 14).toDouble());
    EXPECT_FALSE(row->value(0, 14).isNull());
    EXPECT_FALSE(row->value(0, 13).isNull());
    EXPECT_EQ(QString(), row->text(0, 13));
    EXPECT_EQ(QStringLiteral("   "), row->text(0, 23));
}

TEST(Save, SuccessLeavesReadOnlyStateInUpdateModeAndAddsTheListRow) {
    EditorEnv env;
    editor::ReportSession s;
    editortest::startNewValid(s);
    s.UpdateTable(true);
    ASSERT_TRUE(s.save());
    EXPECT_FALSE(s.fieldsEnabled());
    EXPECT_EQ(QStringLiteral("update"), s.EditMode);
    for (Button b : {Button::ButtnNew, Button::ButtnEnable, Button::ButtnDel, Button::ButtnCopy, Button::ButtnPrint})
        EXPECT_TRUE(s.isEnabled(b)) << editor::buttonName(b);
    for (Button b : {Button::ButtnSave, Button::Buttnmbzr, Button::ButtnSwmb, Button::ButtnClear, Button::Addpic})
        EXPECT_FALSE(s.isEnabled(b)) << editor::buttonName(b);
    ASSERT_EQ(1, env.rows.size());
    const auto& u = env.rows[0];
    EXPECT_EQ(editor::WorklistRowUpdate::Action::Append, u.action);
    EXPECT_EQ(1, u.listMode);
    EXPECT_EQ(s.ReportId, u.key);
    ASSERT_EQ(12u, u.cells.size());
    EXPECT_EQ(QStringLiteral("D1001"), u.cells.at(0));
    EXPECT_EQ(QStringLiteral("45岁"), u.cells.at(3));
    EXPECT_EQ(s.ReportId, u.cells.at(10));
    EXPECT_EQ(QStringLiteral("-"), u.cells.at(11));
}

TEST(Save, SecondSaveNeverMakesASecondRow) {
    EditorEnv env;
    editor::ReportSession s;
    editortest::startNewValid(s);
    ASSERT_TRUE(s.save());
    const QString id = s.ReportId;
    EXPECT_FALSE(s.save());  // read-only now
    s.enterEditing();
    s.record[Field::Text2] = QStringLiteral("张四");
    ASSERT_TRUE(s.save());
    EXPECT_EQ(1, editortest::reportCount());
    EXPECT_EQ(id, s.ReportId);
    EXPECT_EQ(QStringLiteral("张四"), editortest::reportRow(id)->text(0, 1));
}

TEST(Save, UpdateKeepsCreationDayAndSourceStudy) {
    EditorEnv env;
    env.fx.exec(QStringLiteral("insert into reports (brname, rpdate, obligate6, rpdr, obligate8) "
                               "values ('旧', '2020-01-02', 99, ?, 'Y')"),
                {editortest::kUser});
    const QString id = QString::number(foundation::LastInsertId());
    editor::ReportSession s;
    s.load();
    editortest::fillValid(s.record);
    s.UpdateTable(true);
    s.Savebj(QStringLiteral("update"));
    s.UpdateId(id);
    s.enterEditing();
    ASSERT_TRUE(s.save());
    const auto row = editortest::reportRow(id);
    EXPECT_EQ(QStringLiteral("张三"), row->text(0, 1));
    EXPECT_EQ(QStringLiteral("2020-01-02"), row->text(0, 10));
    EXPECT_EQ(99, row->value(0, 33).toLongLong());
    EXPECT_EQ(QStringLiteral("Y"), row->text(0, 35));
    ASSERT_EQ(1, env.rows.size());
    EXPECT_EQ(editor::WorklistRowUpdate::Action::Rewrite, env.rows[0].action);
    EXPECT_EQ(id, env.rows[0].key);
    EXPECT_EQ(0u, env.rows[0].cells.count(5));
    EXPECT_EQ(0u, env.rows[0].cells.count(10));
    EXPECT_EQ(0u, env.rows[0].cells.count(11));
}

TEST(Save, UpdateOfAVanishedRowFailsAndKeepsEditing) {
    EditorEnv env;
    editor::ReportSession s;
    s.load();
    editortest::fillValid(s.record);
    s.Savebj(QStringLiteral("update"));
    s.UpdateId(QStringLiteral("4711"));
    s.enterEditing();
    EXPECT_FALSE(s.save());
    EXPECT_TRUE(s.fieldsEnabled());
    EXPECT_EQ(0, editortest::reportCount());
    const auto shown = env.fx.messages();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(QStringLiteral("错误"), shown.back().title);
}

struct FailureCase {
    const char* name;
    const char* trigger;
    int listMode;
};

const FailureCase kFailures[] = {
    {"insertRefused", "create trigger refuse before insert on reports begin select raise(abort, 'refused'); end", 1},
    {"picturesRefused", "create trigger refuse before update on reports begin select raise(abort, 'refused'); end", 1},
    {"studyLinkRefused", "create trigger refuse before update on Study begin select raise(abort, 'refused'); end", 2},
};

class SaveFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SaveFailure, LeavesEditingStateFieldsAndNoRow) {
    const FailureCase& c = GetParam();
    EditorEnv env;
    foundation::ListMode = c.listMode;
    const qint64 uid = editortest::addStudy(env.fx);
    editor::ReportSession s;
    editortest::startNewValid(s);
    s.studyRootKey = QStringLiteral("top") + QString::number(uid);
    editor::PictureSlotFlags[0] = true;
    editortest::writeJpeg(0, Qt::red);
    env.fx.exec(QString::fromLatin1(c.trigger));
    const editor::ReportRecord before = s.record;
    env.fx.messages();

    EXPECT_FALSE(s.save());
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("refused"))) << shown[0].text.toStdString();
    EXPECT_EQ(QStringLiteral("错误"), shown[0].title);
    EXPECT_TRUE(s.fieldsEnabled());
    EXPECT_TRUE(s.isEnabled(Button::ButtnSave));
    EXPECT_TRUE(before == s.record);
    EXPECT_EQ(QStringLiteral("insert"), s.EditMode);
    EXPECT_TRUE(s.ReportId.isEmpty());
    EXPECT_EQ(0, editortest::reportCount());
    EXPECT_TRUE(editortest::studyStatus(uid).isNull());
    EXPECT_TRUE(env.rows.isEmpty());

    env.fx.exec(QStringLiteral("drop trigger refuse"));
    ASSERT_TRUE(s.save());
    ASSERT_TRUE(s.save() == false);
    EXPECT_EQ(1, editortest::reportCount());
}

INSTANTIATE_TEST_SUITE_P(, SaveFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& i) { return std::string(i.param.name); });

struct PictureCase {
    const char* name;
    bool flag[4];
    bool file[4];
    bool stored[4];
};

const PictureCase kPictures[] = {
    {"flaggedOnly", {true, false, true, false}, {true, true, true, true}, {true, false, true, false}},
    {"flaggedButFileGone", {true, true, false, false}, {true, false, false, false}, {true, false, false, false}},
    {"noneFlagged", {false, false, false, false}, {true, true, true, true}, {false, false, false, false}},
    {"all", {true, true, true, true}, {true, true, true, true}, {true, true, true, true}},
};

class SavePictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(SavePictures, StoredOnlyWhenFlaggedAndReadable) {
    const PictureCase& c = GetParam();
    EditorEnv env;
    editor::ReportSession s;
    editortest::startNewValid(s);
    const Qt::GlobalColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    QByteArray bytes[4];
    for (int i = 0; i < 4; ++i) {
        if (c.file[i]) bytes[i] = editortest::writeJpeg(i, colours[i]);
        editor::PictureSlotFlags[i] = c.flag[i];
        s.pictureSlots[i].dicomPath = QStringLiteral("\\CT\\P1\\1\\img%1").arg(i);
        s.pictureSlots[i].frame = QString::number(i + 1);
    }
    ASSERT_TRUE(s.save());
    const auto row = editortest::reportRow(s.ReportId);
    for (int i = 0; i < 4; ++i) {
        if (c.stored[i]) {
            EXPECT_EQ(QStringLiteral("\\CT\\P1\\1\\img%1|%2").arg(i).arg(i + 1), row->text(0, 25 + i)) << i;
            EXPECT_EQ(bytes[i], row->value(0, 29 + i).toByteArray()) << i;
        } else {
            EXPECT_TRUE(row->value(0, 25 + i).isNull()) << i;
            EXPECT_TRUE(row->value(0, 29 + i).isNull()) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, SavePictures, ::testing::ValuesIn(kPictures),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Save, FromAReceivedStudyLinksItInTheStudyList) {
    EditorEnv env;
    foundation::ListMode = 2;
    const qint64 uid = editortest::addStudy(env.fx);
    editor::ReportSession s;
    editortest::startNewValid(s);
    s.studyRootKey = QStringLiteral("top") + QString::number(uid);
    ASSERT_TRUE(s.save());
    EXPECT_EQ(uid, editortest::reportRow(s.ReportId)->value(0, 33).toLongLong());
    EXPECT_EQ(s.ReportId, editortest::studyStatus(uid).toString());
    EXPECT_FALSE(s.isEnabled(Button::ButtnNew));
    ASSERT_EQ(1, env.rows.size());
    const auto& u = env.rows[0];
    EXPECT_EQ(2, u.listMode);
    EXPECT_EQ(QString::number(uid), u.key);
    EXPECT_EQ(QStringLiteral("完成"), u.cells.at(8));
    EXPECT_EQ(s.ReportId, u.cells.at(9));
}

TEST(Save, FromScratchTouchesNoStudy) {
    EditorEnv env;
    foundation::ListMode = 2;
    const qint64 uid = editortest::addStudy(env.fx);
    editor::ReportSession s;
    editortest::startNewValid(s);
    ASSERT_TRUE(s.save());
    EXPECT_EQ(0, editortest::reportRow(s.ReportId)->value(0, 33).toLongLong());
    EXPECT_TRUE(editortest::studyStatus(uid).isNull());
    EXPECT_TRUE(env.rows.isEmpty());
}

}  // namespace

namespace {

// Another program (the receiver) holds the database's write lock while the user saves:
// nothing typed is lost, and the save after the lock is gone stores exactly one row.
TEST(Save, ALockHeldByAnotherConnectionLosesNothing) {
    EditorEnv env;
    editor::ReportSession s;
    editortest::startNewValid(s);
    editor::PictureSlotFlags[0] = true;
    const QByteArray jpeg = editortest::writeJpeg(0, Qt::blue);
    const editor::ReportRecord before = s.record;

    db::Connection other;
    ASSERT_FALSE(other.open(env.fx.file("data.mdb")).has_value());
    ASSERT_FALSE(other.exec(QStringLiteral("BEGIN IMMEDIATE")).has_value());
    env.fx.messages();
    EXPECT_FALSE(s.save());
    EXPECT_EQ(1, env.fx.messages().size());
    EXPECT_TRUE(before == s.record);
    EXPECT_TRUE(s.fieldsEnabled());
    EXPECT_EQ(QStringLiteral("insert"), s.EditMode);
    EXPECT_TRUE(editor::PictureSlotFlags[0]);
    EXPECT_EQ(jpeg.size(), QFile(editor::pictureFile(0)).size());

    ASSERT_FALSE(other.exec(QStringLiteral("ROLLBACK")).has_value());
    ASSERT_TRUE(s.save());
    EXPECT_EQ(1, editortest::reportCount());
    EXPECT_EQ(jpeg, editortest::reportRow(s.ReportId)->value(0, 29).toByteArray());
}

// Copy, then Save: a second row with the same fields and the same pictures.
TEST(Save, CopyThenSaveMakesASecondRowWithTheSamePictures) {
    EditorEnv env;
    editor::ReportSession s;
    editortest::startNewValid(s);
    editor::PictureSlotFlags[0] = true;
    editor::PictureSlotFlags[2] = true;
    const QByteArray red = editortest::writeJpeg(0, Qt::red);
    const QByteArray green = editortest::writeJpeg(2, Qt::green);
    ASSERT_TRUE(s.save());
    const QString first = s.ReportId;

    s.copy();
    ASSERT_TRUE(s.save());
    ASSERT_NE(first, s.ReportId);
    EXPECT_EQ(2, editortest::reportCount());
    const auto a = editortest::reportRow(first), b = editortest::reportRow(s.ReportId);
    EXPECT_EQ(a->text(0, 1), b->text(0, 1));
    EXPECT_EQ(red, b->value(0, 29).toByteArray());
    EXPECT_TRUE(b->value(0, 30).isNull());
    EXPECT_EQ(green, b->value(0, 31).toByteArray());
}

}  // namespace
