// Composes one visual state of the push button into an image, without a window.
#pragma once

#include <optional>

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>

#include "ButtonLayout.h"
#include "DrawPic.h"

namespace brissel {

// The drawing inputs of a button, its properties as the control holds them.
struct ButtonFace {
    int colorPnormal = 0xC08000, colorPmove = 0xC08000, colorPdown = 0xC08000;
    int colorTnormal = 0xFFFFFF, colorTmove = 0xFFFFFF, colorTdown = 0xFFFFFF;
    int colorFnormal = 0, colorFmove = 0, colorFdown = 0;
    int bordercolor = 0;
    int shadowColor = 0x808080;
    bool bcolorjb = true;
    int styleJB = 1;
    int beginPointJB = 0;
    bool bRndRect = true;
    int rndRectX = 6;
    int rndRectY = 6;
    QString caption;
    QFont font;
    ButtonPicture picture;
};

// Picture-part colour P, caption-part colour T and caption colour F of a state.
struct StateColors {
    int p;
    int t;
    int f;
};
StateColors stateColors(const ButtonFace& face, int state);

// Colour of line i (counted from b) of a ramp of n lines from colour b0 towards a0 with start offset b.
int gradientLineColor(int a0, int b0, int i, int n, int begin);

// Rounded rectangle of pixels with a corner ellipse of ex x ey (square corners when either is below 2).
QRegion roundRectRegion(const PartRect& r, int ex, int ey);

// The rounded border's outline: outer corner X + d, inner rectangle one pixel in with corner X - 1.
QRegion roundBorderRing(int w, int h, int x, int y, int d);

struct RenderedButton {
    QImage image;                 // W x H, caption included
    std::optional<QRegion> mask;  // the window region to set, when rounded
};

// One state (0 normal, 1 move, 2 down, 3 disabled) with one border style (0..5).
RenderedButton renderButton(const ButtonFace& face, const ButtonLayout& layout, int state, int border,
                            DrawPic& drawer);

}  // namespace brissel
