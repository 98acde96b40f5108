// The report commands of the main window with the real editor offscreen: view,
// modify, copy, new and delete on the report list, reports from received studies,
// the rows the editor rewrites, and which commands the rights and list mode open.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QImage>
#include <QBuffer>
#include <QTest>
#include <QTreeWidget>
#include <QUuid>

#include "DataRecord.h"
#include "EditorHooks.h"
#include "ImageWorklist.h"
#include "MainWindowFixtures.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "PictureSlots.h"
#include "ReportCommands.h"
#include "ReportWorklist.h"
#include "component/ComponentHost.h"
#include "frmMain.h"
#include "grid/FlexGrid.h"

using editor::Button;
using editor::DataRecord;
using editor::Field;
using mainwindow::frmMain;

using mwtest::kAllRights;

namespace {

// Matches the default author of ReportRow, so a report added with defaults belongs to the session
// user and passes the owner check without right 2.
const QString kUser = QStringLiteral("李医生");
// One flag per picture slot. Tests set editor::PictureSlotFlags to one pattern and compare with
// the other afterwards to tell whether a command cleared it.
constexpr std::array<bool, 4> kNoFlags{};
constexpr std::array<bool, 4> kAllFlags{true, true, true, true};

// Copies kAllRights and clears the listed entries, so rightsWithout({1}) differs from it in entry
// 1 alone. The indexes must lie in 0 to 7, because operator[] does not check them.
constexpr std::array<bool, 8> rightsWithout(std::initializer_list<int> missing) {
    std::array<bool, 8> r = kAllRights;
    for (int i : missing) r[i] = false;
    return r;
}
// The empty braces start every right at false. onlyRights({1, 3}) therefore holds two rights and
// refuses the other six.
constexpr std::array<bool, 8> onlyRights(std::initializer_list<int> held) {
    std::array<bool, 8> r{};
    for (int i : held) r[i] = true;
    return r;
}

// The list of a day is chosen by rpdate, which is stored as text in this form. Rows written with
// another format would not count as today's.
QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

// Encodes a real image in memory, so the editor gets picture data that it can decode. The buffer
// writes straight into bytes through the pointer, which is why the array has to outlive it.
QByteArray jpegBytes() {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG");
    return bytes;
}

// The defaults describe a report of today by the session user, tied to no study and without a
// picture. Tests name just the fields they care about; designated initializers have to follow the
// declaration order here.
struct ReportRow {
    QString dsa = QStringLiteral("D1");
    QString author = QStringLiteral("李医生");
    QString rpdate = today();
    qint64 study = 0;
    bool picture = false;
};

// A complete stored report; returns its ctid.
QString addReport(testsupport::ProgramFixture& fx, const ReportRow& r) {
    // The five placeholders bind in the order dsa, rpdate, author, study, picture. The study uid
    // lands in obligate6, and a null QVariant leaves picture1 NULL. The fixed pgdate 2024-01-02 is
    // the value the view and modify cases later expect in Text9.
    fx.exec(QStringLiteral("insert into reports (obligate5, brname, sex, age, ageunit, pgdate, rpdate, rpdr, obligate1, "
                           "part, checkname, checksymptom, checkconclusion, obligate6, picture1) values "
                           "(?, '张三', '男', 50, '岁', '2024-01-02', ?, ?, 1, '左冠', '造影', '征象', '建议', ?, ?)"),
            {r.dsa, r.rpdate, r.author, r.study, r.picture ? QVariant(jpegBytes()) : QVariant()});
    // Refers to the insert just above, so no other insert may be put between the two statements.
    return QString::number(foundation::LastInsertId());
}

// Returns the first cell of the first row as a number, so it also serves for queries such as
// max(ctid) or a single obligate6. A failed query gives -1, which no row count can equal, besides
// the failed expectation.
qint64 count(const QString& sql, const QVariantList& params = {}) {
    const auto s = foundation::QueryRecords(sql, params);
    EXPECT_TRUE(s.ok()) << s.errorText().toStdString();
    return s.ok() ? s.data()->value(0, 0).toLongLong() : -1;
}
qint64 reportCount() { return count(QStringLiteral("select count(*) from reports")); }

// A null result means that no report is attached to the study; otherwise the value is the ctid of
// its report as text. A failed query also returns null, but then the expectation has already
// failed the test.
QVariant studyStatus(qint64 uid) {
    const auto s = foundation::QueryRecords(QStringLiteral("select Status from Study where PatientUID=?"), {uid});
    EXPECT_TRUE(s.ok());
    return s.ok() ? s.data()->value(0, 0) : QVariant();
}

bool buttonEnabled(DataRecord& f, Button b) {
    return component::property(f.button(b), QStringLiteral("Enabled")).toBool();
}

// What the editor showed when an opener ran it.
struct Shown {
    // Starts at -1 because the tests expect 0 for an editor opened from the report list and 1 for
    // one opened from a study. An unfilled snapshot cannot match either.
    int viewMode = -1;
    bool refreshList = false;
    QString editMode;
    QString reportId;
    bool fieldsEnabled = false;
    std::map<Button, bool> buttons;
    std::map<Field, QString> fields;
    // Stays empty when the editor has no tree or the tree has no top item. For study 9 it is
    // "top9".
    QString treeRoot;
    std::array<bool, 4> flags{};
};

// Fills the fields the study does not give so that the report passes its checks.
void completeReport(DataRecord& f) {
    // Text1, Text2 and Text4 are left alone because a study supplies them. A test that starts from
    // a blank report has to set those three itself.
    f.setFieldText(Field::Combopart, QStringLiteral("左冠状动脉"));
    f.setFieldText(Field::Text14, QStringLiteral("冠脉造影"));
    f.setFieldText(Field::Text15, QStringLiteral("前降支狭窄"));
    f.setFieldText(Field::Text16, QStringLiteral("支架植入"));
}

// Runs commands against a real main window and a real editor without blocking. The modal runner
// replaces the modal wait: it shows the editor, records its state in shown, lets onEditor act as
// the user and returns at once. Tests prepare rights and rows first, then call open(), select a
// row and trigger a command.
class ReportCommands : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::startSession(kUser, 1);
        // The flags are global and outlive a test, so they are cleared before and after each one.
        editor::clearPictureSlotFlags();
        // The runner receives whichever window is run modally. A window that is not the report
        // editor fails the expectation and returns 0 without being recorded, so shown holds
        // editors alone.
        dialogs::setModalRunner([this](QWidget* window) {
            auto* form = qobject_cast<DataRecord*>(window);
            EXPECT_NE(nullptr, form);
            if (!form) return 0;
            form->show();
            // Taken after show() and before onEditor, so it holds what the command set up and none
            // of the test's own edits.
            shown.push_back(snapshot(*form));
            if (onEditor) onEditor(*form);
            return 0;
        });
    }
    void TearDown() override {
        // The runner captures this fixture, so it has to be removed before the fixture goes away.
        dialogs::setModalRunner(nullptr);
        // The QPointer does not own the window, so it is deleted by hand, while fx still exists.
        // If a test never called open() the pointer is null and the delete does nothing.
        delete w;
        editor::clearPictureSlotFlags();
    }

    // Sets the list mode before the window is built, because the window loads its list and enables
    // its commands for that mode. Rows and rights a test depends on must be in place by then.
    // Reading the messages afterwards drops those from startup, so later checks see just those of
    // the command.
    frmMain* open(int listMode = 1) {
        foundation::ListMode = listMode;
        w = new frmMain;
        fx.messages();
        return w;
    }
    grid::FlexGrid& grid() { return *w->MSHFlexGrid1(); }
    // Looks the name up as a menu item first and as a button second. A disabled menu item fails
    // the test, so handlers behind disabled items have to be called directly. The ASSERT macros
    // leave only this function; the calling test carries on.
    void trigger(const char* control) {
        const QString name = QString::fromUtf8(control);
        if (QAction* a = w->menuItem(name)) {
            ASSERT_TRUE(a->isEnabled()) << control;
            a->trigger();
            return;
        }
        QWidget* b = w->button(name);
        ASSERT_NE(nullptr, b) << control;
        ASSERT_TRUE(QMetaObject::invokeMethod(b, "Click")) << control;
    }
    // The one message shown since the last call.
    dialogs::MessageRecord oneMessage() {
        // Reading the messages also consumes them. With none present a blank record is returned,
        // so callers can compare its fields without touching an empty list.
        const auto m = fx.messages();
        EXPECT_EQ(1, m.size());
        return m.isEmpty() ? dialogs::MessageRecord{} : m.front();
    }
    // Looks a study up by uid, so that tests do not depend on the order in which the list shows
    // its rows.
    int rowOfStudy(qint64 uid) { return mainwindow::findStudyRow(grid(), QString::number(uid)); }

    static Shown snapshot(DataRecord& f) {
        Shown s;
        const editor::ReportSession& r = f.session();
        s.viewMode = r.ViewMode;
        s.refreshList = r.RefreshMainList;
        s.editMode = r.EditMode;
        s.reportId = r.ReportId;
        // Text1 stands for the input fields as a group.
        s.fieldsEnabled = f.fieldWidget(Field::Text1)->isEnabled();
        // Casts each index to Button, which relies on the enumerators running from 0 to
        // kButtonCount - 1 without gaps.
        for (int i = 0; i < editor::kButtonCount; ++i) s.buttons[Button(i)] = buttonEnabled(f, Button(i));
        for (Field field : {Field::Text1, Field::Text2, Field::Text3, Field::Text4, Field::ComboAge, Field::Text9,
                            Field::Text12})
            s.fields[field] = f.fieldText(field);
        if (auto* tree = f.findChild<QTreeWidget*>(QStringLiteral("TreeView1")); tree && tree->topLevelItemCount())
            s.treeRoot = tree->topLevelItem(0)->data(0, Qt::UserRole).toString();
        // Copies the global flags, because later steps of the same test may change them.
        s.flags = editor::PictureSlotFlags;
        return s;
    }

    testsupport::ProgramFixture fx;
    QPointer<frmMain> w;
    std::vector<Shown> shown;
    // Runs inside the command's modal call, after the snapshot. What it does to the editor or the
    // grid is what a user could do while the editor is open; when empty, the editor is left
    // untouched.
    std::function<void(DataRecord&)> onEditor;
};

// ---- view, modify, copy ----

struct OpenCase {
    const char* name;
    const char* control;
    const char* editMode;
    bool keepsId;       // UpdateId is the report's ctid (else empty)
    bool editing;       // fields, capture and save on; record buttons off
    bool keepsAuthor;   // Text12 and Text9 come from the row (else the user and today)
};

// The same expectations are repeated for each way of reaching a command, so button, menu and popup
// cannot drift apart. Copy expects insert mode with no id, and the current user and today in place
// of the row's author and date.
const OpenCase kOpens[] = {
    {"viewButton", "buttnview", "update", true, false, true},
    {"viewMenu", "查看报告m", "update", true, false, true},
    {"viewPopup", "查看报告", "update", true, false, true},
    {"modifyButton", "buttnfix", "update", true, true, true},
    {"modifyMenu", "修改报告m", "update", true, true, true},
    {"modifyPopup", "修改报告", "update", true, true, true},
    {"copyMenu", "复制报告m", "insert", false, true, false},
    {"copyPopup", "复制报告", "insert", false, true, false},
};

class OpenStored : public ReportCommands, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenStored, OpensTheSelectedReportWithItsProfile) {
    const OpenCase& c = GetParam();
    // A second report is present so that choosing row 2 shows that the selected row is opened, not
    // the first. Its author differs from the session user, which tells a kept author from a
    // replaced one.
    addReport(fx, {.dsa = QStringLiteral("D1")});
    const QString id = addReport(fx, {.dsa = QStringLiteral("D2"), .author = QStringLiteral("王医生"), .picture = true});
    open();
    grid().setRow(2);
    // The exact opposite of the expected result {true, false, false, false}. It shows both that
    // the slot of the stored picture is set and that stale flags in the other slots are cleared.
    editor::PictureSlotFlags = {false, true, true, true};
    trigger(c.control);

    ASSERT_EQ(1u, shown.size());
    const Shown& s = shown[0];
    EXPECT_EQ(0, s.viewMode);
    EXPECT_TRUE(s.refreshList);
    EXPECT_EQ(QString::fromUtf8(c.editMode), s.editMode);
    // For copy the id has to be empty, since an id would tie the new report to the one it was
    // copied from.
    EXPECT_EQ(c.keepsId ? id : QString(), s.reportId);
    EXPECT_EQ(QStringLiteral("D2"), s.fields.at(Field::Text1));
    EXPECT_EQ(c.keepsAuthor ? QStringLiteral("王医生") : kUser, s.fields.at(Field::Text12));
    EXPECT_EQ(c.keepsAuthor ? QStringLiteral("2024-01-02") : today(), s.fields.at(Field::Text9));
    EXPECT_EQ(c.editing, s.fieldsEnabled);
    EXPECT_EQ(c.editing, s.buttons.at(Button::ButtnSave));
    EXPECT_EQ(c.editing, s.buttons.at(Button::ButtnClear));
    EXPECT_EQ(c.editing, s.buttons.at(Button::Addpic));
    EXPECT_EQ(!c.editing, s.buttons.at(Button::ButtnNew));
    EXPECT_EQ(!c.editing, s.buttons.at(Button::ButtnPrint));
    // The report's one picture is written and flagged; the other flags are cleared.
    EXPECT_EQ((std::array<bool, 4>{true, false, false, false}), s.flags);
    EXPECT_TRUE(fx.messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, OpenStored, ::testing::ValuesIn(kOpens),
                         [](const auto& i) { return std::string(i.param.name); });

struct OwnerCase {
    const char* name;
    const char* user;
    const char* author;
    bool right2;
    bool opens;
};

// Ownership is an exact text comparison: with user "dr.li", both "Dr.Li" and "dr.li " count as
// somebody else and need right 2.
const OwnerCase kOwners[] = {
    {"ownReport", "dr.li", "dr.li", false, true},
    {"otherWithoutRight2", "dr.li", "dr.wang", false, false},
    {"otherWithRight2", "dr.li", "dr.wang", true, true},
    {"letterCaseCounts", "dr.li", "Dr.Li", false, false},
    {"trailingBlankCounts", "dr.li", "dr.li ", false, false},
};

class ModifyOwner : public ReportCommands, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(ModifyOwner, OthersReportsNeedRight2) {
    const OwnerCase& c = GetParam();
    // Overrides the user and the right set by SetUp. It comes before open() so the window is built
    // with these values.
    foundation::CurrentUserName = QString::fromUtf8(c.user);
    foundation::UserRights[2] = c.right2;
    addReport(fx, {.author = QString::fromUtf8(c.author)});
    open();
    trigger("buttnfix");
    EXPECT_EQ(c.opens ? 1u : 0u, shown.size());
    const auto m = fx.messages();
    if (c.opens) {
        EXPECT_TRUE(m.isEmpty());
        return;
    }
    // Stops the test when the count is wrong, because the next lines index the first message.
    ASSERT_EQ(1, m.size());
    EXPECT_EQ(QStringLiteral("你没有修改其他人所建报告的权限，操作取消"), m[0].text);
    EXPECT_EQ(dialogs::Icon::Information, m[0].icon);
    EXPECT_EQ(QStringLiteral("提示"), m[0].title);
}

INSTANTIATE_TEST_SUITE_P(, ModifyOwner, ::testing::ValuesIn(kOwners),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ReportCommands, AReportDeletedMeanwhileIsReportedAndOpensNothing) {
    const QString id = addReport(fx, {});
    open();
    // The grid was filled before this delete and still shows the row. The command therefore passes
    // the empty-list check and fails only when it reads the record by its id.
    fx.exec(QStringLiteral("delete from reports where ctid=?"), {id.toLongLong()});
    trigger("buttnview");
    EXPECT_TRUE(shown.empty());
    const auto m = oneMessage();
    EXPECT_EQ(QStringLiteral("没有符合条件的数据返回"), m.text);
    EXPECT_EQ(QStringLiteral("系统错误"), m.title);
}

// ---- refusals on an empty list and without a study selected ----

struct RefusalCase {
    const char* name;
    int listMode;
    bool studyListed;  // a received study is listed (header row still current)
    const char* control;
    const char* text;
    const char* title;
};

// The copy case expects the same wording as the modify case. The last two rows tell an empty study
// list apart from a filled one in which the header row is still current.
const RefusalCase kRefusals[] = {
    {"view", 1, false, "查看报告m", "当前数据记录为空，不能进行查看操作", "错误"},
    {"modify", 1, false, "buttnfix", "当前数据记录为空，不能进行修改操作", "错误"},
    {"copy", 1, false, "复制报告m", "当前数据记录为空，不能进行修改操作", "错误"},
    {"delete", 1, false, "删除报告m", "当前数据记录为空，不能进行删除操作", "错误"},
    {"reportFromStudyEmpty", 2, false, "图文报告m", "当前图像接收列表为空，操作取消", "提示"},
    {"reportFromStudyNoneSelected", 2, true, "buttnPicreport", "请选择相关图像记录再进行此操作", "提示"},
};

class Refusal : public ReportCommands, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, ShowsItsMessageAndChangesNothing) {
    const RefusalCase& c = GetParam();
    if (c.studyListed) mwtest::addStudy(fx, {.uid = 5});
    addReport(fx, {.rpdate = QStringLiteral("2020-01-01")});  // another day: today's list is empty
    open(c.listMode);
    // For menu entries trigger() also asserts that the item is enabled. An empty list thus leaves
    // the command available, and the refusal comes from the handler itself.
    trigger(c.control);
    EXPECT_TRUE(shown.empty());
    const auto m = oneMessage();
    EXPECT_EQ(QString::fromUtf8(c.text), m.text);
    EXPECT_EQ(QString::fromUtf8(c.title), m.title);
    EXPECT_EQ(dialogs::Icon::Critical, m.icon);
    EXPECT_EQ(dialogs::Buttons::Ok, m.buttons);
    // The report of the other day is the only one stored, so a count of 1 shows that nothing was
    // added or deleted.
    EXPECT_EQ(1, reportCount());
}

INSTANTIATE_TEST_SUITE_P(, Refusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- every handler checks its right itself ----

struct RightCase {
    const char* name;
    int listMode;
    // A pointer to the handler, so the test can call it directly. Without the right the menu item
    // is disabled and trigger() would stop before reaching the handler's own check.
    void (frmMain::*handler)();
    std::array<bool, 8> rights;
    const char* text;
};

// Each row takes away a single right. The command on a received study appears twice because it
// needs both right 1 and right 3, and each has its own message.
const RightCase kRights[] = {
    {"viewNeedsRight0", 1, &frmMain::查看报告_Click, rightsWithout({0}), "你没有浏览报告的权限，操作取消"},
    {"newNeedsRight1", 1, &frmMain::新建报告_Click, rightsWithout({1}), "你没有编辑报告的权限，操作取消"},
    {"modifyNeedsRight1", 1, &frmMain::修改报告_Click, rightsWithout({1}), "你没有编辑报告的权限，操作取消"},
    {"copyNeedsRight1", 1, &frmMain::复制报告_Click, rightsWithout({1}), "你没有编辑报告的权限，操作取消"},
    {"deleteNeedsRight1", 1, &frmMain::删除报告_Click, rightsWithout({1}), "你没有编辑报告的权限，操作取消"},
    {"fromStudyNeedsRight1", 2, &frmMain::buttnPicreport_Click, rightsWithout({1}), "你没有编辑报告的权限，操作取消"},
    {"fromStudyNeedsRight3", 2, &frmMain::buttnPicreport_Click, rightsWithout({3}),
     "你没有图像接收管理的权限，操作取消"},
};

class RightCheck : public ReportCommands, public ::testing::WithParamInterface<RightCase> {};

TEST_P(RightCheck, RefusesWithoutTheRight) {
    const RightCase& c = GetParam();
    foundation::UserRights = c.rights;
    addReport(fx, {});
    mwtest::addStudy(fx, {.uid = 5});
    open(c.listMode);
    // Selects a real row in either list mode, so that the refusal can come from the missing right
    // and not from an empty list or a missing selection.
    grid().setRow(1);
    (w->*c.handler)();
    EXPECT_TRUE(shown.empty());
    const auto m = oneMessage();
    EXPECT_EQ(QString::fromUtf8(c.text), m.text);
    EXPECT_EQ(dialogs::Icon::Information, m.icon);
    EXPECT_EQ(QStringLiteral("提示"), m.title);
    EXPECT_EQ(1, reportCount());
}

INSTANTIATE_TEST_SUITE_P(, RightCheck, ::testing::ValuesIn(kRights),
                         [](const auto& i) { return std::string(i.param.name); });

// In list mode 2 the rows are studies, so the report handlers must not take a selected row for a
// report. They return silently, without even a message, although a row is selected.
TEST_F(ReportCommands, ReportCommandsDoNothingOnTheReceivedStudyList) {
    addReport(fx, {});
    mwtest::addStudy(fx, {.uid = 5});
    open(2);
    grid().setRow(1);
    w->查看报告_Click();
    w->修改报告_Click();
    w->复制报告_Click();
    w->删除报告_Click();
    w->新建报告_Click();
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(fx.messages().isEmpty());
    EXPECT_EQ(1, reportCount());
}

// ---- delete ----

struct DeleteCase {
    const char* name;
    int reports;          // today's reports; the last one is selected
    const char* author;   // of the selected report
    bool right2;
    dialogs::Answer answer;
    // True when the confirmation question is expected; false when the owner check refuses first
    // and the given answer is not used.
    bool asked;
    bool deleted;
};

// The cases separate the two gates: the owner check comes first, then the question. Only an Ok
// after both deletes the report.
const DeleteCase kDeletes[] = {
    {"confirmed", 2, "李医生", false, dialogs::Answer::Ok, true, true},
    {"onlyReport", 1, "李医生", false, dialogs::Answer::Ok, true, true},
    {"cancelled", 2, "李医生", false, dialogs::Answer::Cancel, true, false},
    {"othersWithoutRight2", 2, "王医生", false, dialogs::Answer::Ok, false, false},
    {"othersWithRight2", 2, "王医生", true, dialogs::Answer::Ok, true, true},
};

class DeleteReport : public ReportCommands, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteReport, AsksThenRemovesTheRowAndReleasesTheStudy) {
    const DeleteCase& c = GetParam();
    foundation::UserRights[2] = c.right2;
    mwtest::addStudy(fx, {.uid = 5});
    QString id;
    // Only the last report gets the case's author and study 5. With two reports, D1 belongs to
    // kUser and has study 0, while D2 is the one under test; id is overwritten on each pass and
    // ends as D2's.
    for (int i = 1; i <= c.reports; ++i)
        id = addReport(fx, {.dsa = QStringLiteral("D%1").arg(i),
                            .author = i == c.reports ? QString::fromUtf8(c.author) : kUser,
                            .study = i == c.reports ? 5 : 0});
    // Completes the link in both directions: the report holds the study uid in obligate6 and the
    // study holds the report id in Status. Deleting the report has to reset Status to null.
    fx.exec(QStringLiteral("update Study set Status=? where PatientUID=5"), {id});
    open();
    grid().setRow(c.reports);
    // All flags start set, so cleared flags afterwards show that the delete went through, while a
    // refused or cancelled one must leave them as they are.
    editor::PictureSlotFlags.fill(true);
    // The answer has to be in place before the trigger, because the question is raised and
    // answered within that call.
    fx.answerWith(c.answer);
    trigger("ButtnDel");

    const auto m = fx.messages();
    ASSERT_EQ(1, m.size());
    if (c.asked) {
        EXPECT_EQ(QStringLiteral("你将删除DSA号为 D%1 的报告,删除后将不能恢复,请确认是否删除?").arg(c.reports),
                  m[0].text);
        EXPECT_EQ(dialogs::Buttons::OkCancel, m[0].buttons);
        EXPECT_EQ(dialogs::Icon::None, m[0].icon);
    } else {
        EXPECT_EQ(QStringLiteral("你没有删除其他人所建报告的权限，操作取消"), m[0].text);
        EXPECT_EQ(dialogs::Icon::Information, m[0].icon);
    }
    EXPECT_EQ(QStringLiteral("提示"), m[0].title);

    EXPECT_EQ(c.deleted ? c.reports - 1 : c.reports, reportCount());
    // A kept report leaves its id in Status as text, which is why the comparison is with
    // QVariant(id) and not with a number.
    EXPECT_EQ(c.deleted ? QVariant() : QVariant(id), studyStatus(5));
    const QStringList ids = mwtest::column(grid(), mainwindow::ReportColId);
    EXPECT_EQ(!c.deleted, ids.contains(id));
    EXPECT_EQ(c.deleted ? kNoFlags : kAllFlags, editor::PictureSlotFlags);
    if (c.deleted && c.reports == 1) {
        // The list keeps its blank row and counts as empty.
        EXPECT_EQ(2, grid().Rows());
        EXPECT_TRUE(mainwindow::hasEmptyMark(grid()));
        EXPECT_EQ(QStringList(12, QString()), mwtest::rowTexts(grid(), 1));
        fx.answerWith(dialogs::Answer::Ok);
        // Deletes again with the blank row current. The empty-list message instead of a question
        // shows that the blank row is not taken for a report.
        trigger("ButtnDel");
        EXPECT_EQ(QStringLiteral("当前数据记录为空，不能进行删除操作"), oneMessage().text);
    } else {
        // Rows() includes the header. From two reports, a delete leaves 1 + 1 = 2 rows, equal to
        // c.reports, and a refusal leaves 2 + 1 = 3.
        EXPECT_EQ(c.deleted ? c.reports : c.reports + 1, grid().Rows());
    }
}

INSTANTIATE_TEST_SUITE_P(, DeleteReport, ::testing::ValuesIn(kDeletes),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- new report ----

TEST_F(ReportCommands, NewReportMovesTheListToTodayAndTheSaveAddsItsRow) {
    addReport(fx, {.dsa = QStringLiteral("D1")});
    addReport(fx, {.dsa = QStringLiteral("OLD"), .rpdate = QStringLiteral("2020-01-01")});
    open();
    // Changing the date reloads the list for that day, so the command starts from a list that is
    // not today's.
    w->DTPicker1()->setDate(QDate(2020, 1, 1));
    EXPECT_EQ(QStringList{"OLD"}, mwtest::column(grid(), 0));
    editor::PictureSlotFlags.fill(true);
    // Runs while the command is still waiting for the editor. The checks on the date and the grid
    // therefore show that the list moved to today before the editor opened, not after it closed.
    onEditor = [this](DataRecord& f) {
        EXPECT_EQ(QDate::currentDate(), w->DTPicker1()->date());
        EXPECT_EQ(QStringList{"D1"}, mwtest::column(grid(), 0));
        f.setFieldText(Field::Text1, QStringLiteral("D7"));
        f.setFieldText(Field::Text2, QStringLiteral("赵六"));
        f.setFieldText(Field::Text4, QStringLiteral("61"));
        completeReport(f);
        // Saves through the keyboard: F5 pressed in an input field has to reach the editor's save.
        QTest::keyClick(f.fieldWidget(Field::Text2), Qt::Key_F5);
    };
    trigger("新建报告");

    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(QStringLiteral("insert"), shown[0].editMode);
    EXPECT_TRUE(shown[0].reportId.isEmpty());
    EXPECT_EQ(0, shown[0].viewMode);
    EXPECT_TRUE(shown[0].refreshList);
    EXPECT_TRUE(shown[0].fieldsEnabled);
    EXPECT_EQ(kNoFlags, shown[0].flags);
    for (Button b : {Button::ButtnNew, Button::ButtnEnable, Button::ButtnDel, Button::ButtnCopy, Button::ButtnPrint})
        EXPECT_FALSE(shown[0].buttons.at(b));
    EXPECT_TRUE(shown[0].buttons.at(Button::Addpic));

    EXPECT_TRUE(fx.messages().isEmpty());
    // Two stored reports plus the saved one. The ASSERT matters because the next line takes the
    // highest ctid to be the new report.
    ASSERT_EQ(3, reportCount());
    const QString id = QString::number(count(QStringLiteral("select max(ctid) from reports")));
    EXPECT_EQ((QStringList{"D1", "D7"}), mwtest::column(grid(), 0));
    // Row 2 follows D1 below the header. The age cell joins number and unit, so the "61" typed
    // above shows as "61岁" with the unit the editor supplied.
    const QStringList row = mwtest::rowTexts(grid(), 2);
    EXPECT_EQ(QStringLiteral("赵六"), row[1]);
    EXPECT_EQ(QStringLiteral("61岁"), row[3]);
    EXPECT_EQ(today(), row[5]);
    EXPECT_EQ(kUser, row[6]);
    EXPECT_EQ(id, row[10]);
    EXPECT_EQ(QStringLiteral("-"), row[11]);
}

TEST_F(ReportCommands, NewReportOnTodaysListDoesNotReloadIt) {
    open();
    addReport(fx, {});  // stored after the list was filled
    trigger("ButtnNew");
    ASSERT_EQ(1u, shown.size());
    // A reload would have found the report stored in between and removed the empty mark. The mark
    // still being there shows that the list was left alone.
    EXPECT_TRUE(mainwindow::hasEmptyMark(grid()));
}

TEST_F(ReportCommands, NewReportSavedIntoAnEmptyListTakesItsBlankRow) {
    open();
    onEditor = [](DataRecord& f) {
        f.setFieldText(Field::Text1, QStringLiteral("D7"));
        f.setFieldText(Field::Text2, QStringLiteral("赵六"));
        f.setFieldText(Field::Text4, QStringLiteral("61"));
        completeReport(f);
        f.ButtnSave_Click();
    };
    trigger("ButtnNew");
    // The header and one row: the saved report took over the blank row instead of being appended
    // below it, and the list no longer counts as empty.
    EXPECT_EQ(2, grid().Rows());
    EXPECT_FALSE(mainwindow::hasEmptyMark(grid()));
    EXPECT_EQ(QStringList{"D7"}, mwtest::column(grid(), 0));
}

TEST_F(ReportCommands, ModifySavedRewritesItsOwnRowWhateverIsSelected) {
    addReport(fx, {.dsa = QStringLiteral("D1")});
    addReport(fx, {.dsa = QStringLiteral("D2")});
    open();
    grid().setRow(2);
    onEditor = [this](DataRecord& f) {
        // Moves the selection away while the editor holds the report of row 2. The rewrite has to
        // find its row by report id; going by the current row would rename D1.
        grid().setRow(1);
        f.setFieldText(Field::Text2, QStringLiteral("改名"));
        f.ButtnSave_Click();
    };
    trigger("修改报告");
    EXPECT_EQ(QStringLiteral("张三"), grid().TextMatrix(1, 1));
    EXPECT_EQ(QStringLiteral("改名"), grid().TextMatrix(2, 1));
}

TEST_F(ReportCommands, DeleteInTheEditorRemovesItsRow) {
    addReport(fx, {.dsa = QStringLiteral("D1")});
    addReport(fx, {.dsa = QStringLiteral("D2")});
    open();
    grid().setRow(2);
    onEditor = [this](DataRecord& f) {
        // As with saving, the selection no longer points at the edited report. The removal must go
        // by id, so D2 disappears and D1 stays.
        grid().setRow(1);
        f.ButtnDel_Click();
    };
    trigger("查看报告");
    EXPECT_EQ(QStringList{"D1"}, mwtest::column(grid(), 0));
}

// ---- reports from received studies ----

struct StudyCase {
    const char* name;
    const char* age;
    const char* sex;
    const char* wantAge;
    const char* wantUnit;
    const char* wantSex;
};

// A DICOM age is three digits and a unit letter. The digits lose their leading zeros and the
// letter picks the unit, so "045Y" becomes 45 with 岁 and "007D" becomes 7 with 天. A sex of O maps
// to an empty field.
const StudyCase kStudies[] = {
    {"years", "045Y", "M", "45", "岁", "男"},
    {"months", "012M", "F", "12", "月", "女"},
    {"days", "007D", "O", "7", "天", ""},
};

class FromNewStudy : public ReportCommands, public ::testing::WithParamInterface<StudyCase> {};

TEST_P(FromNewStudy, OpensANewReportPrefilledFromTheStudy) {
    const StudyCase& c = GetParam();
    // A second study that must not be opened. Without it a command that ignored the selection
    // could still pass.
    mwtest::addStudy(fx, {.uid = 5});
    mwtest::addStudy(fx, {.uid = 9, .accessDate = QStringLiteral("2024-05-06"), .sex = QString::fromUtf8(c.sex),
                          .patientId = QStringLiteral("P9")});
    fx.exec(QStringLiteral("update Study set PatientsAge=? where PatientUID=9"), {QString::fromUtf8(c.age)});
    open(2);
    grid().setRow(rowOfStudy(9));
    editor::PictureSlotFlags.fill(true);
    trigger("图文报告");

    ASSERT_EQ(1u, shown.size());
    const Shown& s = shown[0];
    EXPECT_EQ(QStringLiteral("P9"), s.fields.at(Field::Text1));
    EXPECT_EQ(QStringLiteral("病人9"), s.fields.at(Field::Text2));
    EXPECT_EQ(QString::fromUtf8(c.wantSex), s.fields.at(Field::Text3));
    EXPECT_EQ(QString::fromUtf8(c.wantAge), s.fields.at(Field::Text4));
    EXPECT_EQ(QString::fromUtf8(c.wantUnit), s.fields.at(Field::ComboAge));
    // The date comes from the study's access date and not from today, unlike a copied report,
    // while the author is still the current user.
    EXPECT_EQ(QStringLiteral("2024-05-06"), s.fields.at(Field::Text9));
    EXPECT_EQ(kUser, s.fields.at(Field::Text12));
    EXPECT_EQ(1, s.viewMode);
    EXPECT_TRUE(s.refreshList);
    EXPECT_EQ(QStringLiteral("insert"), s.editMode);
    EXPECT_TRUE(s.reportId.isEmpty());
    // The tree root key is the study uid after "top", which ties the editor to the received study
    // it was opened from.
    EXPECT_EQ(QStringLiteral("top9"), s.treeRoot);
    EXPECT_EQ(kNoFlags, s.flags);
    EXPECT_TRUE(s.buttons.at(Button::ButtnSave));
    EXPECT_TRUE(s.buttons.at(Button::Addpic));
    for (Button b : {Button::ButtnNew, Button::ButtnEnable, Button::ButtnDel, Button::ButtnPrint, Button::ButtnCopy})
        EXPECT_FALSE(s.buttons.at(b));
    EXPECT_TRUE(fx.messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, FromNewStudy, ::testing::ValuesIn(kStudies),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ReportCommands, SavingTheStudysReportMarksItsRowEvenAfterATick) {
    mwtest::addStudy(fx, {.uid = 5});
    mwtest::addStudy(fx, {.uid = 9, .patientId = QStringLiteral("P9")});
    open(2);
    // Kept for comparison at the end: the selection moves to row 0 during the edit, and a row
    // update that went by the selection would overwrite these header texts.
    const QStringList header = mwtest::rowTexts(grid(), 0);
    grid().setRow(rowOfStudy(9));
    onEditor = [this](DataRecord& f) {
        grid().setRow(0);  // a tick during the modal wait selects the header row
        completeReport(f);
        QTest::keyClick(f.fieldWidget(Field::Text2), Qt::Key_F5);
    };
    trigger("buttnPicreport");

    EXPECT_TRUE(fx.messages().isEmpty());
    ASSERT_EQ(1, reportCount());
    const QString id = QString::number(count(QStringLiteral("select max(ctid) from reports")));
    // Checks the link from both sides: the study's Status holds the report id, and the report's
    // obligate6 holds the study uid 9.
    EXPECT_EQ(QVariant(id), studyStatus(9));
    EXPECT_EQ(9, count(QStringLiteral("select obligate6 from reports")));
    EXPECT_EQ(QStringLiteral("完成"), grid().TextMatrix(rowOfStudy(9), mainwindow::ImageColState));
    EXPECT_EQ(id, grid().TextMatrix(rowOfStudy(9), mainwindow::ImageColReportId));
    EXPECT_EQ(QStringLiteral("新"), grid().TextMatrix(rowOfStudy(5), mainwindow::ImageColState));
    EXPECT_EQ(header, mwtest::rowTexts(grid(), 0));

    // The command on that row now opens the saved report.
    grid().setRow(rowOfStudy(9));
    // Without the callback the second editor is only shown and recorded; otherwise it would save
    // again.
    onEditor = nullptr;
    trigger("图文报告m");
    ASSERT_EQ(2u, shown.size());
    // shown collects every editor of the test, so index 1 is the second opening.
    const Shown& s = shown[1];
    EXPECT_EQ(1, s.viewMode);
    EXPECT_TRUE(s.refreshList);
    EXPECT_EQ(QStringLiteral("update"), s.editMode);
    EXPECT_EQ(id, s.reportId);
    // A finished study opens its report for viewing first: the fields and the save button are off,
    // while ButtnEnable and ButtnDel are available.
    EXPECT_FALSE(s.fieldsEnabled);
    EXPECT_EQ(QStringLiteral("P9"), s.fields.at(Field::Text1));
    EXPECT_EQ(QStringLiteral("top9"), s.treeRoot);
    for (Button b : {Button::ButtnNew, Button::ButtnCopy, Button::ButtnSave, Button::Buttnmbzr, Button::ButtnSwmb,
                     Button::ButtnClear})
        EXPECT_FALSE(s.buttons.at(b));
    EXPECT_TRUE(s.buttons.at(Button::ButtnEnable));
    EXPECT_TRUE(s.buttons.at(Button::ButtnDel));
}

TEST_F(ReportCommands, ClosingWithoutSavingLeavesTheStudyNew) {
    mwtest::addStudy(fx, {.uid = 9});
    open(2);
    grid().setRow(1);
    // If closing the editor asks a question, it is answered with No, so the close cannot turn into
    // a save.
    fx.answerWith(dialogs::Answer::No);
    onEditor = [](DataRecord& f) { f.close(); };
    trigger("buttnPicreport");
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(0, reportCount());
    EXPECT_EQ(QVariant(), studyStatus(9));
    EXPECT_EQ(QStringLiteral("新"), grid().TextMatrix(1, mainwindow::ImageColState));
}

TEST_F(ReportCommands, DeletingTheStudysReportInTheEditorMarksItsRowNew) {
    mwtest::addStudy(fx, {.uid = 5});
    mwtest::addStudy(fx, {.uid = 9, .accessDate = today()});
    const QString id = addReport(fx, {.study = 9});
    fx.exec(QStringLiteral("update Study set Status=? where PatientUID=9"), {id});
    open(2);
    grid().setRow(rowOfStudy(9));
    // The list derives the finished state from the filled Status at load. Checking it first makes
    // the later change to 新 meaningful.
    ASSERT_EQ(QStringLiteral("完成"), grid().TextMatrix(rowOfStudy(9), mainwindow::ImageColState));
    onEditor = [this](DataRecord& f) {
        // Puts the selection on the header, so the row to reset has to be found by the study uid.
        // The check of cell (0, 0) at the end would catch a write to the header instead.
        grid().setRow(0);
        f.ButtnDel_Click();
    };
    trigger("buttnPicreport");
    EXPECT_EQ(0, reportCount());
    EXPECT_EQ(QVariant(), studyStatus(9));
    EXPECT_EQ(QStringLiteral("新"), grid().TextMatrix(rowOfStudy(9), mainwindow::ImageColState));
    EXPECT_EQ(QString(), grid().TextMatrix(rowOfStudy(9), mainwindow::ImageColReportId));
    EXPECT_EQ(QStringLiteral("编号"), grid().TextMatrix(0, 0));
}

TEST_F(ReportCommands, ADoneStudyWhoseReportIsGoneOpensNothing) {
    // Status names a report id that does not exist. The row still loads as finished, because that
    // state depends on Status being filled and not on the report being there.
    mwtest::addStudy(fx, {.uid = 9, .accessDate = today(), .status = QStringLiteral("4711")});
    open(2);
    grid().setRow(1);
    trigger("buttnPicreport");
    EXPECT_TRUE(shown.empty());
    const auto m = oneMessage();
    EXPECT_EQ(QStringLiteral("没有符合条件的数据返回"), m.text);
    EXPECT_EQ(QStringLiteral("系统错误"), m.title);
    EXPECT_EQ(QStringLiteral("完成"), grid().TextMatrix(1, mainwindow::ImageColState));
}

TEST_F(ReportCommands, AnyOtherStateDoesNothing) {
    mwtest::addStudy(fx, {.uid = 9});
    open(2);
    grid().setRow(1);
    // Changes just the cell in the grid. The command chooses its path by this text: 新 starts a new
    // report, 完成 opens the stored one, and other text is ignored without a message.
    grid().setTextMatrix(1, mainwindow::ImageColState, QStringLiteral("其他"));
    trigger("buttnPicreport");
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(fx.messages().isEmpty());
}

// ---- enabling by rights and list mode ----

struct EnableCase {
    const char* name;
    int mode;                    // list mode at load
    const char* switchTo;        // a list button clicked after load, or nullptr
    std::array<bool, 8> rights;
    std::vector<const char*> on;
    std::vector<const char*> off;
};

// Viewing follows right 0; new, modify, delete and copy follow right 1; all of them need the
// report list. Reporting on a study needs the study list and rights 1 and 3 together, so the rows
// holding one of the two expect it disabled. The switched cases check that a change of list
// recomputes this.
const EnableCase kEnables[] = {
    {"reportsAllRights", 1, nullptr, kAllRights,
     {"ButtnNew", "新建报告", "buttnview", "查看报告m", "查看报告", "buttnfix", "修改报告m", "修改报告", "ButtnDel",
      "删除报告m", "删除报告", "复制报告m", "复制报告"},
     {"buttnPicreport", "图文报告m", "图文报告"}},
    {"reportsRight0Only", 1, nullptr, onlyRights({0}),
     {"buttnview", "查看报告m", "查看报告"},
     {"ButtnNew", "新建报告", "buttnfix", "修改报告m", "修改报告", "ButtnDel", "删除报告m", "删除报告", "复制报告m",
      "复制报告"}},
    {"reportsRight1Only", 1, nullptr, onlyRights({1}),
     {"ButtnNew", "buttnfix", "删除报告", "复制报告"},
     {"buttnview", "查看报告m", "查看报告"}},
    {"studiesAllRights", 2, nullptr, kAllRights,
     {"buttnPicreport", "图文报告m", "图文报告"},
     {"ButtnNew", "新建报告", "buttnview", "查看报告", "buttnfix", "修改报告m", "ButtnDel", "删除报告", "复制报告m"}},
    {"studiesRight3Only", 2, nullptr, onlyRights({3}), {}, {"buttnPicreport", "图文报告m", "图文报告"}},
    {"studiesRight1Only", 2, nullptr, onlyRights({1}), {}, {"buttnPicreport", "图文报告m", "图文报告"}},
    {"studiesRights1And3", 2, nullptr, onlyRights({1, 3}), {"buttnPicreport", "图文报告m", "图文报告"}, {}},
    {"switchedToStudies", 1, "BtnList2", kAllRights,
     {"buttnPicreport", "图文报告"},
     {"ButtnNew", "buttnview", "查看报告m", "buttnfix", "ButtnDel", "复制报告", "复制报告m"}},
    {"switchedToReports", 2, "BtnList1", kAllRights,
     {"ButtnNew", "buttnview", "查看报告m", "buttnfix", "ButtnDel", "复制报告", "复制报告m"},
     {"buttnPicreport", "图文报告"}},
    {"switchedToReportsWithoutRight0", 2, "BtnList1", rightsWithout({0}),
     {"ButtnNew", "buttnfix", "复制报告"}, {"buttnview", "查看报告m", "查看报告", "buttnPicreport"}},
    {"switchedToStudiesWithoutRight1", 1, "BtnList2", rightsWithout({1}), {}, {"buttnPicreport", "图文报告m"}},
};

class Enabling : public ReportCommands, public ::testing::WithParamInterface<EnableCase> {
protected:
    // Mirrors the lookup in trigger(), menu item first, then button. An unknown name yields false
    // but also fails the expectation, so a misspelled entry in the off list cannot pass unnoticed.
    bool isEnabled(const char* control) {
        const QString name = QString::fromUtf8(control);
        if (QAction* a = w->menuItem(name)) return a->isEnabled();
        QWidget* b = w->button(name);
        EXPECT_NE(nullptr, b) << control;
        return b && component::property(b, "Enabled").toBool();
    }
};

TEST_P(Enabling, FollowsRightsAndListMode) {
    const EnableCase& c = GetParam();
    foundation::UserRights = c.rights;
    open(c.mode);
    if (c.switchTo) {
        // Switches the list after loading, so the state checked below comes from the switch and
        // not from the startup.
        ASSERT_TRUE(QMetaObject::invokeMethod(w->button(QString::fromUtf8(c.switchTo)), "Click"));
    }
    for (const char* control : c.on) EXPECT_TRUE(isEnabled(control)) << control;
    for (const char* control : c.off) EXPECT_FALSE(isEnabled(control)) << control;
}

INSTANTIATE_TEST_SUITE_P(, Enabling, ::testing::ValuesIn(kEnables),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- row updates on a bare grid ----

class RowUpdate : public ::testing::Test {
protected:
    // No reports are stored in this fixture, so the grid starts in its empty state: header, one
    // blank row and the empty mark. Tests that need rows call fill().
    void SetUp() override { mainwindow::ShowReportList(g, mainwindow::reportsOfDay(QDate(2024, 3, 5)), 1024); }
    // Builds rows without the database. fill({"3", "4"}) gives three grid rows: the header, D3
    // with id 3 and D4 with id 4. The filled mark has to be set, or the next append would treat
    // row 1 as the blank row and take it over.
    void fill(const QStringList& ids) {
        g.setRows(ids.size() + 1);
        mainwindow::setFilledMark(g);
        for (int i = 0; i < ids.size(); ++i) {
            g.setTextMatrix(i + 1, 0, QStringLiteral("D") + ids[i]);
            g.setTextMatrix(i + 1, mainwindow::ReportColId, ids[i]);
        }
    }
    void apply(editor::WorklistRowUpdate::Action action, int listMode, const QString& key,
               std::map<int, QString> cells = {}) {
        // The fixed 1 is the list being shown; the listMode inside the update is the list it was
        // meant for. Keeping them separate lets a test send an update for the other list.
        mainwindow::applyRowUpdate(g, 1, {action, listMode, key, std::move(cells)});
    }
    testsupport::ProgramFixture fx;
    grid::FlexGrid g;
};

using Action = editor::WorklistRowUpdate::Action;

TEST_F(RowUpdate, RewriteWritesOnlyTheGivenCellsOfTheKeyedRow) {
    fill({"3", "4"});
    // Row 2 is selected while key 3 belongs to row 1, so the rewrite must follow the key. The id
    // in column 10 and D3 in column 0 stay because the update does not name those columns.
    g.setRow(2);
    apply(Action::Rewrite, 1, "3", {{1, "新名"}});
    EXPECT_EQ((QStringList{"D3", "新名", "", "", "", "", "", "", "", "", "3", ""}), mwtest::rowTexts(g, 1));
    EXPECT_EQ(QString(), g.TextMatrix(2, 1));
}

// The appended row is the current row and the selection spans it from column 0 to the last.
void expectSelectedRow(const grid::FlexGrid& g, int row) {
    EXPECT_EQ(row, g.Row());
    EXPECT_EQ(row, g.RowSel());
    EXPECT_EQ(0, g.Col());
    EXPECT_EQ(g.Cols() - 1, g.ColSel());
}

TEST_F(RowUpdate, AppendTakesTheBlankRowOfAnEmptyList) {
    // The cells include the id in column 10, the column by which later updates find the row. This
    // first append fills the blank row and Rows() stays at 2; the next one adds row 2.
    apply(Action::Append, 1, "8", {{0, "D8"}, {5, "2024-03-05"}, {10, "8"}});
    EXPECT_EQ(2, g.Rows());
    EXPECT_FALSE(mainwindow::hasEmptyMark(g));
    expectSelectedRow(g, 1);
    apply(Action::Append, 1, "9", {{0, "D9"}, {5, "2024-03-05"}, {10, "9"}});
    EXPECT_EQ((QStringList{"8", "9"}), mwtest::column(g, mainwindow::ReportColId));
    expectSelectedRow(g, 2);
}

TEST_F(RowUpdate, AReportSavedWhileAnotherDayIsShownIsAppendedAndSelected) {
    fill({"3"});
    g.setRow(1);
    // The grid was filled for 2024-03-05 and this report is dated a day later. The append does not
    // filter by day, so the row is added and selected all the same.
    apply(Action::Append, 1, "8", {{0, "D8"}, {5, "2024-03-06"}, {10, "8"}});
    EXPECT_EQ((QStringList{"3", "8"}), mwtest::column(g, mainwindow::ReportColId));
    EXPECT_EQ(QStringLiteral("2024-03-06"), g.TextMatrix(2, 5));
    expectSelectedRow(g, 2);
}

TEST_F(RowUpdate, RemovingTheLastRowLeavesTheEmptyList) {
    fill({"3", "4"});
    apply(Action::Remove, 1, "4");
    EXPECT_EQ(QStringList{"3"}, mwtest::column(g, mainwindow::ReportColId));
    // Removing the last report brings back the blank row and the empty mark, so the row count
    // stays at 2 and never falls to the header alone.
    apply(Action::Remove, 1, "3");
    EXPECT_EQ(2, g.Rows());
    EXPECT_TRUE(mainwindow::hasEmptyMark(g));
    apply(Action::Remove, 1, "3");  // nothing left to remove
    EXPECT_EQ(2, g.Rows());
}

TEST_F(RowUpdate, UpdatesForTheOtherListOrUnknownKeysChangeNothing) {
    fill({"3"});
    const QStringList before = mwtest::rowTexts(g, 1);
    // Key 3 exists here, but the update is meant for list 2 while list 1 is shown. The list mode
    // has to be compared before the key, since a study and a report may share a number.
    apply(Action::Rewrite, 2, "3", {{8, "完成"}});
    apply(Action::Rewrite, 1, "77", {{1, "x"}});
    apply(Action::Remove, 1, "");
    EXPECT_EQ(before, mwtest::rowTexts(g, 1));
}

}  // namespace
