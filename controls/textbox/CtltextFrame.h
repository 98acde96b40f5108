// Geometry and drawing of the text box's frame, kept apart from the widget.
#pragma once

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QSize>

class QPainter;

namespace tessarin {

class CtltextFrame {
public:
    // The inner box's rectangle in a control of this size: one pixel in from
    // every side; never a negative size (a control under 2 x 2 gives an empty box).
    static QRect innerRect(const QSize& control);

    // Draws the one-pixel ring round a control of this size: borderStyle 0 is a
    // soft sunken edge in the palette's edge colours, any other value a flat frame
    // in borderColor (a plain 0x00BBGGRR value).
    static void paint(QPainter& p, const QSize& control, int borderStyle, int borderColor, const QPalette& palette);

    // The colours of the soft sunken edge: top and left, bottom and right.
    static QColor sunkenTopLeft(const QPalette& palette);
    static QColor sunkenBottomRight(const QPalette& palette);
};

}  // namespace tessarin
