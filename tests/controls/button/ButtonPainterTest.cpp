// Drawing of one button state into an image: colours, gradient, picture, borders, region, caption.
#include <gtest/gtest.h>

#include <QPixmap>

#include "ButtonColor.h"
#include "ButtonPainter.h"

using namespace brissel;

namespace {

// Packs the pixel as 0x00BBGGRR, the order the button's colour properties use, so results compare
// directly with them. QRgb has red and blue the other way round, hence the shifts; alpha is
// dropped.
int px(const QImage& img, int x, int y) {
    const QRgb c = img.pixel(x, y);
    return qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16);
}

TEST(BrisselSplitRGB, SplitsComponents) {
    const Rgb16 c = SplitRGB(0x123456);
    EXPECT_EQ(c.red, 0x56);
    EXPECT_EQ(c.green, 0x34);
    EXPECT_EQ(c.blue, 0x12);
    // With the top bit set the int is negative, and that sign ends up in blue instead of being
    // masked away. Callers of SplitRGB cannot assume components of 0..255.
    EXPECT_LT(SplitRGB(int(0x8000000F)).blue, 0);
}

struct GradientCase {
    const char* name;
    // The ramp starts at b and heads for a. The line i counts from begin, so n lines run from
    // begin to begin + n - 1.
    int a, b, i, n, begin, want;
};
class BrisselGradient : public ::testing::TestWithParam<GradientCase> {};
TEST_P(BrisselGradient, LineColour) {
    const auto& c = GetParam();
    EXPECT_EQ(c.want, gradientLineColor(c.a, c.b, c.i, c.n, c.begin)) << std::hex << c.want;
}
// The expected values fit a step of (a - b) * i / (n + 2 * begin) per channel. For i = 24, n = 25,
// begin = 0 that is 255 * 24 / 25 = 244.8, so white falls to 255 - 245 = 10, or 0x0A. For i = 10,
// begin = 10 the divisor is 45. With n = 10 and begin = -5 it becomes 0, and the start colour is
// expected. With begin = -3 the line would overshoot white and is held at 0xFF.
const GradientCase kGradientCases[] = {
    {"first_line_is_start_colour", 0, 0xFFFFFF, 0, 25, 0, 0xFFFFFF},
    {"last_line_white_to_black", 0, 0xFFFFFF, 24, 25, 0, 0x0A0A0A},
    {"offset_first_line", 0, 0xFFFFFF, 10, 25, 10, 0xC6C6C6},  // 255 - round(56.67)
    {"offset_last_line", 0, 0xFFFFFF, 34, 25, 10, 0x3E3E3E},   // 255 - round(192.67)
    {"per_channel", 0x0000FF, 0xFF0000, 5, 10, 0, 0x7F0080},   // halfway: red 0 + 128, blue 255 - 128
    {"no_ramp_left_keeps_start", 0, 0xFFFFFF, -5, 10, -5, 0xFFFFFF},
    {"negative_offset_clamped", 0, 0xFFFFFF, -3, 10, -3, 0xFFFFFF},
};
INSTANTIATE_TEST_SUITE_P(, BrisselGradient, ::testing::ValuesIn(kGradientCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Every state has its own primary colour, bright in the picture part and dark in the caption part,
// so a single pixel tells both which state was drawn and which part it lies in. Gradient and
// rounding are switched off here; tests that need them turn them on again or start from a plain
// ButtonFace.
ButtonFace flatFace() {
    ButtonFace f;
    f.bcolorjb = false;
    f.bRndRect = false;
    f.colorPnormal = 0x0000C0;
    f.colorPmove = 0x00C000;
    f.colorPdown = 0xC00000;
    f.colorTnormal = 0x000060;
    f.colorTmove = 0x006000;
    f.colorTdown = 0x600000;
    f.bordercolor = 0x00FFFF;
    return f;
}

RenderedButton render(const ButtonFace& f, int w, int h, int state, int border, int persent = 35, int style = 0,
                      int imageSize = 0) {
    // The layout has to run first with the same size and picture, because renderButton draws into
    // the rectangles it finds there. At the default 35 percent an 80 wide button has its picture
    // part in columns 0..27.
    ButtonLayout l;
    l.run(w, h, style, persent, f.picture, imageSize);
    DrawPic d;
    return renderButton(f, l, state, border, d);
}

struct StateCase {
    const char* name;
    int state, border;
    // The expected colours of one pixel well inside each part, then of the top and bottom edge at
    // x = 40. That column lies in the caption part, so a button without a border shows the caption
    // colour 0x000060 at both edges.
    int picture, caption, edgeTop, edgeBottom;
};
class BrisselFlatState : public ::testing::TestWithParam<StateCase> {};
TEST_P(BrisselFlatState, PartsAndBorder) {
    const auto& c = GetParam();
    const QImage img = render(flatFace(), 80, 30, c.state, c.border).image;  // picture part 0..27
    EXPECT_EQ(c.picture, px(img, 10, 15));
    EXPECT_EQ(c.caption, px(img, 60, 15));
    EXPECT_EQ(c.edgeTop, px(img, 40, 0));
    EXPECT_EQ(c.edgeBottom, px(img, 40, 29));
}
// Disabled keeps the normal face colours but draws its flat border in grey, whatever bordercolor
// says. An unknown state leaves everything black, while an unknown border style behaves like none.
const StateCase kStateCases[] = {
    {"normal_flat", 0, 1, 0x0000C0, 0x000060, 0x00FFFF, 0x00FFFF},
    {"move_raised", 1, 2, 0x00C000, 0x006000, kHighlightColor, kDarkShadowColor},
    {"down_sunken", 2, 3, 0xC00000, 0x600000, kDarkShadowColor, kHighlightColor},
    {"disabled_flat_grey", 3, 1, 0x0000C0, 0x000060, 0x808080, 0x808080},
    {"no_border", 0, 0, 0x0000C0, 0x000060, 0x000060, 0x000060},
    {"unknown_state_black", 7, 0, 0, 0, 0, 0},
    {"unknown_border_none", 0, 6, 0x0000C0, 0x000060, 0x000060, 0x000060},
};
INSTANTIATE_TEST_SUITE_P(, BrisselFlatState, ::testing::ValuesIn(kStateCases),
                         [](const auto& i) { return std::string(i.param.name); });

// These two styles draw two frames at once: a flat one in bordercolor around the caption part,
// columns 28 and 79, and a 3D edge around the picture part, columns 0 and 27. Style 4 has the
// light side on the left, style 5 on the right.
TEST(BrisselBorder, StylesFourAndFiveFrameCaptionAndEdgePicture) {
    for (int style : {4, 5}) {
        const QImage img = render(flatFace(), 80, 30, 0, style).image;
        EXPECT_EQ(0x00FFFF, px(img, 28, 15)) << style;  // caption part's left frame
        EXPECT_EQ(0x00FFFF, px(img, 79, 15)) << style;
        EXPECT_EQ(style == 4 ? kHighlightColor : kDarkShadowColor, px(img, 0, 15)) << style;
        EXPECT_EQ(style == 4 ? kDarkShadowColor : kHighlightColor, px(img, 27, 15)) << style;
    }
}

TEST(BrisselBorder, RoundedStylesAndRegion) {
    ButtonFace f = flatFace();
    f.bRndRect = true;
    const auto flat = render(f, 80, 30, 0, 1);
    // Asserted, not just expected, because the lines below dereference the optional.
    ASSERT_TRUE(flat.mask.has_value());
    // The region loses its corners but keeps the middle of each side, so (0, 0) is out while (40,
    // 0) and (0, 15) are in.
    EXPECT_FALSE(flat.mask->contains(QPoint(0, 0)));
    EXPECT_FALSE(flat.mask->contains(QPoint(79, 29)));
    EXPECT_TRUE(flat.mask->contains(QPoint(40, 0)));
    EXPECT_TRUE(flat.mask->contains(QPoint(0, 15)));
    EXPECT_EQ(0x00FFFF, px(flat.image, 40, 0));
    EXPECT_EQ(0x00FFFF, px(flat.image, 79, 15));
    EXPECT_EQ(0x000060, px(flat.image, 60, 15));

    // A disabled rounded button has a frame colour of its own, different from the 0x808080 of the
    // square one.
    EXPECT_EQ(int(kDisabledRoundFrameColor), px(render(f, 80, 30, 3, 1).image, 40, 0));

    // The rounded 3D frame uses kShadowColor on its dark side where the square frame uses
    // kDarkShadowColor.
    const QImage raised = render(f, 80, 30, 0, 2).image;
    EXPECT_EQ(kHighlightColor, px(raised, 40, 0));
    EXPECT_EQ(kHighlightColor, px(raised, 0, 15));
    EXPECT_EQ(kShadowColor, px(raised, 40, 29));
    EXPECT_EQ(kShadowColor, px(raised, 79, 15));

    const QImage sunken = render(f, 80, 30, 0, 3).image;
    EXPECT_EQ(kShadowColor, px(sunken, 40, 0));
    EXPECT_EQ(kHighlightColor, px(sunken, 40, 29));

    // Styles 4 and 5 have no rounded form, so together with style 0 they must leave the caption
    // colour right up to the edge.
    for (int style : {0, 4, 5}) {
        const QImage none = render(f, 80, 30, 0, style).image;
        EXPECT_EQ(0x000060, px(none, 40, 0)) << style;
        EXPECT_EQ(0x000060, px(none, 79, 15)) << style;
    }
}

TEST(BrisselBorder, RegionOnlyWhenRounded) { EXPECT_FALSE(render(flatFace(), 80, 30, 0, 1).mask.has_value()); }

TEST(BrisselBackground, GradientTopToBottomAndLeftToRight) {
    // Built from a plain ButtonFace because flatFace() switches the gradient off. The ramp runs
    // from the T colour to the P colour across the whole button: columns 5 and 70 lie in different
    // parts and yet agree on the last line.
    ButtonFace f;
    f.bRndRect = false;
    f.colorTnormal = 0xFFFFFF;
    f.colorPnormal = 0;
    QImage img = render(f, 79, 25, 0, 0).image;
    EXPECT_EQ(0xFFFFFF, px(img, 5, 0));
    EXPECT_EQ(0x0A0A0A, px(img, 5, 24));
    EXPECT_EQ(0x0A0A0A, px(img, 70, 24));
    // The offset moves both ends of the ramp towards the middle. Over 25 lines it gives the same
    // 0xC6C6C6 and 0x3E3E3E as the offset cases of gradientLineColor.
    f.beginPointJB = 10;
    img = render(f, 79, 25, 0, 0).image;
    EXPECT_EQ(0xC6C6C6, px(img, 5, 0));
    EXPECT_EQ(0x3E3E3E, px(img, 5, 24));
    f.beginPointJB = 0;
    f.styleJB = 2;
    // The width is 25 here, so the left to right ramp has as many steps as the vertical one and
    // ends in the same 0x0A0A0A.
    img = render(f, 25, 40, 0, 0).image;
    EXPECT_EQ(0xFFFFFF, px(img, 0, 30));
    EXPECT_EQ(0x0A0A0A, px(img, 24, 30));
}

QVariant solidBitmap(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return QVariant::fromValue(QPixmap::fromImage(img));
}

struct PictureCase {
    const char* name;
    int state;
    int atImage;        // pixel at the picture's normal top-left
    int beforeImage;    // one pixel up and left of it
    int atImageEnd;     // the picture's normal bottom-right pixel
};
class BrisselPicture : public ::testing::TestWithParam<PictureCase> {};
TEST_P(BrisselPicture, PlacedPerState) {
    const auto& c = GetParam();
    ButtonFace f = flatFace();
    f.shadowColor = 0x404040;
    // The 4 x 4 source is stretched to the 8 x 8 image size, so the far corner at (23, 23) also
    // proves the scaling.
    f.picture = ButtonPicture::fromVariant(solidBitmap(4, 4, QColor(255, 0, 0)));
    // Picture part 40 x 40, an 8 x 8 square at (16, 16)..(23, 23).
    const QImage img = render(f, 100, 40, c.state, 0, 40, 0, 8).image;
    EXPECT_EQ(c.atImage, px(img, 16, 16));
    EXPECT_EQ(c.beforeImage, px(img, 15, 15));
    EXPECT_EQ(c.atImageEnd, px(img, 23, 23));
}
// In the move state the picture shifts up and left: (15, 15) shows the picture and (23, 23) only
// the shadow left behind. The disabled picture is a grey copy shifted the same way over a
// highlight copy, which stays visible at the bottom right. A pressed picture does not move.
const PictureCase kPictureCases[] = {
    {"normal", 0, 0x0000FF, 0x0000C0, 0x0000FF},
    {"down_at_normal_place", 2, 0x0000FF, 0xC00000, 0x0000FF},
    {"move_lifted_over_shadow", 1, 0x0000FF, 0x0000FF, 0x404040},
    {"disabled_embossed", 3, 0x808080, 0x808080, kHighlightColor},
    {"unknown_state_no_picture", 9, 0, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(, BrisselPicture, ::testing::ValuesIn(kPictureCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The disabled look is built from the picture's ink, and white does not count as ink. An all-white
// bitmap therefore leaves the face colour 0x0000C0 at (18, 18), well inside the image square.
TEST(BrisselPictureInk, WhiteBitmapPixelsAreNoInkWhenDisabled) {
    ButtonFace f = flatFace();
    f.picture = ButtonPicture::fromVariant(solidBitmap(4, 4, Qt::white));
    const QImage img = render(f, 100, 40, 3, 0, 40, 0, 8).image;
    EXPECT_EQ(0x0000C0, px(img, 18, 18));
}

// Ink pixels of a caption drawn alone on a flat face.
QImage captionImage(const QString& caption, int state = 0, int w = 120) {
    ButtonFace f = flatFace();
    f.colorTnormal = 0xFFFFFF;
    f.colorFnormal = 0;
    f.caption = caption;
    f.font = QFont(QStringLiteral("Noto Sans"), 12);
    return render(f, w, 40, state, 0, 0).image;
}

// Only exact matches count, so the blended pixels of smoothed glyph edges are left out. QRect's
// bottom() and right() are the last pixels inside, hence the <= in both loops.
int inkCount(const QImage& img, QRect area, int colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += px(img, x, y) == colour;
    return n;
}

// Takes every pixel that is not white, blended ones included, and so finds the true lower end of
// the text. A blank image gives -1.
int lowestInkRow(const QImage& img) {
    for (int y = img.height() - 1; y >= 0; --y)
        for (int x = 0; x < img.width(); ++x)
            if (px(img, x, y) != 0xFFFFFF) return y;
    return -1;
}

TEST(BrisselCaption, AmpersandUnderlinesAndIsNotShown) {
    const QImage plain = captionImage("S");
    const QImage marked = captionImage("&S");
    // Without this guard a missing font would give a blank image and a letterBottom of -1, and the
    // pixel comparison would loop over nothing.
    ASSERT_GT(inkCount(plain, plain.rect(), 0), 0);
    // Same letter in the same place, plus an underline below it.
    const int letterBottom = lowestInkRow(plain);
    EXPECT_GT(lowestInkRow(marked), letterBottom);
    // Only rows down to the bottom of the letter are compared, since the underline lies below them
    // and is the one permitted difference.
    for (int y = 0; y <= letterBottom; ++y)
        for (int x = 0; x < plain.width(); ++x)
            ASSERT_EQ(px(plain, x, y), px(marked, x, y)) << x << "," << y;
}

// The ampersand is detected by its ink alone: the doubled form must put more black pixels on the
// face than the two letters do by themselves.
TEST(BrisselCaption, DoubleAmpersandShowsOne) {
    EXPECT_GT(inkCount(captionImage("A&&B"), QRect(0, 0, 120, 40), 0),
              inkCount(captionImage("AB"), QRect(0, 0, 120, 40), 0));
}

TEST(BrisselCaption, WideCaptionStaysInItsPart) {
    ButtonFace f = flatFace();
    // Pure green occurs nowhere else on this face, so each counted pixel must come from the
    // caption.
    f.colorFnormal = 0x00FF00;
    f.caption = QStringLiteral("一个很长很长很长的按钮标题文字");
    f.font = QFont(QStringLiteral("Noto Sans CJK SC"), 12);
    const QImage img = render(f, 100, 30, 0, 0, 40).image;  // caption part 40..99
    EXPECT_EQ(0, inkCount(img, QRect(0, 0, 40, 30), 0x00FF00));
    // Shows that text was drawn at all; the zero count in the picture part would also hold for an
    // empty caption.
    EXPECT_GT(inkCount(img, QRect(40, 0, 60, 30), 0x00FF00), 0);
}

TEST(BrisselCaption, DisabledIsEtched) {
    // On a white face the light half of the etching cannot be told from the background, so only
    // the grey half is checked here. The dark face further down makes both visible and also proves
    // that no black text is left.
    const QImage img = captionImage("Save", 3);
    const QRect caption(0, 0, 120, 40);
    EXPECT_GT(inkCount(img, caption, 0x808080), 0);
    ButtonFace f = flatFace();
    f.colorTnormal = 0x000060;
    f.caption = QStringLiteral("Save");
    f.font = QFont(QStringLiteral("Noto Sans"), 12);
    const QImage dark = render(f, 120, 40, 3, 0, 0).image;
    EXPECT_GT(inkCount(dark, caption, 0xFFFFFF), 0);
    EXPECT_GT(inkCount(dark, caption, 0x808080), 0);
    EXPECT_EQ(0, inkCount(dark, caption, 0));
}

}  // namespace
