// The message-box routine answers through the test hook and records what it showed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "dialogs/MessageBox.h"

namespace {

// Calls dialogs::messageBox in two ways: with an answerer installed, which works out the reply
// from the record it is handed, and without one, where a real QMessageBox opens and a key press
// closes it. The answerer and the list of shown messages outlive a single test, so the tests that
// install an answerer also take the records and end by setting it back to null. The parameterised
// test clears it before opening its box.
TEST(MessageBox, AnswererDecidesAndEmptyTitleBecomesProgramTitle) {
    QApplication::setApplicationName("Vastrel");
    dialogs::setAnswerer([](const dialogs::MessageRecord& r) {
        return r.buttons == dialogs::Buttons::YesNo ? dialogs::Answer::Yes : dialogs::Answer::Ok;
    });
    EXPECT_EQ(dialogs::Answer::Yes,
              dialogs::messageBox("报告未保存，是否保存？", dialogs::Icon::Question, dialogs::Buttons::YesNo, "提示"));
    EXPECT_EQ(dialogs::Answer::Ok, dialogs::messageBox("x", dialogs::Icon::Critical));
    const auto shown = dialogs::takeShownMessages();
    ASSERT_EQ(2, shown.size());
    EXPECT_EQ(QString("提示"), shown[0].title);
    EXPECT_EQ(QString("Vastrel"), shown[1].title);
    EXPECT_EQ(dialogs::Icon::Critical, shown[1].icon);
    dialogs::setAnswerer(nullptr);
}

// A real box (no answerer): Enter presses the default button the caller named.
struct DefaultCase {
    const char* name;
    dialogs::Buttons buttons;
    std::optional<dialogs::Answer> defaultButton;
    const char* defaultCaption;
    dialogs::Answer onEnter;
};

class MessageBoxDefault : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(MessageBoxDefault, EnterPressesTheNamedButton) {
    const DefaultCase& c = GetParam();
    // An answerer would reply in place of the box, and the queued lambda below would find no modal
    // widget.
    dialogs::setAnswerer(nullptr);
    QString caption;
    bool seen = false;
    // messageBox blocks until the box closes, so the key press has to be queued beforehand; the
    // timer fires once the box's own event loop runs. The captured locals are still alive then,
    // because this function has not returned.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failing ASSERT returns from the lambda only, so seen carries the result to the test
        // body.
        ASSERT_NE(nullptr, box);
        seen = true;
        // Without a default button caption stays empty, which is what the unnamed cases expect.
        if (QAbstractButton* b = box->defaultButton()) caption = b->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    const dialogs::Answer answer =
        dialogs::messageBox("你将删除本报告", dialogs::Icon::None, c.buttons, "提示", c.defaultButton);
    ASSERT_TRUE(seen);
    EXPECT_EQ(QString::fromUtf8(c.defaultCaption), caption);
    EXPECT_EQ(c.onEnter, answer);
}

const DefaultCase kDefaults[] = {
    {"yesNoDefaultNo", dialogs::Buttons::YesNo, dialogs::Answer::No, "否", dialogs::Answer::No},
    {"okCancelDefaultCancel", dialogs::Buttons::OkCancel, dialogs::Answer::Cancel, "取消", dialogs::Answer::Cancel},
    {"yesNoCancelDefaultNo", dialogs::Buttons::YesNoCancel, dialogs::Answer::No, "否", dialogs::Answer::No},
    // Unnamed, the box names none and Enter presses its first button.
    {"yesNoUnnamedIsYes", dialogs::Buttons::YesNo, std::nullopt, "", dialogs::Answer::Yes},
    {"okCancelUnnamedIsOk", dialogs::Buttons::OkCancel, std::nullopt, "", dialogs::Answer::Ok},
};
INSTANTIATE_TEST_SUITE_P(, MessageBoxDefault, ::testing::ValuesIn(kDefaults),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MessageBox, TheAnswererSeesTheDefaultButton) {
    dialogs::setAnswerer([](const dialogs::MessageRecord&) { return dialogs::Answer::No; });
    dialogs::messageBox("a", dialogs::Icon::None, dialogs::Buttons::YesNo, "提示", dialogs::Answer::No);
    dialogs::messageBox("b", dialogs::Icon::None, dialogs::Buttons::YesNo, "提示");
    // Records come back in call order: shown[0] is "a", shown[1] is "b".
    const auto shown = dialogs::takeShownMessages();
    ASSERT_EQ(2, shown.size());
    EXPECT_EQ(dialogs::Answer::No, shown[0].defaultButton);
    EXPECT_FALSE(shown[1].defaultButton.has_value());
    dialogs::setAnswerer(nullptr);
}

}  // namespace
