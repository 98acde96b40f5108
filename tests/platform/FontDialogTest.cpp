// Our font dialog: preset from the caller, a size it refuses, the colour through Qt's
// colour dialog, and cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QPushButton>

#include "dialogs/FontDialog.h"
#include "dialogs/MessageBox.h"

namespace {

using dialogs::FontChoice;

// Runs the font dialog without a user: a callback installed with setModalRunner receives each
// dialog, works its child widgets by object name and returns the result code for the modal run.
// chooseFont turns that code into an optional choice, which the tests compare with this preset.
// The runner stays installed between calls, so each test that sets one puts back nullptr before it
// checks the results.
const FontChoice kInitial{"Noto Serif CJK SC", 10.5, true, false, true, false, QColor(0x10, 0x20, 0x30)};

TEST(FontDialog, ShowsThePresetAndAnswersIt) {
    dialogs::FontDialog d(kInitial);
    EXPECT_EQ(QStringLiteral("10.5"), d.findChild<QComboBox*>("size")->currentText());
    EXPECT_TRUE(d.findChild<QCheckBox*>("bold")->isChecked());
    EXPECT_TRUE(d.findChild<QCheckBox*>("underline")->isChecked());
    ASSERT_TRUE(d.choice());
    EXPECT_EQ(kInitial, *d.choice());
}

struct SizeCase {
    const char* name;
    const char* size;
    bool taken;
};
class FontDialogSize : public ::testing::TestWithParam<SizeCase> {};
TEST_P(FontDialogSize, OnlyASizeFromOneTo400IsTaken) {
    std::optional<bool> okEnabled;
    dialogs::setModalRunner([&](QWidget* w) {
        w->findChild<QComboBox*>("size")->setEditText(QString::fromUtf8(GetParam().size));
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("确定")) okEnabled = b->isEnabled();
        // Accepted is returned even for a refused size, so an empty result comes from the size
        // check and not from a cancel.
        return int(QDialog::Accepted);
    });
    const auto chosen = dialogs::chooseFont(kInitial);
    dialogs::setModalRunner(nullptr);
    EXPECT_EQ(GetParam().taken, chosen.has_value());
    EXPECT_EQ(GetParam().taken, okEnabled.value_or(false));
}
const SizeCase kSizes[] = {{"half_point", "10.5", true}, {"largest", "400", true}, {"zero", "0", false},
                           {"too_large", "401", false},  {"word", "abc", false},    {"empty", "", false}};
// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(, FontDialogSize, ::testing::ValuesIn(kSizes),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FontDialog, ColourComesFromQtsColourDialogAndCancelKeepsIt) {
    QColor answer = Qt::red;
    dialogs::setModalRunner([&](QWidget* w) {
        // The click below opens the colour dialog inside the font dialog's run, so this callback
        // is entered a second time, nested.
        if (auto* c = qobject_cast<QColorDialog*>(w)) {
            EXPECT_EQ(kInitial.color, c->currentColor());
            if (!answer.isValid()) return int(QDialog::Rejected);
            c->setCurrentColor(answer);
            return int(QDialog::Accepted);
        }
        w->findChild<QPushButton*>("color")->click();
        return int(QDialog::Accepted);
    });
    const auto red = dialogs::chooseFont(kInitial);
    // The callback holds answer by reference: an invalid colour makes the next run reject the
    // colour dialog.
    answer = QColor();
    const auto kept = dialogs::chooseFont(kInitial);
    dialogs::setModalRunner([](QWidget*) { return int(QDialog::Rejected); });
    const auto cancelled = dialogs::chooseFont(kInitial);
    dialogs::setModalRunner(nullptr);
    ASSERT_TRUE(red && kept);
    EXPECT_EQ(QColor(Qt::red), red->color);
    EXPECT_EQ(kInitial.color, kept->color);
    EXPECT_FALSE(cancelled);
}

}  // namespace
