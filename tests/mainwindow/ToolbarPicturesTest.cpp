// The toolbar pictures of every form offscreen: each command shows its one picture, 32 pixels,
// drawn above the caption (beside it on the print settings' low buttons).
#include <gtest/gtest.h>

#include <memory>

#include <QPixmap>

#include "CommandPictures.h"
#include "DataRecord.h"
#include "DictionaryForm.h"
#include "Frmbgxm.h"
#include "Frmprintset.h"
#include "Frmreport.h"
#include "MainWindowFixtures.h"
#include "component/ComponentHost.h"
#include "frmMain.h"

namespace {

struct Case {
    const char* name;
    const char* form;
    const char* button;
    const char* command;
    bool stacked;  // picture above the caption; otherwise left of it
};

const Case kCases[] = {
    {.name = "MainNew", .form = "frmMain", .button = "ButtnNew", .command = "new", .stacked = true},
    {.name = "MainModify", .form = "frmMain", .button = "buttnfix", .command = "modify", .stacked = true},
    {.name = "MainDelete", .form = "frmMain", .button = "ButtnDel", .command = "delete", .stacked = true},
    {.name = "MainPrint", .form = "frmMain", .button = "ButtnPrint", .command = "print", .stacked = true},
    {.name = "PreviewPrintSettings", .form = "Frmreport", .button = "CmdPrintSet", .command = "printSettings",
     .stacked = true},
    {.name = "PreviewPrint", .form = "Frmreport", .button = "CmdPrint", .command = "print", .stacked = true},
    {.name = "PreviewQuit", .form = "Frmreport", .button = "ButtnQuit", .command = "quit", .stacked = true},
    {.name = "PrintSettingsSave", .form = "Frmprintset", .button = "ButtnSave", .command = "save", .stacked = false},
    {.name = "PrintSettingsQuit", .form = "Frmprintset", .button = "ButtnQuit", .command = "quit", .stacked = false},
    {.name = "ItemNamesModify", .form = "Frmbgxm", .button = "ButtnUpdate", .command = "modify", .stacked = true},
    {.name = "ItemNamesSave", .form = "Frmbgxm", .button = "ButtnSave", .command = "save", .stacked = true},
    {.name = "ItemNamesQuit", .form = "Frmbgxm", .button = "ButtnQuit", .command = "quit", .stacked = true},
    {.name = "DictionaryNew", .form = "FrmJCsection", .button = "ButtnNew", .command = "new", .stacked = true},
    {.name = "DictionaryModify", .form = "FrmJCsection", .button = "ButtnUpdate", .command = "modify", .stacked = true},
    {.name = "DictionaryDelete", .form = "FrmJCsection", .button = "ButtnDel", .command = "delete", .stacked = true},
    {.name = "DictionarySave", .form = "FrmJCsection", .button = "ButtnSave", .command = "save", .stacked = true},
    {.name = "DictionaryQuit", .form = "FrmJCsection", .button = "ButtnQuit", .command = "quit", .stacked = true},
    {.name = "UsersSave", .form = "FrmJCdoctor", .button = "ButtnSave", .command = "save", .stacked = true},
    {.name = "EditorNew", .form = "DataRecord", .button = "ButtnNew", .command = "new", .stacked = true},
    {.name = "EditorModify", .form = "DataRecord", .button = "ButtnEnable", .command = "modify", .stacked = true},
    {.name = "EditorDelete", .form = "DataRecord", .button = "ButtnDel", .command = "delete", .stacked = true},
    {.name = "EditorCopy", .form = "DataRecord", .button = "ButtnCopy", .command = "copy", .stacked = true},
    {.name = "EditorPrint", .form = "DataRecord", .button = "ButtnPrint", .command = "print", .stacked = true},
    {.name = "EditorClear", .form = "DataRecord", .button = "ButtnClear", .command = "clear", .stacked = true},
    {.name = "EditorSave", .form = "DataRecord", .button = "ButtnSave", .command = "save", .stacked = true},
    {.name = "EditorLoadTemplate", .form = "DataRecord", .button = "Buttnmbzr", .command = "loadTemplate",
     .stacked = true},
    {.name = "EditorSaveTemplate", .form = "DataRecord", .button = "ButtnSwmb", .command = "saveTemplate",
     .stacked = true},
    {.name = "EditorClose", .form = "DataRecord", .button = "ButtnBack", .command = "quit", .stacked = true},
};

std::unique_ptr<QWidget> openForm(const QString& name) {
    if (name == QLatin1String("frmMain")) return std::make_unique<mainwindow::frmMain>();
    if (name == QLatin1String("Frmreport")) return std::make_unique<printing::Frmreport>();
    if (name == QLatin1String("Frmprintset")) return std::make_unique<printing::Frmprintset>();
    if (name == QLatin1String("Frmbgxm")) {
        auto f = std::make_unique<printing::Frmbgxm>();
        f->Form_Load();
        return f;
    }
    if (name == QLatin1String("DataRecord")) return std::make_unique<editor::DataRecord>();
    return refdata::makeDictionaryForm(name, {});
}

// The bounding box of the pixels that differ from their row's ground, away from the rounded edges:
// the button's parts are filled row by row, so only the picture and the caption break a row.
QRect drawnBox(const QImage& img, const QRect& part) {
    QRect box;
    for (int y = part.top() + 3; y <= part.bottom() - 3; ++y) {
        const QRgb ground = img.pixel(part.left() + 3, y);
        for (int x = part.left() + 3; x <= part.right() - 3; ++x)
            if (img.pixel(x, y) != ground) box |= QRect(x, y, 1, 1);
    }
    return box;
}

class ToolbarPicture : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { mwtest::startSession(QStringLiteral("管理员"), 1); }
    testsupport::ProgramFixture fx;
};

TEST_P(ToolbarPicture, IsTheCommandsPictureAtThirtyTwoPixels) {
    const Case& c = GetParam();
    const std::unique_ptr<QWidget> form = openForm(QString::fromLatin1(c.form));
    QWidget* button = form->findChild<QWidget*>(QString::fromLatin1(c.button));
    ASSERT_NE(nullptr, button);
    const QImage shown = component::property(button, "Image").value<QPixmap>().toImage();
    const QImage want = foundation::commandPicture(QString::fromLatin1(c.command), 32);
    ASSERT_FALSE(want.isNull());
    EXPECT_EQ(want.convertToFormat(QImage::Format_ARGB32), shown.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(32, component::property(button, "ImageSize").toInt());

    // Drawn where the layout puts the picture part: the picture there, the caption in the other part.
    const QImage face = button->grab().toImage();
    const int w = face.width(), h = face.height();
    const int split = c.stacked ? qRound(h * component::property(button, "Persent").toInt() / 100.0)
                                : qRound(w * component::property(button, "Persent").toInt() / 100.0);
    EXPECT_EQ(c.stacked ? 1 : 0, component::property(button, "Style").toInt());
    const QRect picturePart = c.stacked ? QRect(0, 0, w, split) : QRect(0, 0, split, h);
    const QRect captionPart = c.stacked ? QRect(0, split, w, h - split) : QRect(split, 0, w - split, h);
    const QRect picture = drawnBox(face, picturePart);
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_GE(picture.height(), 24) << picture.height();
    // The whole picture fits its part: 32 pixels centred, nothing cut.
    EXPECT_GE(picturePart.width(), 32);
    EXPECT_GE(picturePart.height(), 32);
    const QRect slot(picturePart.center().x() - 16, picturePart.center().y() - 16, 34, 34);
    EXPECT_TRUE(slot.contains(picture)) << picture.x() << "," << picture.y() << " " << picture.width() << "x"
                                        << picture.height();
    EXPECT_FALSE(drawnBox(face, captionPart).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, ToolbarPicture, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
