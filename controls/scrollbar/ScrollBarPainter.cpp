/*
 * Paints the scroll bar from a finished ScrollBarGeometry and a ScrollBarLook, without changing
 * either. DrawScrollBar picks a state for each button, draws the buttons in the chosen style, then
 * tracks and thumb if there is a thumb, and the null track if there is one. Shades come from
 * ShiftColor on the base colour, apart from the two fixed edge colours of raised parts. The shapes
 * come down to filled rectangles, with lines drawn as fills one pixel thick.
 */
#include "ScrollBarPainter.h"

#include <algorithm>
#include <cmath>

#include "DrumlaneColor.h"

namespace drumlane {

namespace {

// A raised, soft one-pixel edge: light top and left, dark bottom and right.
void drawRaisedSoftEdge(QPainter& p, const Rect& r) {
    if (r.isEmpty()) return;
    // The dark lines come last and so own the top-right and bottom-left corner pixels, which the
    // light lines also cover.
    DrawLine(p, r.left, r.top, r.right, r.top, kBtnHighlight);
    DrawLine(p, r.left, r.top, r.left, r.bottom, kBtnHighlight);
    DrawLine(p, r.left, r.bottom - 1, r.right, r.bottom - 1, k3DDkShadow);
    DrawLine(p, r.right - 1, r.top, r.right - 1, r.bottom, k3DDkShadow);
}

// In the default rounding mode halves go to the even neighbour: 8.5 becomes 8, but 9.5 becomes 10.
// The same button could thus come out differently at another offset, which is why button drawing
// starts from atOrigin.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// The arrow of a button: n + 1 lines, line i 2 * i pixels wide, pointing to the part's end.
void drawArrow(QPainter& p, const Rect& r, int colour, int part, bool vertical) {
    const double s = std::min(r.width(), r.height());
    const int n = roundEven(2.0 * s / 7.0) - 1;
    if (n < 0) return;
    if (vertical) {
        const int cx = roundEven((r.left + r.right) / 2.0);
        const double mid = (r.top + r.bottom) / 2.0;
        if (part == PartTLButton) {
            const int tip = roundEven(mid - s / 7.0);
            for (int i = 0; i <= n; ++i) DrawLine(p, cx - i, tip + i, cx + i, tip + i, colour);
        } else {
            const int tip = roundEven(mid + s / 7.0);
            for (int i = 0; i <= n; ++i) DrawLine(p, cx - i, tip - i, cx + i, tip - i, colour);
        }
    } else {
        const int cy = roundEven((r.top + r.bottom) / 2.0);
        const double mid = (r.left + r.right) / 2.0;
        if (part == PartTLButton) {
            const int tip = roundEven(mid - s / 7.0);
            for (int i = 0; i <= n; ++i) DrawLine(p, tip + i, cy - i, tip + i, cy + i, colour);
        } else {
            const int tip = roundEven(mid + s / 7.0);
            for (int i = 0; i <= n; ++i) DrawLine(p, tip - i, cy - i, tip - i, cy + i, colour);
        }
    }
}

// Buttons are drawn as on their own surface at (0, 0), so rounding does not depend on their place.
Rect atOrigin(const Rect& r) { return {0, 0, r.width(), r.height()}; }

}  // namespace

void FillSolid(QPainter& p, const Rect& r, int colour) {
    if (r.isEmpty()) return;
    p.fillRect(r.toQRect(), toQColor(colour));
}

void FrameSolid(QPainter& p, const Rect& r, int colour) {
    if (r.isEmpty()) return;
    // The end point of DrawLine is excluded, so right and bottom are passed as they are, while the
    // lines on the far edges sit at bottom - 1 and right - 1.
    DrawLine(p, r.left, r.top, r.right, r.top, colour);
    DrawLine(p, r.left, r.bottom - 1, r.right, r.bottom - 1, colour);
    DrawLine(p, r.left, r.top, r.left, r.bottom, colour);
    DrawLine(p, r.right - 1, r.top, r.right - 1, r.bottom, colour);
}

void DrawLine(QPainter& p, int x1, int y1, int x2, int y2, int colour) {
    const QColor c = toQColor(colour);
    // A line drawn backwards still includes its start and leaves out its end: from x 5 to 2 it
    // fills 3, 4 and 5. Slanted lines and lines of no length paint nothing.
    if (y1 == y2 && x1 != x2)
        p.fillRect(QRect(x1 < x2 ? x1 : x2 + 1, y1, std::abs(x2 - x1), 1), c);
    else if (x1 == x2 && y1 != y2)
        p.fillRect(QRect(x1, y1 < y2 ? y1 : y2 + 1, 1, std::abs(y2 - y1)), c);
}

void DrawArrowButton(QPainter& p, const Rect& r, int fill, int arrowColour, int part, bool vertical) {
    FillSolid(p, r, fill);
    drawRaisedSoftEdge(p, r);
    drawArrow(p, r, arrowColour, part, vertical);
}

void DrawClassicButton(QPainter& p, const Rect& r, int state, int part, bool vertical, int bgColor) {
    if (r.isEmpty()) return;
    int fill = 0;
    int arrow = 0;
    switch (state) {
    // With the base colour 255 the normal arrow is red 55 on red 255; a pressed button is filled
    // with 0x3232FF and a hot one with 0x6464FF.
    case ppsNormal: fill = bgColor; arrow = ShiftColor(bgColor, -200); break;
    case ppsPressed: fill = ShiftColor(bgColor, 50); arrow = ShiftColor(bgColor, -100); break;
    case ppsHot: fill = ShiftColor(bgColor, 100); arrow = ShiftColor(bgColor, -100); break;
    // ppsDisabled ends up here and leaves the button unpainted; buttonState doesn't produce it.
    default: return;
    }
    p.save();
    // Moves the origin to the button's corner so that the shape can be laid out from (0, 0);
    // restore() takes the shift back before the next part is drawn.
    p.translate(r.left, r.top);
    DrawArrowButton(p, atOrigin(r), fill, arrow, part, vertical);
    p.restore();
}

void DrawFlatButton(QPainter& p, const Rect& r, int kind, int state, int bgColor) {
    if (r.isEmpty()) return;
    int glyph = 0;
    int face = 0;
    switch (state) {
    case ppsNormal: glyph = ShiftColor(bgColor, -100); face = bgColor; break;
    case ppsPressed: glyph = ShiftColor(bgColor, -50); face = ShiftColor(bgColor, 20); break;
    case ppsHot: glyph = ShiftColor(bgColor, -50); face = ShiftColor(bgColor, 50); break;
    default: return;
    }
    // The flat, monochrome scroll glyph: a one-pixel frame and the arrow in the glyph colour on the face.
    const Rect box = atOrigin(r);
    p.save();
    p.translate(r.left, r.top);
    FillSolid(p, box, face);
    FrameSolid(p, box, glyph);
    // The kind holds two facts: 0 and 1 are vertical, and an even kind is the top or left button.
    // Kind 3 is thus horizontal and PartBRButton, an arrow pointing right.
    const bool vertical = kind == 0 || kind == 1;
    drawArrow(p, box, glyph, kind % 2 == 0 ? PartTLButton : PartBRButton, vertical);
    p.restore();
}

void DrawThumbRect(QPainter& p, const Rect& r, int fill, int frameColour, bool raised) {
    FillSolid(p, r, fill);
    // The raised edge has its own colours, so frameColour is ignored here and the classic thumb
    // can pass 0.
    if (raised)
        drawRaisedSoftEdge(p, r);
    else
        FrameSolid(p, r, frameColour);
}

void DrawScrollBar(QPainter& p, const ScrollBarGeometry& g, const ScrollBarLook& look) {
    if (look.style != sClassic && look.style != sFlat) return;
    const int bg = look.bgColor;
    const int tlState = buttonState(look.tlButtonHot, look.tlButtonDown);
    const int brState = buttonState(look.brButtonHot, look.brButtonDown);
    if (look.style == sClassic) {
        DrawClassicButton(p, g.tlButton, tlState, PartTLButton, g.vertical, bg);
        DrawClassicButton(p, g.brButton, brState, PartBRButton, g.vertical, bg);
    } else {
        DrawFlatButton(p, g.tlButton, g.vertical ? 0 : 2, tlState, bg);
        DrawFlatButton(p, g.brButton, g.vertical ? 1 : 3, brState, bg);
    }
    if (g.hasThumb) {
        // A held track is darker than one at rest: base colour 255 gives 0x6464FF when held and
        // 0xC8C8FF otherwise.
        FillSolid(p, g.tlTrack, ShiftColor(bg, look.tlTrackDown ? 100 : 200));
        FillSolid(p, g.brTrack, ShiftColor(bg, look.brTrackDown ? 100 : 200));
        if (look.style == sClassic)
            DrawThumbRect(p, g.thumb, bg, 0, true);
        else
            DrawThumbRect(p, g.thumb, bg, ShiftColor(bg, -100), false);
    }
    // Fills the gap between the buttons, which would otherwise stay unpainted on a widget that
    // doesn't erase its background.
    if (g.hasNullTrack) FillSolid(p, g.nullTrack, bg);
}

}  // namespace drumlane
