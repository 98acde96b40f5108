// The editor form offscreen: opened by its openers, fields and buttons mirroring the
// state, function keys, the closing prompt, focus after a failed check.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include "DataRecord.h"
#include "EditorFixture.h"
#include "ReportOpeners.h"
#include "component/ComponentHost.h"

using editor::Button;
using editor::DataRecord;
using editor::Field;
using editortest::EditorEnv;

namespace {

// Runs body on the editor an opener shows, instead of blocking.
class FormEnv : public EditorEnv {
public:
    explicit FormEnv(std::function<void(DataRecord&)> body) {
        dialogs::setModalRunner([this, body](QWidget* w) {
            auto* form = qobject_cast<DataRecord*>(w);
            EXPECT_NE(nullptr, form);
            if (form) {
                ++shown;
                form->show();
                body(*form);
            }
            return 0;
        });
    }
    ~FormEnv() { dialogs::setModalRunner(nullptr); }
    int shown = 0;
};

void type(DataRecord& f, Field field, const QString& text) { f.setFieldText(field, text); }

void typeValid(DataRecord& f) {
    editor::ReportRecord r;
    editortest::fillValid(r);
    for (Field field : {Field::Text1, Field::Text2, Field::Text4, Field::Combopart, Field::Text14, Field::Text15,
                        Field::Text16})
        type(f, field, r[field]);
}

bool buttonEnabled(DataRecord& f, Button b) {
    return component::property(f.button(b), QStringLiteral("Enabled")).toBool();
}

TEST(DataRecordForm, NewShowsTheDefaultsAndF5SavesIt) {
    FormEnv env([](DataRecord& f) {
        EXPECT_EQ(QStringLiteral("DataRecord"), f.objectName());
        EXPECT_EQ(QStringLiteral("报告信息"), f.windowTitle());
        EXPECT_EQ(editor::todayText(), f.fieldText(Field::Text9));
        EXPECT_EQ(QStringLiteral("1"), f.fieldText(Field::Text10));
        EXPECT_EQ(QStringLiteral("男"), f.fieldText(Field::Text3));
        EXPECT_EQ(QStringLiteral("岁"), f.fieldText(Field::ComboAge));
        EXPECT_EQ(editortest::kUser, f.fieldText(Field::Text12));
        EXPECT_TRUE(f.fieldText(Field::Text1).isEmpty());
        EXPECT_FALSE(f.fieldWidget(Field::Text12)->isEnabled());
        EXPECT_TRUE(f.fieldWidget(Field::Text1)->isEnabled());
        EXPECT_TRUE(f.fieldWidget(Field::Combozy)->isEnabled());
        EXPECT_FALSE(buttonEnabled(f, Button::ButtnNew));
        EXPECT_TRUE(buttonEnabled(f, Button::ButtnSave));

        typeValid(f);
        QTest::keyClick(f.fieldWidget(Field::Text1), Qt::Key_F5);
        EXPECT_EQ(1, editortest::reportCount());
        EXPECT_EQ(QString::number(foundation::LastInsertId()), f.UpdateIdout());
        EXPECT_FALSE(f.fieldWidget(Field::Text1)->isEnabled());
        EXPECT_FALSE(buttonEnabled(f, Button::ButtnSave));
        EXPECT_TRUE(buttonEnabled(f, Button::ButtnEnable));

        QTest::keyClick(f.fieldWidget(Field::Text1), Qt::Key_F5);  // read-only: nothing
        EXPECT_EQ(1, editortest::reportCount());
        EXPECT_TRUE(f.close());
    });
    editor::NewReport();
    EXPECT_EQ(1, env.shown);
    EXPECT_TRUE(env.fx.messages().isEmpty());
    EXPECT_EQ(nullptr, DataRecord::current());
}

TEST(DataRecordForm, ClosingUnsavedAsksAndNoClosesWithoutSaving) {
    FormEnv env([](DataRecord& f) {
        typeValid(f);
        EXPECT_TRUE(f.close());
    });
    env.fx.answerWith(dialogs::Answer::No);
    editor::NewReport();
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("报告未保存，是否保存？"), shown[0].text);
    EXPECT_EQ(QStringLiteral("提示"), shown[0].title);
    EXPECT_EQ(dialogs::Icon::Information, shown[0].icon);
    EXPECT_EQ(0, editortest::reportCount());
}

TEST(DataRecordForm, ClosingWithYesSavesAndStaysOpen) {
    FormEnv env([&](DataRecord& f) {
        typeValid(f);
        type(f, Field::Text4, QStringLiteral("abc"));
        EXPECT_FALSE(f.close());  // Yes: the check fails, the editor stays
        EXPECT_EQ(f.fieldWidget(Field::Text4), f.focusWidget());
        EXPECT_EQ(QStringLiteral("abc"), static_cast<QLineEdit*>(f.fieldWidget(Field::Text4))->selectedText());
        type(f, Field::Text4, QStringLiteral("45"));
        EXPECT_FALSE(f.close());  // Yes: saved, still open
        EXPECT_EQ(1, editortest::reportCount());
        EXPECT_TRUE(f.close());   // Save is off now: no question
    });
    env.fx.answerWith(dialogs::Answer::Yes);
    editor::NewReport();
    QStringList texts;
    for (const auto& m : env.fx.messages()) texts << m.text;
    EXPECT_EQ((QStringList{"报告未保存，是否保存？", "年龄应该为数字", "报告未保存，是否保存？"}), texts);
}

TEST(DataRecordForm, AFailedCheckInThePictureViewSwitchesToTheInformationView) {
    FormEnv env([](DataRecord& f) {
        typeValid(f);
        type(f, Field::Text16, QString());
        QWidget* info = f.findChild<QWidget*>(QStringLiteral("Picdata2"));
        QWidget* pictures = f.findChild<QWidget*>(QStringLiteral("Picpic"));
        ASSERT_TRUE(info && pictures);
        EXPECT_TRUE(pictures->isVisible());
        EXPECT_FALSE(info->isVisible());
        f.ButtnSave_Click();
        EXPECT_TRUE(info->isVisible());
        EXPECT_FALSE(pictures->isVisible());
        EXPECT_EQ(f.fieldWidget(Field::Text16), f.focusWidget());
        f.session().setEnabled(Button::ButtnSave, false);
        f.close();
    });
    const qint64 uid = editortest::addStudy(env.fx);
    editor::NewReportFromStudy(uid);
    EXPECT_EQ(1, env.shown);
}

TEST(DataRecordForm, FromAStudyPrefillsAndShowsTheStudyRoot) {
    FormEnv env([](DataRecord& f) {
        EXPECT_EQ(QStringLiteral("P77"), f.fieldText(Field::Text1));
        EXPECT_EQ(QStringLiteral("45"), f.fieldText(Field::Text4));
        auto* tree = f.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        ASSERT_NE(nullptr, tree);
        ASSERT_EQ(1, tree->topLevelItemCount());
        EXPECT_TRUE(tree->topLevelItem(0)->data(0, Qt::UserRole).toString().startsWith("top"));
        f.session().setEnabled(Button::ButtnSave, false);
        f.close();
    });
    editor::NewReportFromStudy(editortest::addStudy(env.fx));
    EXPECT_EQ(1, env.shown);
}

TEST(DataRecordForm, ModifyOfAnotherUsersReportIsRefused) {
    FormEnv env([](DataRecord& f) {
        EXPECT_FALSE(f.fieldWidget(Field::Text1)->isEnabled());
        f.ButtnEnable_Click();
        EXPECT_FALSE(f.fieldWidget(Field::Text1)->isEnabled());
        f.close();
    });
    env.fx.exec(QStringLiteral("insert into reports (obligate5, rpdr) values ('D5', '王医生')"));
    foundation::UserRights[2] = false;
    editor::LoadReportIntoEditor(QString::number(foundation::LastInsertId()), editor::OpenProfile::View);
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("你没有修改其他人所建报告的权限，操作取消"), shown[0].text);
}

TEST(DataRecordForm, ModifyOpenerRefusesWithoutShowingTheEditor) {
    FormEnv env([](DataRecord&) {});
    env.fx.exec(QStringLiteral("insert into reports (obligate5, rpdr) values ('D5', '王医生')"));
    foundation::UserRights[2] = false;
    editor::LoadReportIntoEditor(QString::number(foundation::LastInsertId()), editor::OpenProfile::Modify);
    EXPECT_EQ(0, env.shown);
    EXPECT_EQ(1, env.fx.messages().size());
}

TEST(DataRecordForm, LabelsTakeTheReportItemNames) {
    FormEnv env([](DataRecord& f) {
        auto* label = f.findChild<QLabel*>(QStringLiteral("Label32"));
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(QStringLiteral("床位"), label->text());
        EXPECT_EQ(QStringLiteral("DSA号"), f.findChild<QLabel*>(QStringLiteral("Label1"))->text());
        f.session().setEnabled(Button::ButtnSave, false);
        f.close();
    });
    env.fx.exec(QStringLiteral("update bgxm set xmmc='床位' where xmid='08'"));
    editor::NewReport();
}

TEST(DataRecordForm, OpenedReportShowsItsPictures) {
    FormEnv env([](DataRecord& f) {
        const auto boxes = f.findChildren<QLabel*>(QStringLiteral("Picload"));
        ASSERT_EQ(4, boxes.size());
        int withPicture = 0;
        for (QLabel* b : boxes)
            if (!b->pixmap().isNull()) ++withPicture;
        EXPECT_EQ(1, withPicture);
        f.close();
    });
    const QByteArray jpeg = editortest::writeJpeg(0, Qt::red);
    env.fx.exec(QStringLiteral("insert into reports (obligate5, rpdr, picsource2, picture2) values ('D5', ?, '\\a|1', ?)"),
                {editortest::kUser, jpeg});
    editor::LoadReportIntoEditor(QString::number(foundation::LastInsertId()), editor::OpenProfile::View);
    EXPECT_EQ((std::array<bool, 4>{false, true, false, false}), editor::PictureSlotFlags);
}

TEST(DataRecordForm, ButtonClicksReachTheCommands) {
    FormEnv env([](DataRecord& f) {
        QWidget* back = f.button(Button::ButtnBack);
        if (back->metaObject()->indexOfSignal("Click()") < 0) GTEST_SKIP() << "Brissel control not registered";
        QWidget* newButton = f.button(Button::ButtnNew);
        ASSERT_TRUE(QMetaObject::invokeMethod(newButton, "Click"));
        EXPECT_TRUE(f.fieldWidget(Field::Text1)->isEnabled());
        f.session().setEnabled(Button::ButtnSave, false);
        ASSERT_TRUE(QMetaObject::invokeMethod(back, "Click"));
        EXPECT_FALSE(f.isVisible());
    });
    env.fx.exec(QStringLiteral("insert into reports (obligate5, rpdr) values ('D5', ?)"), {editortest::kUser});
    editor::LoadReportIntoEditor(QString::number(foundation::LastInsertId()), editor::OpenProfile::View);
    EXPECT_EQ(1, env.shown);
}

}  // namespace
