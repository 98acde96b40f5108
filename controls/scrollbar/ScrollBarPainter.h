// Drawing of the scroll bar in its two styles, every colour derived from the base colour.
#pragma once

#include <QPainter>

#include "ScrollBarGeometry.h"

namespace drumlane {

// Visual states of a part.
enum PartState : int { ppsNormal = 0, ppsPressed = 1, ppsHot = 2, ppsDisabled = 3 };

// What the drawing reads of the control besides its geometry.
struct ScrollBarLook {
    int style = sClassic;
    int bgColor = 255;
    bool tlButtonDown = false;
    bool brButtonDown = false;
    bool tlTrackDown = false;
    bool brTrackDown = false;
    bool tlButtonHot = false;
    bool brButtonHot = false;
    bool thumbHot = false;
};

// Hot wins over pressed.
inline int buttonState(bool hot, bool down) { return hot ? ppsHot : down ? ppsPressed : ppsNormal; }

// Paints every part; a style other than classic or flat paints nothing.
void DrawScrollBar(QPainter& p, const ScrollBarGeometry& g, const ScrollBarLook& look);

// A classic arrow button; part 1 is the top/left one, 2 the bottom/right one.
void DrawClassicButton(QPainter& p, const Rect& r, int state, int part, bool vertical, int bgColor);
// A flat arrow button; kind 0 up, 1 down, 2 left, 3 right.
void DrawFlatButton(QPainter& p, const Rect& r, int kind, int state, int bgColor);
// A filled button with a raised soft edge and an arrow.
void DrawArrowButton(QPainter& p, const Rect& r, int fill, int arrowColour, int part, bool vertical);
void DrawThumbRect(QPainter& p, const Rect& r, int fill, int frameColour, bool raised);

void FillSolid(QPainter& p, const Rect& r, int colour);
void FrameSolid(QPainter& p, const Rect& r, int colour);
// A one-pixel horizontal or vertical line, end point excluded.
void DrawLine(QPainter& p, int x1, int y1, int x2, int y2, int colour);

}  // namespace drumlane
