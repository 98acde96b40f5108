// The questions before data goes for good: deleting a study's images (with its finished
// report), deleting a report, clearing every report and restoring a backup say what goes,
// and Enter answers No.
#include <gtest/gtest.h>

#include <QAction>

#include "ImageWorklist.h"
#include "MainWindowFixtures.h"
#include "Maintenance.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "frmMain.h"
#include "grid/FlexGrid.h"

using mainwindow::frmMain;

namespace {

const QString kUser = QStringLiteral("李医生");

QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

qint64 count(const QString& sql) {
    const auto s = foundation::QueryRecords(sql);
    EXPECT_TRUE(s.ok()) << s.errorText().toStdString();
    return s.ok() ? s.data()->value(0, 0).toLongLong() : -1;
}

struct QuestionCase {
    const char* name;
    int listMode;
    const char* menuItem;
    bool finishedStudy;  // study 7 carries a report
    const char* dsa;     // of the report
    const char* patient;
    const char* text;
    dialogs::Buttons buttons;
    dialogs::Answer defaultButton;
    bool backupChosen = false;  // a backup without the report and the study is chosen to restore
};

void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

class DestructiveQuestion : public ::testing::TestWithParam<QuestionCase> {
protected:
    void SetUp() override { mwtest::startSession(kUser, GetParam().listMode); }
    void TearDown() override {
        delete w;
        mainwindow::setFileChooser(nullptr);
    }

    testsupport::ProgramFixture fx;
    QPointer<frmMain> w;
};

TEST_P(DestructiveQuestion, SaysWhatGoesAndDefaultsToNo) {
    const QuestionCase& c = GetParam();
    if (c.backupChosen) {
        const QString backup = fx.file("empty.BAK");
        mainwindow::setFileChooser([backup](const QString&, bool) { return backup; });
        ASSERT_TRUE(mainwindow::BackupDatabase());
    }
    fx.exec("insert into reports(obligate5,brname,rpdate,rpdr,obligate6) values(?,?,?,?,7)",
            {QString::fromUtf8(c.dsa), QString::fromUtf8(c.patient), today(), kUser});
    const QString id = QString::number(foundation::LastInsertId());
    mwtest::addStudy(fx, {.uid = 7, .accessDate = today(), .status = c.finishedStudy ? QVariant(id) : QVariant()});
    w = new frmMain;
    fx.messages();
    w->MSHFlexGrid1()->setRow(1);
    // Whatever the question, Enter gives its default: nothing goes.
    fx.answerAsEnter();
    QAction* item = w->menuItem(QString::fromUtf8(c.menuItem));
    ASSERT_NE(nullptr, item);
    item->trigger();

    const auto m = fx.messages();
    ASSERT_EQ(1, m.size());
    EXPECT_EQ(QString::fromUtf8(c.text), m[0].text);
    EXPECT_EQ(c.buttons, m[0].buttons);
    EXPECT_EQ(c.defaultButton, m[0].defaultButton);
    EXPECT_EQ(1, count("select count(*) from reports"));
    EXPECT_EQ(1, count("select count(*) from Study"));
}

const QuestionCase kQuestions[] = {
    {"imagesOfAStudyWithoutReport", 2, "删除图像m", false, "D1", "张三",
     "你将删除编号为7的DICOM图像,请确认是否删除?", dialogs::Buttons::YesNo, dialogs::Answer::No},
    {"imagesAndTheFinishedReport", 2, "删除图像m", true, "DSA202612170001", "张三",
     "你将删除编号为7的DICOM图像及其已完成的报告（DSA号 DSA202612170001，病人姓名 张三）,删除后将不能恢复,"
     "请确认是否删除?",
     dialogs::Buttons::YesNo, dialogs::Answer::No},
    {"imagesAndAReportWithoutName", 2, "删除图像", true, "D9", "",
     "你将删除编号为7的DICOM图像及其已完成的报告（DSA号 D9）,删除后将不能恢复,请确认是否删除?",
     dialogs::Buttons::YesNo, dialogs::Answer::No},
    {"report", 1, "删除报告m", false, "D1", "张三", "你将删除DSA号为 D1 的报告,删除后将不能恢复,请确认是否删除?",
     dialogs::Buttons::OkCancel, dialogs::Answer::Cancel},
    {"everyReport", 1, "清空数据", true, "D1", "张三",
     "执行此操作,将删除数据库中全部报告数据,数据将永远丢失,你确认清空数据库吗?", dialogs::Buttons::YesNo,
     dialogs::Answer::No},
    {"wholeDatabase", 1, "还原数据", true, "D1", "张三",
     "执行此操作,将用备份文件替换数据库中的全部数据,当前数据将永远丢失,你确认还原数据库吗?",
     dialogs::Buttons::YesNo, dialogs::Answer::No, true},
};
INSTANTIATE_TEST_SUITE_P(, DestructiveQuestion, ::testing::ValuesIn(kQuestions),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
