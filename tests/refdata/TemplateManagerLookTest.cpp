// The template manager's colours in each skin, read from its rendered pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "Chrome.h"
#include "FrmMBmanager.h"
#include "Mmain.h"
#include "ProgramFixture.h"

namespace {

using refdata::FrmMBmanager;

// The darkest pixel of a widget as drawn: the colour of its text.
QColor darkest(QWidget* w) {
    const QImage img = w->grab().toImage();
    QColor best(Qt::white);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < qGray(best.rgb())) best = img.pixelColor(x, y);
    return best;
}

struct SkinCase {
    const char* name;
    int skin;
};
const SkinCase kSkins[] = {{"metal", 1}, {"ocean", 2}, {"autumn", 3}};

class TemplateManagerLook : public ::testing::TestWithParam<SkinCase> {
protected:
    void SetUp() override {
        foundation::SetSkinColors(GetParam().skin);
        foundation::UserRights.fill(true);
        form.Form_Load();
        form.setTexts(QStringLiteral("冠脉造影"), QStringLiteral("前降支狭窄"), QStringLiteral("建议支架植入"));
        form.Combopart()->setEditText(QStringLiteral("左冠"));
        form.Comboassort()->setEditText(QStringLiteral("狭窄"));
        form.show();
        QApplication::processEvents();
    }
    testsupport::ProgramFixture fx;
    FrmMBmanager form{refdata::FormContext{}};
};

TEST_P(TemplateManagerLook, LockedFieldsShowTheirTextInDarkGrey) {
    const QColor darkGrey(0x40, 0x40, 0x40);
    for (QWidget* field : std::initializer_list<QWidget*>{form.Text1(), form.Text2(), form.Text3()}) {
        ASSERT_FALSE(field->isEnabled()) << field->objectName().toStdString();
        EXPECT_EQ(darkGrey.name(), darkest(field).name()) << field->objectName().toStdString();
    }
    form.ButtnNew_Click();
    form.Text2()->setPlainText(QStringLiteral("前降支狭窄"));
    ASSERT_TRUE(form.Text2()->isEnabled());
    EXPECT_EQ(QColor(Qt::black).name(), darkest(form.Text2()).name());
}

TEST_P(TemplateManagerLook, ToolbarSeparatorInTheFrameColour) {
    auto* line = form.findChild<QWidget*>(QStringLiteral("Linetool1"));
    ASSERT_TRUE(line);
    QWidget* pictool = line->parentWidget();
    EXPECT_EQ(QStringLiteral("Pictool"), pictool->objectName());
    const QImage img = pictool->grab().toImage();
    const QRect g = line->geometry();
    ASSERT_GT(g.height(), 20);
    const QColor frame = foundation::colorOf(foundation::SkinPalette[foundation::FrameColor]);
    for (int y = g.top(); y <= g.bottom(); ++y) EXPECT_EQ(frame.name(), img.pixelColor(g.left(), y).name()) << y;
    // Between the save and load buttons, clear of both.
    EXPECT_GT(g.left(), form.button(QStringLiteral("ButtnSave"))->geometry().right());
    EXPECT_LT(g.left(), form.button(QStringLiteral("ButtnLoad"))->geometry().left());
}

INSTANTIATE_TEST_SUITE_P(, TemplateManagerLook, ::testing::ValuesIn(kSkins),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
