// The editor's commands: New, Modify, Delete, Copy, Clear, Print and the closing
// prompt, with the owner and right checks on every path that changes a report.
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "Modini.h"
#include "ProgramFolder.h"
#include "ReportLoader.h"

using editor::Button;
using editor::Field;
using editor::OpenProfile;
using editortest::EditorEnv;

namespace {

const QString kNoRight = QStringLiteral("你没有编辑报告的权限，操作取消");
const QString kModifyRefused = QStringLiteral("你没有修改其他人所建报告的权限，操作取消");
const QString kDeleteRefused = QStringLiteral("你没有删除其他人所建报告的权限，操作取消");

// A stored report written by reporter; returns its ctid.
QString storeReport(testsupport::ProgramFixture& fx, const QString& reporter, qint64 study = 0) {
    fx.exec(QStringLiteral("insert into reports (obligate5, brname, sex, age, ageunit, pgdate, rpdate, rpdr, "
                           "obligate1, part, checkname, checksymptom, checkconclusion, obligate6) values "
                           "('D9', '旧名', '男', 50, '岁', '2024-01-02', '2024-01-02', ?, 1, '左冠', '造影', "
                           "'征象', '建议', ?)"),
            {reporter, study});
    return QString::number(foundation::LastInsertId());
}

TEST(Commands, NewWritesTheBlankReportAndEmptiesTheImages) {
    EditorEnv env;
    editor::ReportSession s;
    s.load();
    editortest::fillValid(s.record);
    s.studyRootKey = QStringLiteral("top5");
    s.pictureSlots[1].tag = QStringLiteral("x");
    editor::PictureSlotFlags.fill(true);
    s.UpdateId(QStringLiteral("12"));
    s.newReport();
    EXPECT_EQ(QStringLiteral("insert"), s.EditMode);
    EXPECT_TRUE(s.ReportId.isEmpty());
    EXPECT_TRUE(s.fieldsEnabled());
    EXPECT_EQ(QStringLiteral("男"), s.record[Field::Text3]);
    EXPECT_EQ(editor::todayText(), s.record[Field::Text9]);
    EXPECT_EQ(QStringLiteral("1"), s.record[Field::Text10]);
    EXPECT_EQ(editortest::kUser, s.record[Field::Text12]);
    EXPECT_EQ(QStringLiteral("岁"), s.record[Field::ComboAge]);
    EXPECT_TRUE(s.record[Field::Text1].isEmpty());
    EXPECT_TRUE(s.record[Field::Text16].isEmpty());
    EXPECT_TRUE(s.studyRootKey.isEmpty());
    EXPECT_TRUE(s.pictureSlots[1].tag.isEmpty());
    for (bool f : editor::PictureSlotFlags) EXPECT_FALSE(f);
    EXPECT_EQ(Field::Text1, s.takeFocusRequest()->field);
    for (Button b : {Button::ButtnNew, Button::ButtnEnable, Button::ButtnDel, Button::ButtnCopy, Button::ButtnPrint})
        EXPECT_FALSE(s.isEnabled(b));
    for (Button b : {Button::ButtnSave, Button::Buttnmbzr, Button::ButtnSwmb, Button::ButtnClear, Button::Addpic})
        EXPECT_TRUE(s.isEnabled(b));
}

TEST(Commands, SaveAsTemplateNeedsRightFive) {
    EditorEnv env;
    foundation::UserRights[5] = false;
    editor::ReportSession s;
    s.load();
    EXPECT_FALSE(s.isEnabled(Button::ButtnSwmb));
    s.newReport();
    EXPECT_FALSE(s.isEnabled(Button::ButtnSwmb));
    EXPECT_TRUE(s.isEnabled(Button::ButtnSave));
}

TEST(Commands, ClearKeepsCatheterContrastAndOnlyActsWhileEditing) {
    EditorEnv env;
    editor::ReportSession s;
    s.load();
    editortest::fillValid(s.record);
    s.record[Field::Comboyw] = QStringLiteral("JL4");
    s.record[Field::Combozy] = QStringLiteral("碘海醇");
    const editor::ReportRecord before = s.record;
    s.clear();
    EXPECT_TRUE(before == s.record);
    s.enterEditing();
    s.clear();
    EXPECT_TRUE(s.record[Field::Text1].isEmpty());
    EXPECT_TRUE(s.record[Field::Combopart].isEmpty());
    EXPECT_EQ(QStringLiteral("JL4"), s.record[Field::Comboyw]);
    EXPECT_EQ(QStringLiteral("碘海醇"), s.record[Field::Combozy]);
    EXPECT_EQ(QStringLiteral("男"), s.record[Field::Text3]);
}

TEST(Commands, DeleteReleasesTheStudyAndResetsTheEditor) {
    EditorEnv env;
    foundation::ListMode = 2;
    const qint64 uid = editortest::addStudy(env.fx);
    const QString id = storeReport(env.fx, editortest::kUser, uid);
    env.fx.exec(QStringLiteral("update Study set Status=? where PatientUID=?"), {id, uid});
    editor::ReportSession s;
    s.load();
    ASSERT_TRUE(editor::LoadReportIntoEditor(id, OpenProfile::StudyReport, s));
    s.deleteReport();
    EXPECT_EQ(0, editortest::reportCount());
    EXPECT_TRUE(editortest::studyStatus(uid).isNull());
    EXPECT_TRUE(s.ReportId.isEmpty());
    EXPECT_TRUE(s.record[Field::Text1].isEmpty());
    EXPECT_TRUE(s.studyRootKey.isEmpty());
    EXPECT_FALSE(s.isEnabled(Button::ButtnNew));  // list mode 2
    for (Button b : {Button::ButtnEnable, Button::ButtnDel, Button::ButtnPrint, Button::ButtnCopy})
        EXPECT_FALSE(s.isEnabled(b));
    ASSERT_EQ(1, env.rows.size());
    EXPECT_EQ(QString::number(uid), env.rows[0].key);
    EXPECT_EQ(QStringLiteral("新"), env.rows[0].cells.at(8));
    EXPECT_EQ(QString(), env.rows[0].cells.at(9));
}

TEST(Commands, DeleteIsOneTransactionWithTheStudyRelease) {
    EditorEnv env;
    foundation::ListMode = 1;
    const qint64 uid = editortest::addStudy(env.fx);
    const QString id = storeReport(env.fx, editortest::kUser, uid);
    env.fx.exec(QStringLiteral("update Study set Status=? where PatientUID=?"), {id, uid});
    env.fx.exec(QStringLiteral("create trigger refuse before update on Study begin select raise(abort, 'refused'); end"));
    editor::ReportSession s;
    s.load();
    ASSERT_TRUE(editor::LoadReportIntoEditor(id, OpenProfile::View, s));
    env.fx.messages();
    s.deleteReport();
    const auto shown = env.fx.messages();
    ASSERT_EQ(2, shown.size());  // the confirmation, then the failure
    EXPECT_EQ(QStringLiteral("系统错误"), shown[1].title);
    EXPECT_EQ(1, editortest::reportCount());
    EXPECT_EQ(id, editortest::studyStatus(uid).toString());
    EXPECT_EQ(id, s.ReportId);
    EXPECT_EQ(QStringLiteral("D9"), s.record[Field::Text1]);
    EXPECT_TRUE(env.rows.isEmpty());
}

TEST(Commands, DeleteAskedAndCancelledChangesNothing) {
    EditorEnv env;
    const QString id = storeReport(env.fx, editortest::kUser);
    editor::ReportSession s;
    s.load();
    ASSERT_TRUE(editor::LoadReportIntoEditor(id, OpenProfile::View, s));
    env.fx.answerWith(dialogs::Answer::Cancel);
    s.deleteReport();
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("你将删除本报告,删除后将不能恢复,请确认是否删除?"), shown[0].text);
    EXPECT_EQ(dialogs::Buttons::OkCancel, shown[0].buttons);
    EXPECT_EQ(dialogs::Answer::Cancel, shown[0].defaultButton) << "Enter keeps the report";
    EXPECT_EQ(1, editortest::reportCount());
    EXPECT_EQ(id, s.ReportId);
}

TEST(Commands, DeleteOfAnUnsavedReportIsRefused) {
    EditorEnv env;
    editor::ReportSession s;
    s.load();
    s.deleteReport();
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("新建状态下不能删除报告记录"), shown[0].text);
    EXPECT_EQ(QStringLiteral("系统错误"), shown[0].title);
}

TEST(Commands, DeleteInTheReportListRemovesItsRowById) {
    EditorEnv env;
    const QString id = storeReport(env.fx, editortest::kUser);
    editor::ReportSession s;
    s.load();
    ASSERT_TRUE(editor::LoadReportIntoEditor(id, OpenProfile::View, s));
    s.deleteReport();
    ASSERT_EQ(1, env.rows.size());
    EXPECT_EQ(editor::WorklistRowUpdate::Action::Remove, env.rows[0].action);
    EXPECT_EQ(id, env.rows[0].key);
    EXPECT_TRUE(s.isEnabled(Button::ButtnNew));
}

TEST(Commands, CopiedReportKeepsTheStudyLinkedWhileOneRemains) {
    EditorEnv env;
    foundation::ListMode = 2;
    const qint64 uid = editortest::addStudy(env.fx);
    const QString original = storeReport(env.fx, editortest::kUser, uid);
    env.fx.exec(QStringLiteral("update Study set Status=? where PatientUID=?"), {original, uid});

    editor::ReportSession s;
    s.load();
    ASSERT_TRUE(editor::LoadReportIntoEditor(original, OpenProfile::StudyReport, s));
    foundation::UserRights.fill(true);
    s.setEnabled(Button::ButtnCopy, true);
    s.copy();
    EXPECT_EQ(QStringLiteral("insert"), s.EditMode);
    EXPECT_TRUE(s.ReportId.isEmpty());
    EXPECT_EQ(editor::todayText(), s.record[Field::Text9]);
    ASSERT_TRUE(s.save());
    const QString copy = s.ReportId;
    EXPECT_EQ(uid, editortest::reportRow(copy)->value(0, 33).toLongLong());
    EXPECT_EQ(copy, editortest::studyStatus(uid).toString());

    s.deleteReport();  // the copy
    EXPECT_EQ(original, editortest::studyStatus(uid).toString());
    ASSERT_FALSE(env.rows.isEmpty());
    EXPECT_EQ(QStringLiteral("完成"), env.rows.back().cells.at(8));
    EXPECT_EQ(original, env.rows.back().cells.at(9));

    ASSERT_TRUE(editor::LoadReportIntoEditor(original, OpenProfile::StudyReport, s));
    s.deleteReport();
    EXPECT_TRUE(editortest::studyStatus(uid).isNull());
    EXPECT_EQ(QStringLiteral("新"), env.rows.back().cells.at(8));
}

enum class Command { Modify, Delete, SaveUpdate, OpenModify, Copy, New };

struct RightsCase {
    const char* name;
    bool right1;
    bool right2;
    const char* reporter;
    Command command;
    const char* refusal;  // nullptr: allowed
};

const RightsCase kRights[] = {
    {"ownModify", true, false, "李医生", Command::Modify, nullptr},
    {"ownDelete", true, false, "李医生", Command::Delete, nullptr},
    {"ownSave", true, false, "李医生", Command::SaveUpdate, nullptr},
    {"ownOpenModify", true, false, "李医生", Command::OpenModify, nullptr},
    {"otherModify", true, false, "王医生", Command::Modify, "你没有修改其他人所建报告的权限，操作取消"},
    {"otherDelete", true, false, "王医生", Command::Delete, "你没有删除其他人所建报告的权限，操作取消"},
    {"otherSave", true, false, "王医生", Command::SaveUpdate, "你没有修改其他人所建报告的权限，操作取消"},
    {"otherOpenModify", true, false, "王医生", Command::OpenModify, "你没有修改其他人所建报告的权限，操作取消"},
    {"otherCopy", true, false, "王医生", Command::Copy, nullptr},
    {"trailingBlankIsOther", true, false, "李医生 ", Command::Modify, "你没有修改其他人所建报告的权限，操作取消"},
    {"otherWithRight2Modify", true, true, "王医生", Command::Modify, nullptr},
    {"otherWithRight2Delete", true, true, "王医生", Command::Delete, nullptr},
    {"otherWithRight2Save", true, true, "王医生", Command::SaveUpdate, nullptr},
    {"noRight1Modify", false, true, "李医生", Command::Modify, "你没有编辑报告的权限，操作取消"},
    {"noRight1Delete", false, true, "李医生", Command::Delete, "你没有编辑报告的权限，操作取消"},
    {"noRight1Save", false, true, "李医生", Command::SaveUpdate, "你没有编辑报告的权限，操作取消"},
    {"noRight1OpenModify", false, true, "李医生", Command::OpenModify, "你没有编辑报告的权限，操作取消"},
    {"noRight1Copy", false, true, "李医生", Command::Copy, "你没有编辑报告的权限，操作取消"},
    {"noRight1New", false, true, "李医生", Command::New, "你没有编辑报告的权限，操作取消"},
};

class Rights : public ::testing::TestWithParam<RightsCase> {};

TEST_P(Rights, HoldOnEveryPathThatChangesAReport) {
    const RightsCase& c = GetParam();
    EditorEnv env;
    const QString id = storeReport(env.fx, QString::fromUtf8(c.reporter));
    editor::ReportSession s;
    s.load();
    // Opened read-only, as from a received study, whose buttons leave modify and delete on.
    ASSERT_TRUE(editor::LoadReportIntoEditor(id, OpenProfile::StudyReport, s));
    foundation::UserRights[1] = c.right1;
    foundation::UserRights[2] = c.right2;
    env.fx.messages();

    bool done = false;
    switch (c.command) {
    case Command::Modify:
        s.modify();
        done = s.fieldsEnabled();
        break;
    case Command::Delete:
        s.deleteReport();
        done = editortest::reportCount() == 0;
        break;
    case Command::SaveUpdate:
        s.enterEditing();
        s.Savebj(QStringLiteral("update"));
        s.record[Field::Text2] = QStringLiteral("新名");
        s.save();
        done = editortest::reportRow(id)->text(0, 1) == QStringLiteral("新名");
        break;
    case Command::OpenModify: {
        editor::ReportSession fresh;
        fresh.load();
        done = editor::LoadReportIntoEditor(id, OpenProfile::Modify, fresh) && fresh.fieldsEnabled();
        break;
    }
    case Command::Copy:
        s.copy();
        done = s.fieldsEnabled();
        break;
    case Command::New:
        s.newReport();
        done = s.fieldsEnabled();
        break;
    }
    const auto shown = env.fx.messages();
    if (!c.refusal) {
        EXPECT_TRUE(done);
        for (const auto& m : shown) EXPECT_NE(dialogs::Icon::Information, m.icon) << m.text.toStdString();
        return;
    }
    EXPECT_FALSE(done);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(QString::fromUtf8(c.refusal), shown[0].text);
    EXPECT_EQ(QStringLiteral("提示"), shown[0].title);
    EXPECT_EQ(dialogs::Icon::Information, shown[0].icon);
    EXPECT_EQ(1, editortest::reportCount());
    EXPECT_EQ(QStringLiteral("旧名"), editortest::reportRow(id)->text(0, 1));
}

INSTANTIATE_TEST_SUITE_P(, Rights, ::testing::ValuesIn(kRights),
                         [](const auto& i) { return std::string(i.param.name); });

struct PrintCase {
    const char* name;
    bool printer;
    bool editing;
    const char* dsa;
    const char* message;  // nullptr: the preview runs
};

const PrintCase kPrints[] = {
    {"stored", true, false, "D1", nullptr},
    {"noPrinterComesFirst", false, true, "D1", "未打印机，安装打印机后才能使用打印设置功能。"},
    {"editing", true, true, "D1", "新建状态或修改状态下不能进行此操作，请保存报告后打印"},
    {"emptyDsa", true, false, "", "新建状态或修改状态下不能进行此操作，请保存报告后打印"},
};

class PrintGate : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintGate, ChecksBeforeThePreview) {
    const PrintCase& c = GetParam();
    EditorEnv env;
    QStringList previewed;
    editor::setPrinterCheck([&c] { return c.printer; });
    editor::setPrintPreview([&previewed](const QString& id) { previewed << id; });
    editor::ReportSession s;
    s.load();
    s.record[Field::Text1] = QString::fromUtf8(c.dsa);
    s.setFieldsEnabled(c.editing);
    s.UpdateId(QStringLiteral("7"));
    s.print();
    const auto shown = env.fx.messages();
    if (!c.message) {
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_EQ(QStringList{QStringLiteral("7")}, previewed);
        return;
    }
    EXPECT_TRUE(previewed.isEmpty());
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString::fromUtf8(c.message), shown[0].text);
    EXPECT_EQ(QStringLiteral("错误"), shown[0].title);
    EXPECT_EQ(dialogs::Icon::Critical, shown[0].icon);
}

INSTANTIATE_TEST_SUITE_P(, PrintGate, ::testing::ValuesIn(kPrints),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Commands, ClosingAsksOnlyWhileSaveIsEnabledAndYesSaves) {
    EditorEnv env;
    editor::ReportSession s;
    editortest::startNewValid(s);
    env.fx.answerWith(dialogs::Answer::Yes);
    EXPECT_FALSE(s.confirmClose());
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("报告未保存，是否保存？"), shown[0].text);
    EXPECT_EQ(dialogs::Buttons::YesNo, shown[0].buttons);
    EXPECT_EQ(1, editortest::reportCount());
    EXPECT_TRUE(s.confirmClose());
    EXPECT_TRUE(env.fx.messages().isEmpty());
}

TEST(Commands, ClosingWritesTheSidePanelSettings) {
    EditorEnv env;
    editor::ReportSession s;
    s.load();
    EXPECT_EQ(0, s.SidePanelTab);
    s.SidePanelTab = 2;
    s.DescriptionCategory = 5;
    s.storeSidePanelSettings();
    const QString file = foundation::settingsFile();
    EXPECT_EQ(QStringLiteral("2"), foundation::ReadIni("system", "fzindex", "", file));
    EXPECT_EQ(QStringLiteral("5"), foundation::ReadIni("system", "mrms", "", file));
}

}  // namespace

namespace {

TEST(Load, AFailingDictionaryStopsTheDefaults) {
    EditorEnv env;
    env.fx.exec(QStringLiteral("drop table section"));
    editor::ReportSession s;
    s.load();
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("错误"), shown[0].title);
    EXPECT_TRUE(s.record[Field::Text9].isEmpty());
    EXPECT_TRUE(s.MachineName.isEmpty());
    EXPECT_EQ(QStringLiteral("男"), s.record[Field::Text3]);
}

TEST(Load, AnEmptyListLeavesItEmptyAndGoesOn) {
    EditorEnv env;
    env.fx.exec(QStringLiteral("insert into checkxl (smjsid, smjs) values ('1', 'JL4'), ('2', NULL)"));
    foundation::WriteIni("system", "machine", "DSA-2", foundation::settingsFile());
    editor::ReportSession s;
    s.load();
    EXPECT_TRUE(env.fx.messages().isEmpty());
    EXPECT_TRUE(s.lists.stents.isEmpty());
    EXPECT_EQ(QStringList{QStringLiteral("JL4")}, s.lists.catheters);
    EXPECT_EQ(QStringList{QStringLiteral("管理员")}, s.lists.users);
    EXPECT_EQ(editor::todayText(), s.record[Field::Text9]);
    EXPECT_EQ(QStringLiteral("DSA-2"), s.MachineName);
}

}  // namespace
