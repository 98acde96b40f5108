// Draws the button's picture: plainly, with the disabled effect, or as a one-colour shadow.
#pragma once

#include <QImage>
#include <QPainter>

#include "ButtonLayout.h"

namespace brissel {

// Only bitmaps and icons are drawn; any other picture (an empty one included) draws nothing.
// Arguments follow the control's order: top before left.
class DrawPic {
public:
    // The picture stretched to lWidth x lHeight (a bitmap) or at Picx x Picy (an icon).
    void Draw(QPainter& p, const ButtonPicture& pic, int lTop, int lLeft, int lWidth, int lHeight, int Picx,
              int Picy);
    // Embossed grey look: the picture's ink in the highlight colour one pixel down and right, then in the shadow colour.
    void DrawDisabledPic(QPainter& p, const ButtonPicture& pic, int lTop, int lLeft, int lWidth, int lHeight,
                         int Picx, int Picy);
    // The picture's ink painted in ShadowColor.
    void DrawShadowPic(QPainter& p, const ButtonPicture& pic, int lTop, int lLeft, int lWidth, int lHeight,
                       int Picx, int Picy, int ShadowColor);

    // Which pixels of the picture, drawn at w x h, carry ink: opaque pixels that are not white for a
    // bitmap (white is the background of the one-colour conversion), opaque pixels for an icon.
    static QImage inkMask(const ButtonPicture& pic, int w, int h);

private:
    static void paintInk(QPainter& p, const QImage& mask, int left, int top, int colour);
};

}  // namespace brissel
