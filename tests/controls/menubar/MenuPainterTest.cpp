// Item drawing, selection fills and borders, the bar strip and popup frames, drawn into images.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QIcon>
#include <QPixmap>

#include "MenuPainter.h"

namespace {

using namespace corvella;

// Draws menu items, the bar strip and popup frames into images and compares single pixels or
// counts of them with the expected colours. settings() and palette() give the painter known
// colours, drawItem() turns an ItemCase into an image, and the case's probes say which pixel must
// have which colour. Where glyph shapes depend on the font, countColour() counts matching pixels
// in a rectangle instead. Colours are integers with red in the low byte, as px() returns them.
constexpr int kLeft = 0x0000C0, kRight = 0xE0E0E0, kLeftSel = 0x00C000, kRightSel = 0xC0C000;
constexpr int kBorder = 0x800000, kFore = 0x000000, kForeSel = 0x0000FF, kJb = 0xFFFFFF;
constexpr int kShadow = 0x404040, kBarA = 0xF0F0F0, kBarB = 0x909090, kLine = 0x00FFFF;
constexpr int kFrameA = 0x202020, kFrameB = 0xFAFAFA;
// Light and dark come from palette() and show up in raised, sunken and etched edges. The gray is
// set neither there nor in settings(), so the painter itself has to supply it for disabled text.
constexpr int kLight = 0xFFFFFF, kDark = 0x707070, kGray = 0x808080;
constexpr int kImage = 0x00FF00, kSelIcon = 0xFF00FF;

int px(const QImage& img, int x, int y) {
    const QRgb c = img.pixel(x, y);
    return qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16);
}

QPalette palette() {
    QPalette pal;
    pal.setColor(QPalette::Active, QPalette::Light, QColor(0xFF, 0xFF, 0xFF));
    pal.setColor(QPalette::Active, QPalette::Dark, QColor(0x70, 0x70, 0x70));
    return pal;
}

// Border and fill styles are left at their defaults, which the cases rely on: a selected item
// without a tweak gets the flat frame and a solid fill.
MenuSettings settings() {
    MenuSettings s;
    s.ColorLeft = kLeft;
    s.ColorRight = kRight;
    s.ColorLeftSel = kLeftSel;
    s.ColorRightSel = kRightSel;
    s.BorderColor = kBorder;
    s.ColorFore = kFore;
    s.ColorForeSel = kForeSel;
    s.Colorjb = kJb;
    s.ColorShadow = kShadow;
    s.MenuBarcolA = kBarA;
    s.MenuBarcolB = kBarB;
    s.MenuLineCol = kLine;
    s.MenuBorderColA = kFrameA;
    s.MenuBorderColB = kFrameB;
    return s;
}

QPixmap solid(int colour, int size = 16) {
    QPixmap p(size, size);
    p.fill(QColor(colour & 255, (colour >> 8) & 255, (colour >> 16) & 255));
    return p;
}

MenuImageList images() {
    // A single image, so index 0 is the only valid one for a case.
    return MenuImageList::fromVariant(QVariantList{QVariantMap{{"Tag", "Open"}, {"Image", solid(kImage)}}});
}

struct Probe {
    int x, y, want;
};

// One item to draw and the pixels to check afterwards. Fields left out at the end of a row keep
// their defaults, which is why text stands last: just the separator row needs to name it.
struct ItemCase {
    const char* name;
    bool bar;
    ItemState st;
    int image;  // -1 none
    // Runs in the test body, on top of settings(). It is a function and not a ready value because
    // a QPixmap for SelIcon needs a running application, which does not exist yet while the static
    // table is built.
    std::function<void(MenuSettings&)> tweak;
    std::vector<Probe> probes;
    const char* text = "Item";
};

// The item is drawn at (0, 0, 120, 24) on an image that starts out black.
QImage drawItem(const ItemCase& c) {
    MenuSettings s = settings();
    if (c.tweak) c.tweak(s);
    const MenuImageList list = images();
    QFont font;
    // Without smoothing a glyph pixel has exactly the text colour; blended edge pixels would
    // escape the colour counts.
    font.setStyleStrategy(QFont::NoAntialias);
    const MenuPainter painter(s, palette(), font, &list);
    // Larger than the item, so that a probe such as (120, 0) can show that nothing is drawn past
    // its right edge.
    QImage img(130, 30, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    CItemData d;
    d.bMainMenu = c.bar;
    d.iButton = c.image;
    d.sMenuText = QString::fromLatin1(c.text);
    // A text of "-" stands for a separator: the flag is what the painter gets, and the text is
    // cleared.
    if (QLatin1String(c.text) == QLatin1String("-")) {
        d.fType |= MFT_SEPARATOR;
        d.sMenuText.clear();
    }
    painter.DrawItem(p, QRect(0, 0, 120, 24), d, c.st);
    return img;
}

class DrawItem : public ::testing::TestWithParam<ItemCase> {};
TEST_P(DrawItem, Pixels) {
    const QImage img = drawItem(GetParam());
    for (const Probe& pr : GetParam().probes)
        EXPECT_EQ(pr.want, px(img, pr.x, pr.y)) << "at " << pr.x << "," << pr.y;
}

// In a popup this is the highlighted item; on the bar it is the opened one, which is drawn sunken.
ItemState sel() { ItemState s; s.sel = true; return s; }
// Used for bar items under the pointer, which get the selected fill and frame.
ItemState hot() { ItemState s; s.hot = true; return s; }
// Gray wins over sel and hot: the combined cases below expect the plain background.
ItemState gray() { ItemState s; s.gray = true; return s; }
ItemState chk() { ItemState s; s.chk = true; return s; }

// Positions follow from a 24-pixel item and a 16-pixel image, which covers 4 to 19. Raised, it
// covers 3 to 18 and its shadow 6 to 21, so (19, 6) is shadow but (19, 5) still background.
// Gradients use step / size: column 60 of 120 gives 240 / 2 = 0x78 and column 119 gives 238 =
// 0xEE, while row 23 of 24 gives 230 = 0xE6. The end colour itself is not reached.
const ItemCase kItems[] = {
    {"plainColumns", false, {}, -1, {}, {{0, 0, kLeft}, {23, 23, kLeft}, {24, 0, kRight}, {119, 23, kRight}, {120, 0, 0}}},
    {"plainImage", false, {}, 0, {}, {{4, 4, kImage}, {19, 19, kImage}, {3, 3, kLeft}, {20, 20, kLeft}}},
    {"selectedFlatFrame", false, sel(), -1, {},
     {{0, 0, kBorder}, {119, 23, kBorder}, {1, 1, kRightSel}, {110, 22, kRightSel}, {60, 0, kBorder}}},
    {"selectedNoBorder", false, sel(), -1, [](MenuSettings& s) { s.BorderSytleSel = 0; }, {{0, 0, kRightSel}, {119, 23, kRightSel}}},
    {"selectedRaised", false, sel(), -1, [](MenuSettings& s) { s.BorderSytleSel = 2; },
     {{0, 0, kLight}, {0, 22, kLight}, {0, 23, kDark}, {119, 23, kDark}, {119, 5, kDark}, {1, 1, kRightSel}}},
    {"selectedSunken", false, sel(), -1, [](MenuSettings& s) { s.BorderSytleSel = 3; },
     {{0, 0, kDark}, {119, 23, kLight}, {1, 1, kRightSel}}},
    {"selectedImageRaisedWithShadow", false, sel(), 0, {},
     // image one pixel up and left, its shadow at the icon position moved by (+1, +1) and one more
     {{3, 3, kImage}, {18, 18, kImage}, {21, 21, kShadow}, {19, 6, kShadow}, {19, 5, kRightSel}, {1, 1, kRightSel}}},
    {"cellRaisedBesideFrame", false, sel(), 0, [](MenuSettings& s) { s.BorderSytleSel = 4; },
     {{0, 0, kLight}, {23, 23, kDark}, {1, 12, kLeftSel}, {25, 0, kBorder}, {25, 12, kBorder}, {26, 1, kRightSel}}},
    {"cellSunkenBesideFrame", false, sel(), 0, [](MenuSettings& s) { s.BorderSytleSel = 5; },
     {{0, 0, kDark}, {23, 23, kLight}, {25, 0, kBorder}}},
    {"fillLeftToRight", false, sel(), -1, [](MenuSettings& s) { s.ColSytleSel = 1; s.BorderSytleSel = 0; s.ColorRightSel = 0; s.Colorjb = 0x0000F0; },
     {{0, 5, 0}, {60, 5, 0x000078}, {119, 5, 0x0000EE}}},
    {"fillTopToBottom", false, sel(), -1, [](MenuSettings& s) { s.ColSytleSel = 2; s.BorderSytleSel = 0; s.ColorRightSel = 0; s.Colorjb = 0x0000F0; },
     {{100, 0, 0}, {100, 12, 0x000078}, {100, 23, 0x0000E6}}},
    {"fillToMiddleRows", false, sel(), -1, [](MenuSettings& s) { s.ColSytleSel = 3; s.BorderSytleSel = 0; },
     {{100, 0, kRightSel}, {100, 23, kRightSel}, {100, 10, kJb}, {100, 13, kJb}, {100, 12, kJb}}},
    {"fillToMiddleColumns", false, sel(), -1, [](MenuSettings& s) { s.ColSytleSel = 4; s.BorderSytleSel = 0; },
     {{0, 22, kRightSel}, {119, 22, kRightSel}, {60, 22, kJb}}},
    {"fillNone", false, sel(), -1, [](MenuSettings& s) { s.ColSytleSel = 9; s.BorderSytleSel = 0; }, {{100, 22, 0}}},
    {"separatorEtched", false, {}, -1, {}, {{25, 12, kDark}, {25, 13, kLight}, {119, 12, kDark}, {24, 12, kRight}, {25, 11, kRight}}, "-"},
    {"disabledImageEmbossed", false, gray(), 0, {}, {{4, 4, kDark}, {20, 20, kLight}, {20, 4, kLeft}}},
    {"disabledHighlightedKeepsPlainLook", false, [] { ItemState s = gray(); s.sel = true; return s; }(), -1, {},
     {{0, 0, kLeft}, {24, 0, kRight}, {119, 23, kRight}}},
    {"checkedSelIconPicture", false, chk(), -1, [](MenuSettings& s) { s.SelIcon = solid(kSelIcon); },
     {{4, 4, kSelIcon}, {19, 19, kSelIcon}, {20, 20, kLeft}}},
    {"checkedImageOnSelectedCell", false, chk(), 0, {}, {{1, 1, kLeftSel}, {4, 4, kImage}}},
    {"selectedCheckedSelIconRaised", false, [] { ItemState s = chk(); s.sel = true; return s; }(), -1,
     [](MenuSettings& s) { s.SelIcon = solid(kSelIcon); }, {{3, 3, kSelIcon}, {20, 20, kShadow}}},
    {"barPlain", true, {}, -1, {}, {{0, 0, kBarA}, {119, 23, kBarA}}},
    {"barHotFromSecondRow", true, hot(), -1, {}, {{5, 0, kBarA}, {5, 1, kBorder}, {5, 2, kRightSel}, {119, 23, kBorder}}},
    {"barOpenedSunken", true, sel(), -1, {}, {{5, 0, kBarA}, {5, 1, kDark}, {0, 12, kDark}, {5, 23, kLight}, {119, 12, kLight}, {5, 2, kBarB}}},
    {"barGradient", true, {}, -1, [](MenuSettings& s) { s.MenuBarJB = true; s.MenuBarcolA = 0; s.MenuBarcolB = 0x0000F0; },
     {{5, 0, 0}, {5, 12, 0x000078}, {5, 23, 0x0000E6}}},
    {"barDisabledHotNotHighlighted", true, [] { ItemState s = gray(); s.hot = true; return s; }(), -1, {}, {{5, 1, kBarA}}},
    {"systemColoursResolved", false, {}, -1, [](MenuSettings& s) { s.ColorLeft = int(0x80000014); s.ColorRight = int(0x80000010); },
     {{0, 0, kLight}, {24, 0, kDark}}},
};
INSTANTIATE_TEST_SUITE_P(, DrawItem, ::testing::ValuesIn(kItems),
                         [](const auto& i) { return std::string(i.param.name); });

int countColour(const QImage& img, const QRect& r, int colour) {
    int n = 0;
    // QRect's bottom() and right() are the last pixels inside it, so both loops include them. The
    // rectangle must lie within the image, since pixel() is not defined outside.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += px(img, x, y) == colour;
    return n;
}

TEST(MenuPainter, CheckedItemWithoutPictureGetsATick) {
    ItemCase c{"tick", false, chk(), -1, {}, {}};
    const QImage img = drawItem(c);
    // The threshold only asks for a visible mark, as its exact shape is not fixed.
    EXPECT_GT(countColour(img, QRect(4, 4, 16, 16), kFore), 10);
    ItemCase plain{"plain", false, {}, -1, {}, {}};
    // The counterpart without a check: the text colour is black like the cleared image, so 0 also
    // proves that the icon cell was filled.
    EXPECT_EQ(0, countColour(drawItem(plain), QRect(4, 4, 16, 16), kFore));
}

TEST(MenuPainter, TextColours) {
    // Begins where the text does, 24 + 4 = 28, and stops before the right end, leaving out the
    // icon column.
    const QRect text(28, 1, 80, 23);
    ItemCase plain{"plain", false, {}, -1, {}, {}, "WWWW"};
    EXPECT_GT(countColour(drawItem(plain), text, kFore), 10);
    ItemCase selected{"sel", false, sel(), -1, {}, {}, "WWWW"};
    EXPECT_GT(countColour(drawItem(selected), text, kForeSel), 10);
    EXPECT_EQ(0, countColour(drawItem(selected), text, kFore));
    // Disabled: highlight copy one pixel down and right, gray on top.
    ItemCase disabled{"gray", false, gray(), -1, {}, {}, "WWWW"};
    const QImage g = drawItem(disabled);
    EXPECT_GT(countColour(g, text, kGray), 10);
    // A low threshold, because the gray text covers much of the light copy and leaves only a rim
    // of it showing.
    EXPECT_GT(countColour(g, text, kLight), 3);
    EXPECT_EQ(0, countColour(g, text, kFore));
    // The bar's opened item keeps the plain text colour; a hot one takes the selected colour.
    ItemCase opened{"opened", true, sel(), -1, {}, {}, "WWWW"};
    // Starts at row 2, below the highlight's edge in row 1, and ends with the item's last row 23.
    // Rows further down are still black and would be counted as text.
    EXPECT_GT(countColour(drawItem(opened), QRect(0, 2, 120, 22), kFore), 10);
    ItemCase hotBar{"hot", true, hot(), -1, {}, {}, "WWWW"};
    EXPECT_GT(countColour(drawItem(hotBar), QRect(0, 2, 120, 22), kForeSel), 10);
}

TEST(MenuPainter, ShortcutRightAlignedAndAccessKeyUnderlined) {
    ItemCase c{"shortcut", false, {}, -1, {}, {}, "&Open\tCtrl+O"};
    const QImage img = drawItem(c);
    // Text rectangle ends at r - 8 = 112: the shortcut reaches close to it, nothing beyond.
    EXPECT_GT(countColour(img, QRect(95, 1, 17, 23), kFore), 3);
    // Columns 112 to 119 stay empty here because the item has no sub-menu; that is the space the
    // arrow uses.
    EXPECT_EQ(0, countColour(img, QRect(112, 0, 8, 24), kFore));
    // The access key shows as an underline, not as "&".
    ItemCase plain{"plain", false, {}, -1, {}, {}, "Open"};
    const QImage noKey = drawItem(plain);
    EXPECT_GT(countColour(img, QRect(28, 1, 60, 23), kFore), countColour(noKey, QRect(28, 1, 60, 23), kFore));
}

TEST(MenuPainter, SubMenuArrow) {
    ItemState st;
    st.subMenu = true;
    ItemCase c{"arrow", false, st, -1, {}, {}};
    // The arrow lies in the last 8 columns, to the right of the text rectangle.
    EXPECT_GT(countColour(drawItem(c), QRect(112, 0, 8, 24), kFore), 5);
}

TEST(MenuPainter, MenuBarStripAndLine) {
    // 24 rows of bar and one more for the line, which takes the bottom row 24.
    QImage img(200, 25, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    MenuPainter(settings(), palette(), QFont()).PaintMenuBar(p, img.rect());
    EXPECT_EQ(kBarA, px(img, 0, 0));
    EXPECT_EQ(kBarA, px(img, 199, 23));
    EXPECT_EQ(kLine, px(img, 0, 24));
    EXPECT_EQ(kLine, px(img, 199, 24));
}

TEST(MenuPainter, MenuBarStripGradient) {
    MenuSettings s = settings();
    s.MenuBarJB = true;
    s.MenuBarcolA = 0;
    s.MenuBarcolB = 0x0000F0;
    QImage img(200, 25, QImage::Format_RGB32);
    QPainter p(&img);
    MenuPainter(s, palette(), QFont()).PaintMenuBar(p, img.rect());
    // Same rows as a plain bar item of 24 rows.
    EXPECT_EQ(0, px(img, 150, 0));
    // The gradient is spread over the 24 bar rows and leaves out the line: 240 * 12 / 24 = 120 =
    // 0x78. Spread over all 25 rows it would give 0x73 here, and a bar item drawn on the strip
    // would stand out.
    EXPECT_EQ(0x000078, px(img, 150, 12));
    EXPECT_EQ(0x0000E6, px(img, 150, 23));
    EXPECT_EQ(kLine, px(img, 150, 24));
}

struct FrameCase {
    const char* name;
    bool flat;
    std::vector<Probe> probes;
};
class PopupFrame : public ::testing::TestWithParam<FrameCase> {};
TEST_P(PopupFrame, ThreePixels) {
    MenuSettings s = settings();
    s.MenuFlat = GetParam().flat;
    QImage img(100, 60, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    MenuPainter(s, palette(), QFont()).PaintPopupFrame(p, 100, 60);
    for (const Probe& pr : GetParam().probes)
        EXPECT_EQ(pr.want, px(img, pr.x, pr.y)) << "at " << pr.x << "," << pr.y;
}
// The outer pixel has the first frame colour in both styles. Raised, the band takes pixels 1 and 2
// and, on the far side, 97 and 98, so the columns run from 3 to 96. Flat, they run from 1 to 98.
// The split at x = 27 is the same, as in the geometry for popup frames.
const FrameCase kFrames[] = {
    {"raised", false, {{0, 0, kFrameA}, {99, 59, kFrameA}, {1, 1, kFrameB}, {2, 30, kFrameB}, {97, 57, kFrameB},
                       {3, 3, kLeft}, {26, 30, kLeft}, {27, 30, kRight}, {96, 56, kRight}}},
    {"flat", true, {{0, 0, kFrameA}, {99, 59, kFrameA}, {1, 1, kLeft}, {26, 58, kLeft}, {27, 1, kRight}, {98, 58, kRight}}},
};
INSTANTIATE_TEST_SUITE_P(, PopupFrame, ::testing::ValuesIn(kFrames),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MenuPainter, MeasureItem) {
    const MenuPainter painter(settings(), palette(), QFont());
    CItemData sep;
    sep.fType |= MFT_SEPARATOR;
    EXPECT_EQ(QSize(0, 10), painter.MeasureItem(sep));
    CItemData item;
    item.sMenuText = QStringLiteral("&Open");
    // Measured by the painter and not written as a number, because the width depends on the font
    // of the machine.
    const int tw = painter.textWidth(item.sMenuText);
    // 45 pixels of surroundings less 14, the check width of 15 minus 1. This ties the test to the
    // default metrics.
    EXPECT_EQ(QSize(45 + tw - 14, 24), painter.MeasureItem(item));
    item.sMenuText = QStringLiteral("&Open\tCtrl+O");
    // Strictly more than both texts together, so there must be a gap between label and shortcut.
    // The metrics need the same default font as the painter.
    EXPECT_GT(painter.textWidth(item.sMenuText), tw + QFontMetrics(QFont()).horizontalAdvance(QStringLiteral("Ctrl+O")));
    // The same item turned into a bar item now reports its bare text width, without the additions
    // for a popup.
    item.bMainMenu = true;
    item.sMenuText = QStringLiteral("&File");
    EXPECT_EQ(QSize(painter.textWidth(item.sMenuText), 24), painter.MeasureItem(item));
}

}  // namespace
