// Browsing and deleting received studies from the received-study list: the browser
// window and its tree, the study's own files, rows, report and empty folders, the
// receive folder's bounds, the report's rights, rollback and refusals.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTreeWidget>
#include <QUuid>

#include "Chrome.h"
#include "DicomFixtures.h"
#include "FrmDcmview.h"
#include "ImageCommands.h"
#include "ImageWorklist.h"
#include "MainWindowFixtures.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "Modini.h"
#include "ReceivePath.h"
#include "ReportCommands.h"
#include "StudyTree.h"
#include "component/ComponentHost.h"
#include "dicomviewer/DicomView.h"
#include "dicomviewer/Frame.h"
#include "frmMain.h"
#include "grid/FlexGrid.h"

using mainwindow::frmMain;

using mwtest::kAllRights;

namespace {

// Exercises browsing and deleting received studies through the real main window, with a test
// database and a receive folder on disk. The shared fixture stores studies, images and reports,
// opens the window, selects a row and triggers a command; the tests then compare messages, rows,
// files and grid. Modal windows go to a runner that records them and calls a hook, so a browser
// can be inspected without blocking. Studies are stored before the window opens, because its list
// is filled then, and the answer to a question is set before the command runs.
constexpr std::array<bool, 8> onlyRights(std::initializer_list<int> held) {
    std::array<bool, 8> r{};
    for (int i : held) r[i] = true;
    return r;
}
// The logged-in user. The owner cases in the tables below spell the same name, so changing it here
// alone would turn them into cases of someone else's report.
const QString kUser = QStringLiteral("李医生");

QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

// Returns the first cell of the result. A failed query is recorded as a test failure and gives -1,
// which no real count can equal.
qint64 count(const QString& sql, const QVariantList& params = {}) {
    const auto s = foundation::QueryRecords(sql, params);
    EXPECT_TRUE(s.ok()) << s.errorText().toStdString();
    return s.ok() ? s.data()->value(0, 0).toLongLong() : -1;
}

// The keys of a browser's tree nodes, top down.
QStringList treeKeys(QWidget* window) {
    // A window of another type gives a recorded failure and an empty list, so the caller's
    // comparison still runs instead of using a null pointer.
    auto* form = qobject_cast<editor::FrmDcmview*>(window);
    EXPECT_TRUE(form);
    QStringList keys;
    if (!form) return keys;
    for (QTreeWidgetItemIterator it(form->TreeView1()); *it; ++it)
        keys << (*it)->data(0, mainwindow::kNodeKeyRole).toString();
    return keys;
}

// Creates the parent folders first, since opening a QFile for writing does not make them. The
// content is only a stub; tests that look at pixels overwrite it with a real image. A failed
// ASSERT leaves this helper, not the calling test.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("DICM");
}

class ReceivedImages : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::startSession(kUser, 2);
        QDir().mkpath(dicom());
        foundation::WriteIni("input", "dir", dicom(), fx.settings());
        // Replaces the blocking modal loop: the window is noted, the hook runs while the window
        // still exists, and 0 is returned. Tests only count the entries in modal and do not
        // dereference them after the command returns.
        dialogs::setModalRunner([this](QWidget* window) {
            modal.push_back(window);
            if (onModal) onModal(window);
            return 0;
        });
    }
    void TearDown() override {
        // The runner's lambda captures this fixture, so it is removed before the fixture goes
        // away. The window may be null here, as in the test that calls deleteStudy directly;
        // deleting null does nothing.
        dialogs::setModalRunner(nullptr);
        delete w;
    }

    QString dicom() const { return fx.file("dicom"); }
    // A received image: its Series and dcmImage rows and its file where the receiver puts it.
    QString addImage(qint64 study, const QString& patientId, const QString& series, const QString& sop,
                     const QString& modality = "XA") {
        // UIDs are built from the numbers: study 1 with series "2" gives 1.2.1 and 1.2.1.2. The
        // tests count rows by these same strings, so the scheme must stay in step with them.
        const QString studyUid = QStringLiteral("1.2.%1").arg(study);
        const QString seriesUid = studyUid + "." + series;
        // A series gets one row however many images it has, so a second image in the same series
        // skips this insert.
        if (count("select count(*) from Series where SeriesInstanceUID=?", {seriesUid}) == 0)
            fx.exec("insert into Series(SeriesInstanceUID,SeriesNumber,ReferencedStudyComponent) values(?,?,?)",
                    {seriesUid, series, studyUid});
        fx.exec("insert into dcmImage(SOPInstanceUID,SeriesInstanceUID,StudyInstanceUID,Modality,InstanceNumber,"
                "SeriesNumber,PatientID) values(?,?,?,?,'1',?,?)",
                {sop, seriesUid, studyUid, modality, series, patientId});
        // The location comes from the same function for writing and for the expected names, so
        // cleaned-up folder names are covered too. Without a path the helper records a failure and
        // continues with an empty name.
        const auto path = ferrolink::receivePath(dicom().toStdString(), modality.toStdString(),
                                                 patientId.toStdString(), series.toStdString(), sop.toStdString());
        EXPECT_TRUE(path.has_value());
        const QString file = path ? QString::fromStdString(path->string()) : QString();
        touch(file);
        return file;
    }
    QString addReport(qint64 study, const QString& author) {
        fx.exec("insert into reports(obligate5,brname,rpdate,rpdr,obligate6) values('D1','张三',?,?,?)",
                {today(), author, study});
        // Read straight after the insert, before another statement can change it. The id is the
        // report's ctid, and storing it in Study.Status is what makes the list show the study as
        // "完成" instead of "新".
        const QString id = QString::number(foundation::LastInsertId());
        fx.exec("update Study set Status=? where PatientUID=?", {id, study});
        return id;
    }

    // Call it after the studies are stored. Reading the messages empties their store, so anything
    // shown during start-up does not count in the test's own checks.
    frmMain* open() {
        w = new frmMain;
        fx.messages();
        return w;
    }
    grid::FlexGrid& grid() { return *w->MSHFlexGrid1(); }
    // Row 0 is the header and a missing study gives -1, so only 1 and above is a study's row.
    void select(qint64 uid) {
        const int row = mainwindow::findStudyRow(grid(), QString::number(uid));
        ASSERT_GE(row, 1) << uid;
        grid().setRow(row);
    }
    // The enabled check makes a disabled item fail by name, instead of looking like a command that
    // ran and did nothing.
    void trigger(const char* control) {
        QAction* a = w->menuItem(QString::fromUtf8(control));
        ASSERT_NE(nullptr, a) << control;
        ASSERT_TRUE(a->isEnabled()) << control;
        a->trigger();
    }
    // Table and column names cannot be bound as SQL parameters, so they are put into the text;
    // callers pass literals. The value itself is bound.
    qint64 rowsOf(const char* table, const char* column, const QVariant& value) {
        return count(QStringLiteral("select count(*) from %1 where %2=?").arg(table, column), {value});
    }
    // True only when there is exactly one Study row and exactly one Patient row; if either count
    // differs, the result is false.
    bool studyRowsExist(qint64 uid) {
        return rowsOf("Study", "PatientUID", uid) == 1 && rowsOf("Patient", "PatientUID", uid) == 1;
    }

    // Declared first and therefore destroyed last, after the members that follow it.
    testsupport::ProgramFixture fx;
    QPointer<frmMain> w;
    std::vector<QWidget*> modal;
    std::function<void(QWidget*)> onModal;
};

// ---- delete ----

TEST_F(ReceivedImages, DeleteRemovesItsOwnFilesRowsAndEmptyFoldersOnly) {
    mwtest::addStudy(fx, {.uid = 1, .patientId = "P1"});
    mwtest::addStudy(fx, {.uid = 2, .patientId = "P1"});
    // Both studies share the folder XA/P1. Series folder 1 holds a file of each study, folder 2
    // only one of study 1, and folder 3 only one of study 2, so deleting study 1 may empty folder
    // 2 alone.
    const QString a = addImage(1, "P1", "1", "1.2.1.1.1");
    const QString b = addImage(1, "P1", "2", "1.2.1.2.1");
    const QString c = addImage(2, "P1", "1", "1.2.2.1.1");
    const QString d = addImage(2, "P1", "3", "1.2.2.3.1");
    open();
    select(1);
    fx.answerWith(dialogs::Answer::Yes);
    trigger("删除图像m");

    const auto m = fx.messages();
    ASSERT_EQ(1, m.size());
    EXPECT_EQ(QString("你将删除编号为1的DICOM图像,请确认是否删除?"), m[0].text);
    EXPECT_EQ(dialogs::Icon::Information, m[0].icon);
    EXPECT_EQ(dialogs::Buttons::YesNo, m[0].buttons);
    EXPECT_EQ(QString("提示"), m[0].title);

    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_FALSE(QDir(dicom() + "/XA/P1/2").exists()) << "its emptied series folder goes";
    EXPECT_TRUE(QFile::exists(c)) << "the other study of the same patient ID keeps its files";
    EXPECT_TRUE(QFile::exists(d));
    EXPECT_FALSE(studyRowsExist(1));
    EXPECT_EQ(0, rowsOf("dcmImage", "StudyInstanceUID", "1.2.1"));
    EXPECT_EQ(0, rowsOf("Series", "ReferencedStudyComponent", "1.2.1"));
    EXPECT_TRUE(studyRowsExist(2));
    EXPECT_EQ(2, rowsOf("dcmImage", "StudyInstanceUID", "1.2.2"));
    EXPECT_EQ(2, rowsOf("Series", "ReferencedStudyComponent", "1.2.2"));
    // One study remains, so the list must not fall back to its blank row and empty mark.
    EXPECT_EQ(QStringList{"2"}, mwtest::column(grid(), mainwindow::ImageColPatientUid));
    EXPECT_FALSE(mainwindow::hasEmptyMark(grid()));
}

TEST_F(ReceivedImages, DeletingTheOnlyStudyEmptiesTheListAndItsFoldersButNotTheReceiveFolder) {
    mwtest::addStudy(fx, {.uid = 5, .patientId = "P5"});
    const QString a = addImage(5, "P5", "1", "1.2.5.1.1");
    open();
    select(5);
    fx.answerWith(dialogs::Answer::Yes);
    trigger("删除图像");
    // Takes the delete question out of the store, so the count after the second command covers
    // that command only.
    fx.messages();
    EXPECT_FALSE(QFile::exists(a));
    // Removing the file empties 1, then P5, then XA, and each goes in turn; the climb has to stop
    // at the receive folder, which the next check covers.
    EXPECT_FALSE(QDir(dicom() + "/XA").exists());
    EXPECT_TRUE(QDir(dicom()).exists());
    // The header and the blank row remain; the grid does not shrink to the header alone.
    EXPECT_EQ(2, grid().Rows());
    EXPECT_EQ(QStringList{""}, mwtest::column(grid(), mainwindow::ImageColPatientUid));
    EXPECT_TRUE(mainwindow::hasEmptyMark(grid()));
    // The next command finds the list empty.
    grid().setRow(1);
    // Row 1 is now the blank row, so the refusal comes from the empty list and not from a selected
    // header.
    trigger("删除图像");
    const auto m = fx.messages();
    ASSERT_EQ(1, m.size());
    EXPECT_EQ(QString("当前图像接收列表为空，操作取消"), m[0].text);
}

TEST_F(ReceivedImages, AnsweringNoDeletesNothing) {
    mwtest::addStudy(fx, {.uid = 1});
    const QString a = addImage(1, "P1", "1", "1.2.1.1.1");
    open();
    select(1);
    fx.answerWith(dialogs::Answer::No);
    trigger("删除图像m");
    // The question itself is the one message; answering no adds no further one.
    EXPECT_EQ(1, fx.messages().size());
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(studyRowsExist(1));
    EXPECT_EQ(1, rowsOf("dcmImage", "StudyInstanceUID", "1.2.1"));
    EXPECT_EQ(QStringList{"1"}, mwtest::column(grid(), mainwindow::ImageColPatientUid));
}

TEST_F(ReceivedImages, AStudyWithoutFilesOrFolderLosesItsRows) {
    mwtest::addStudy(fx, {.uid = 1, .patientId = ""});
    open();
    select(1);
    fx.answerWith(dialogs::Answer::Yes);
    trigger("删除图像m");
    EXPECT_EQ(1, fx.messages().size());
    EXPECT_FALSE(studyRowsExist(1));
    EXPECT_TRUE(QDir(dicom()).exists());
}

// Stored values that try to leave the receive folder: the file they would name without
// the sanitiser stays; the study's real file (named through it) goes.
struct EscapeCase {
    const char* name;
    const char* modality;
    const char* patientId;
    const char* series;
    const char* sop;
    const char* naive;  // relative to the receive folder, as a plain join would name it
};

// In separatorsInSop a plain join gives XA/P1/1/../../../../victim/keep.dcm: the four steps up
// leave 1, P1, XA and the receive folder, ending at ../victim/keep.dcm. In dotSeries the result
// stays inside the receive folder but lands one level too high, in P1 itself.
const EscapeCase kEscapes[] = {
    {"parentModality", "..", "victim", "1", "keep", "../victim/1/keep.dcm"},
    {"parentPatientAndSeries", "XA", "..", "..", "keep", "../keep.dcm"},
    {"separatorsInSop", "XA", "P1", "1", "../../../../victim/keep", "../victim/keep.dcm"},
    {"backslashesInSop", "XA", "P1", "1", "..\\..\\..\\..\\keep", "../keep.dcm"},
    {"dotSeries", "XA", "P1", ".", "keep", "XA/P1/keep.dcm"},
};

class EscapingValues : public ReceivedImages, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapingValues, NothingOutsideTheStudysOwnFilesIsDeleted) {
    const EscapeCase& c = GetParam();
    mwtest::addStudy(fx, {.uid = 9, .patientId = c.patientId});
    // The file is placed through receivePath with the raw values, so this is where the study's
    // image really lies, whatever the values look like.
    const QString own = addImage(9, c.patientId, c.series, c.sop, c.modality);
    const QString naive = QDir::cleanPath(dicom() + "/" + c.naive);
    touch(naive);
    // The two names must differ, or the later checks would ask for one file to be both gone and
    // present.
    ASSERT_NE(own, naive);
    open();
    select(9);
    fx.answerWith(dialogs::Answer::Yes);
    trigger("删除图像m");
    EXPECT_EQ(1, fx.messages().size());
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_TRUE(QFile::exists(naive));
    EXPECT_TRUE(QDir(dicom()).exists());
    EXPECT_FALSE(studyRowsExist(9));
}

INSTANTIATE_TEST_SUITE_P(, EscapingValues, ::testing::ValuesIn(kEscapes),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ReceivedImages, AFolderLinkedOutsideTheReceiveFolderIsNotFollowed) {
    const QString elsewhere = fx.file("elsewhere");
    QDir().mkpath(elsewhere + "/P1/1");
    touch(elsewhere + "/P1/1/1.2.1.1.1.dcm");
    // Makes dicom/XA a link to the outside folder, so the path looks as if it lies in the receive
    // folder while the file does not.
    ASSERT_TRUE(QFile::link(elsewhere, dicom() + "/XA"));
    mwtest::addStudy(fx, {.uid = 1});
    fx.exec("insert into dcmImage(SOPInstanceUID,StudyInstanceUID,Modality,SeriesNumber,PatientID) "
            "values('1.2.1.1.1','1.2.1','XA','1','P1')");
    const auto d = mainwindow::deleteStudy(1, {}, dicom());
    EXPECT_TRUE(d.status.ok());
    EXPECT_TRUE(QFile::exists(elsewhere + "/P1/1/1.2.1.1.1.dcm"));
    // The file left alone is reported in unremovedFiles, yet the status is ok and the study's rows
    // are gone: a file that stays does not hold back the database delete.
    EXPECT_EQ(1, d.unremovedFiles.size());
    EXPECT_FALSE(studyRowsExist(1));
}

// ---- the report that goes with its study ----

struct ReportCase {
    const char* name;
    const char* author;
    std::array<bool, 8> rights;
    bool withReport;        // the study is "完成"
    const char* refusal;    // nullptr: deleted
};

// Right 3 is held in each row, because the delete command is refused without it before the report
// matters. Right 1 is needed for any report and right 2 in addition for someone else's;
// right2WithoutRight1 shows that 2 does not replace 1. A study without a report needs neither.
const ReportCase kReportCases[] = {
    {"ownerWithRight1", "李医生", onlyRights({1, 3}), true, nullptr},
    {"otherWithRight2", "王医生", onlyRights({1, 2, 3}), true, nullptr},
    {"otherWithoutRight2", "王医生", onlyRights({1, 3}), true, "你没有删除其他人所建报告的权限，操作取消"},
    {"ownerWithoutRight1", "李医生", onlyRights({3}), true, "你没有编辑报告的权限，操作取消"},
    {"right2WithoutRight1", "王医生", onlyRights({2, 3}), true, "你没有编辑报告的权限，操作取消"},
    {"newStudyNeedsNoReportRight", "王医生", onlyRights({3}), false, nullptr},
};

class StudyReport : public ReceivedImages, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(StudyReport, GoesWithItsStudyOnlyWithTheRights) {
    const ReportCase& c = GetParam();
    foundation::UserRights = c.rights;
    mwtest::addStudy(fx, {.uid = 3, .accessDate = today(), .patientId = "P3"});
    const QString file = addImage(3, "P3", "1", "1.2.3.1.1");
    // A report of another study that no delete may touch.
    mwtest::addStudy(fx, {.uid = 4, .accessDate = today(), .patientId = "P4"});
    // Has the same author as the report under test, so a delete that picked reports by author
    // would be caught.
    const QString other = addReport(4, c.author);
    const QString id = c.withReport ? addReport(3, c.author) : QString();
    open();
    select(3);
    EXPECT_EQ(QString(c.withReport ? "完成" : "新"),
              grid().TextMatrix(grid().Row(), mainwindow::ImageColState));
    // Set for the refusals as well: if a refusal were skipped, the delete would go through and the
    // checks below would notice.
    fx.answerWith(dialogs::Answer::Yes);
    trigger("删除图像m");
    const auto m = fx.messages();
    // One message in either case: the refusal takes the place of the delete question and does not
    // follow it.
    ASSERT_EQ(1, m.size());
    if (c.refusal) {
        EXPECT_EQ(QString::fromUtf8(c.refusal), m[0].text);
        EXPECT_EQ(QString("提示"), m[0].title);
        EXPECT_TRUE(studyRowsExist(3));
        EXPECT_EQ(1, rowsOf("reports", "ctid", id.toLongLong()));
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_GE(mainwindow::findStudyRow(grid(), "3"), 1);
    } else {
        EXPECT_TRUE(m[0].text.startsWith("你将删除编号为3"));
        EXPECT_FALSE(studyRowsExist(3));
        if (c.withReport) {
            EXPECT_EQ(0, rowsOf("reports", "ctid", id.toLongLong()));
        }
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(-1, mainwindow::findStudyRow(grid(), "3"));
    }
    EXPECT_EQ(1, rowsOf("reports", "ctid", other.toLongLong()));
    EXPECT_TRUE(studyRowsExist(4));
}

INSTANTIATE_TEST_SUITE_P(, StudyReport, ::testing::ValuesIn(kReportCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct RightCase {
    const char* name;
    const char* reporter;
    std::array<bool, 8> rights;
    mainwindow::ReportDeleteRight want;
};

// The checks are ordered: without right 1 the answer is NoEditRight even for the owner, as
// right2Alone shows. Only then is the reporter compared with the user, and right 2 lifts a
// mismatch.
const RightCase kRightCases[] = {
    {"owner", "李医生", onlyRights({1}), mainwindow::ReportDeleteRight::Allowed},
    {"other", "王医生", onlyRights({1}), mainwindow::ReportDeleteRight::NotOwner},
    {"otherWithRight2", "王医生", onlyRights({1, 2}), mainwindow::ReportDeleteRight::Allowed},
    {"right2Alone", "李医生", onlyRights({2}), mainwindow::ReportDeleteRight::NoEditRight},
    {"noReporter", "", onlyRights({1}), mainwindow::ReportDeleteRight::NotOwner},
};

class DeleteRight : public ::testing::TestWithParam<RightCase> {};

// Calls the rule directly with its inputs, so no window, database or global rights are involved.
TEST_P(DeleteRight, FollowsRight1OwnerAndRight2) {
    const RightCase& c = GetParam();
    EXPECT_EQ(c.want, mainwindow::reportDeleteRight(QString::fromUtf8(c.reporter), kUser, c.rights));
}

INSTANTIATE_TEST_SUITE_P(, DeleteRight, ::testing::ValuesIn(kRightCases),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- a failing transaction ----

struct FailCase {
    const char* name;
    const char* table;  // the delete on this table fails
};

const FailCase kFailures[] = {
    {"study", "Study"},
    {"patient", "Patient"},
    {"images", "dcmImage"},
    {"report", "reports"},
};

class FailingDelete : public ReceivedImages, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailingDelete, KeepsEveryRowFileAndTheListRow) {
    mwtest::addStudy(fx, {.uid = 6, .accessDate = today(), .patientId = "P6"});
    const QString a = addImage(6, "P6", "1", "1.2.6.1.1");
    const QString b = addImage(6, "P6", "2", "1.2.6.2.1");
    // The trigger below fires per deleted row, so the reports case can only fail if the study has
    // a report to delete.
    const QString id = addReport(6, kUser);
    // In SQLite raise(abort) undoes only the statement that fired it and leaves the transaction
    // open. Deletes made earlier in the transaction come back only if the program rolls it back,
    // which is what the row counts below test.
    fx.exec(QStringLiteral("create trigger keep before delete on %1 begin select raise(abort, '不能删除'); end")
                .arg(QString::fromLatin1(GetParam().table)));
    open();
    select(6);
    fx.answerWith(dialogs::Answer::Yes);
    trigger("删除图像m");
    const auto m = fx.messages();
    // The delete question comes first and the error second; the error carries the trigger's own
    // text, so the database's reason reaches the user.
    ASSERT_EQ(2, m.size());
    EXPECT_TRUE(m[1].text.contains("不能删除")) << m[1].text.toStdString();
    EXPECT_EQ(QString("系统错误"), m[1].title);
    EXPECT_EQ(dialogs::Icon::Critical, m[1].icon);
    // A removed file cannot be rolled back, so files may go only once the database delete has
    // succeeded.
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_TRUE(studyRowsExist(6));
    EXPECT_EQ(2, rowsOf("dcmImage", "StudyInstanceUID", "1.2.6"));
    EXPECT_EQ(1, rowsOf("reports", "ctid", id.toLongLong()));
    EXPECT_EQ(QStringList{"6"}, mwtest::column(grid(), mainwindow::ImageColPatientUid));
}

INSTANTIATE_TEST_SUITE_P(, FailingDelete, ::testing::ValuesIn(kFailures),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- browse ----

TEST_F(ReceivedImages, BrowseOpensTheImageBrowserOnTheStudysTree) {
    mwtest::addStudy(fx, {.uid = 7, .patientId = "P7"});
    // A second study that must not show up in the tree of study 7.
    mwtest::addStudy(fx, {.uid = 8, .patientId = "P8"});
    addImage(7, "P7", "1", "1.2.7.1.1");
    addImage(7, "P7", "1", "1.2.7.1.2");
    open();
    select(7);
    QStringList keys;
    // The keys are copied inside the hook, while the window is sure to exist.
    onModal = [&](QWidget* window) { keys = treeKeys(window); };
    trigger("浏览图像m");
    EXPECT_TRUE(fx.messages().isEmpty());
    ASSERT_EQ(1u, modal.size());
    // Top down: the study as top plus its PatientUID, the series as root plus its UID, then each
    // image as modality, patient ID, series and SOP UID joined by backslashes. Both images hang
    // under one series node.
    EXPECT_EQ((QStringList{"top7", "root1.2.7.1", "XA\\P7\\1\\1.2.7.1.1", "XA\\P7\\1\\1.2.7.1.2"}), keys);
}

TEST_F(ReceivedImages, BrowsingAStudyDeletedMeanwhileStillShowsTheBrowser) {
    mwtest::addStudy(fx, {.uid = 7});
    open();
    select(7);
    // Removed behind the window's back: the list was filled earlier and still offers the row.
    fx.exec("delete from Study where PatientUID=7");
    QStringList roots;
    // Starts at -1 so that a tree without a top node cannot pass for a top node without children,
    // which gives 0.
    int children = -1;
    onModal = [&](QWidget* window) {
        auto* tree = qobject_cast<editor::FrmDcmview*>(window)->TreeView1();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            roots << tree->topLevelItem(i)->data(0, mainwindow::kNodeKeyRole).toString();
        if (tree->topLevelItemCount()) children = tree->topLevelItem(0)->childCount();
    };
    trigger("浏览图像");
    ASSERT_EQ(1u, modal.size());
    EXPECT_EQ(QStringList{"top7"}, roots);
    EXPECT_EQ(0, children);
}

// Opened for study A, used, then opened for study B: B's tree and first image, the presets
// as at load, the receive folder and the skin colour as they are now.
TEST_F(ReceivedImages, BrowserOpensFreshForEachStudy) {
    mwtest::addStudy(fx, {.uid = 7, .patientId = "P7"});
    mwtest::addStudy(fx, {.uid = 8, .patientId = "P8"});
    // Builds a pixel function that ignores its three arguments and returns v. A single read at 0,0
    // then tells the images apart, 100 for A and 200 for B.
    const auto constant = [](int v) { return [v](int, int, int) { return v; }; };
    const QString a = addImage(7, "P7", "1", "1.2.7.1.1");
    // Overwrites the stub that addImage left at this path with a readable image under the same
    // UIDs as its rows.
    ASSERT_TRUE(dicomfixtures::writeXa(a, {.pixel = constant(100), .seriesUid = "1.2.7.1", .sopUid = "1.2.7.1.1"}));
    // B's files lie in another receive folder, which the settings name only before B is opened.
    const QString elsewhere = fx.file("dicom2");
    const QString b = QString::fromStdString(
        ferrolink::receivePath(elsewhere.toStdString(), "XA", "P8", "2", "1.2.8.2.1")->string());
    // Written by hand because addImage would put the file under the first receive folder.
    fx.exec("insert into Series(SeriesInstanceUID,SeriesNumber,ReferencedStudyComponent) values('1.2.8.2','2','1.2.8')");
    fx.exec("insert into dcmImage(SOPInstanceUID,SeriesInstanceUID,StudyInstanceUID,Modality,InstanceNumber,"
            "SeriesNumber,PatientID) values('1.2.8.2.1','1.2.8.2','1.2.8','XA','1','2','P8')");
    QDir().mkpath(QFileInfo(b).path());
    ASSERT_TRUE(dicomfixtures::writeXa(b, {.frames = 2, .pixel = constant(200), .seriesUid = "1.2.8.2",
                                           .sopUid = "1.2.8.2.1"}));
    open();

    select(7);
    onModal = [&](QWidget* window) {
        auto* form = qobject_cast<editor::FrmDcmview*>(window);
        ASSERT_TRUE(form);
        EXPECT_EQ(a, form->viewer()->file());
        ASSERT_TRUE(form->viewer()->displayedFrame(1));
        EXPECT_EQ(100, form->viewer()->displayedFrame(1)->at(0, 0));
        auto* palette = form->findChild<QComboBox*>("dcmCombo1");
        palette->setCurrentIndex(1);
        // Setting the index from code does not emit activated in Qt, so the user's choice is
        // imitated by emitting it.
        emit palette->activated(1);
        auto* zoom = form->findChild<QComboBox*>("dcmCombo2");
        zoom->setCurrentIndex(3);
        emit zoom->activated(3);
        // These two checks prove that the first browser really left its defaults; otherwise the
        // second opening would have nothing to reset.
        EXPECT_EQ(2, form->viewer()->colourTable());
        EXPECT_FALSE(form->viewer()->fit());
        form->viewing().dcmbutn4_Click();  // subtraction on
    };
    trigger("浏览图像");

    // Changed between the two openings with the main window still open, so the second browser
    // passes only if it reads the setting afresh.
    foundation::WriteIni("input", "dir", elsewhere, fx.settings());
    const std::int32_t before = foundation::SkinPalette[foundation::PanelBackColor];
    foundation::SkinPalette[foundation::PanelBackColor] = 0x123456;
    select(8);
    QStringList keys;
    onModal = [&](QWidget* window) {
        keys = treeKeys(window);
        auto* form = qobject_cast<editor::FrmDcmview*>(window);
        ASSERT_TRUE(form);
        EXPECT_EQ(b, form->viewer()->file());
        EXPECT_EQ(1, form->viewer()->frame());
        EXPECT_EQ(2, form->viewer()->frameCount());
        ASSERT_TRUE(form->viewer()->displayedFrame(1));
        EXPECT_EQ(200, form->viewer()->displayedFrame(1)->at(0, 0));
        EXPECT_EQ("root1.2.8.2", form->viewing().LoadedSeriesKey);
        EXPECT_EQ("DCM", form->viewing().indicator.caption);
        for (int list = 1; list <= 4; ++list)
            EXPECT_EQ(-1, form->findChild<QComboBox*>(QStringLiteral("dcmCombo%1").arg(list))->currentIndex());
        EXPECT_EQ(1, form->viewer()->colourTable());
        EXPECT_TRUE(form->viewer()->fit());
        EXPECT_FALSE(form->viewer()->maskSubtraction());
        EXPECT_EQ(foundation::colorOf(0x123456), form->palette().color(QPalette::Window));
    };
    trigger("浏览图像");
    // The palette is global and would colour later tests in this process. The ASSERTs in the hook
    // leave only the hook, so this line is still reached when one fails.
    foundation::SkinPalette[foundation::PanelBackColor] = before;
    ASSERT_EQ(2u, modal.size());
    EXPECT_EQ((QStringList{"top8", "root1.2.8.2", "XA\\P8\\2\\1.2.8.2.1"}), keys);
    EXPECT_TRUE(fx.messages().isEmpty());
}

// ---- refusals ----

struct RefusalCase {
    const char* name;
    const char* handler;  // buttnPicview_Click or DeleteStudyImages
    bool emptyList;
    int row;              // the current row when the list is filled
    std::array<bool, 8> rights;
    const char* text;
    const char* title;
};

// Each handler meets an empty list, a selected header and a missing right 3. The empty-list text
// is the same for both, but its title is "错误" when browsing and "提示" when deleting. The empty
// cases use row 1, the blank row, to keep them apart from the header cases.
const RefusalCase kRefusals[] = {
    {"browseEmpty", "buttnPicview_Click", true, 1, kAllRights, "当前图像接收列表为空，操作取消", "错误"},
    {"deleteEmpty", "DeleteStudyImages", true, 1, kAllRights, "当前图像接收列表为空，操作取消", "提示"},
    {"browseHeader", "buttnPicview_Click", false, 0, kAllRights, "请选择相关图像记录再进行此操作", "提示"},
    {"deleteHeader", "DeleteStudyImages", false, 0, kAllRights, "请选择相关图像记录再进行此操作", "提示"},
    {"browseNoRight3", "buttnPicview_Click", false, 1, onlyRights({0, 1, 2}), "你没有图像接收管理的权限，操作取消",
     "提示"},
    {"deleteNoRight3", "DeleteStudyImages", false, 1, onlyRights({0, 1, 2}), "你没有图像接收管理的权限，操作取消",
     "提示"},
};

class Refusal : public ReceivedImages, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, ShowsItsMessageAndChangesNothing) {
    const RefusalCase& c = GetParam();
    foundation::UserRights = c.rights;
    QString file;
    if (!c.emptyList) {
        mwtest::addStudy(fx, {.uid = 1});
        file = addImage(1, "P1", "1", "1.2.1.1.1");
    }
    open();
    grid().setRow(c.row);
    // A yes is waiting, so a delete that got past the refusal would really happen and show in the
    // file and row checks.
    fx.answerWith(dialogs::Answer::Yes);
    // The handlers are called directly, so the refusal is tested whatever the enabled state of the
    // menu items.
    if (QString(c.handler) == "buttnPicview_Click")
        w->buttnPicview_Click();
    else
        w->DeleteStudyImages();
    const auto m = fx.messages();
    ASSERT_EQ(1, m.size());
    EXPECT_EQ(QString::fromUtf8(c.text), m[0].text);
    EXPECT_EQ(QString::fromUtf8(c.title), m[0].title);
    EXPECT_TRUE(modal.empty());
    if (!c.emptyList) {
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_TRUE(studyRowsExist(1));
    }
}

INSTANTIATE_TEST_SUITE_P(, Refusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ReceivedImages, TheImageCommandsAreOpenOnTheReceivedList) {
    // No study is stored, so the commands are enabled even on an empty list; turning the user away
    // is left to the handlers.
    open();
    for (const char* item : {"浏览图像m", "删除图像m", "浏览图像", "删除图像"})
        EXPECT_TRUE(w->menuItem(QString::fromUtf8(item))->isEnabled()) << item;
    for (const char* button : {"buttnPicview", "ButtnPicDel"})
        EXPECT_TRUE(component::property(w->button(QString::fromUtf8(button)), "Enabled").toBool()) << button;
}

}  // namespace
