// The message-box routine answers through the test hook and records what it showed.
#include <gtest/gtest.h>

#include <QApplication>

#include "dialogs/MessageBox.h"

namespace {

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

}  // namespace
