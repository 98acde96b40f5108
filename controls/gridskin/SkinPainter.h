// Drawing of the grid skin: the header band and the border, without any grid behind it.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QVector>

class QPainter;

namespace grelmont {

// Channels of a colour 0x00BBGGRR; a system-colour code (top bit set) gives a negative blue.
struct Rgb {
    int red, green, blue;
};
Rgb SplitRGB(qint32 colour);
// The colour a 0x00BBGGRR value stands for (channels out of range are clamped).
QColor toQColor(qint32 colour);

// The values every skinned grid is painted with.
struct SkinValues {
    qint32 colF = 0;
    qint32 coljbA = 0;
    qint32 coljbB = 0;
    bool appearance = false;
};

// Colour of line w (0 at the top) of a header band h + 1 lines high: from ColjbB towards
// ColjbA, the last line (w = h) in ColF.
QColor headerLineColor(const SkinValues& v, int w, int h);

// One header column on screen: its first and last pixel and its caption.
struct HeaderColumn {
    int left;
    int right;
    QString text;
};

struct HeaderBand {
    QRect band;       // the header rows across the client area
    QRect client;     // the grid's cell area; nothing is painted outside it
    QVector<HeaderColumn> columns;  // columns on screen, left to right
    bool lastColumnShown = false;   // the last entry is the grid's last column
    QColor background;              // the grid's BackColorBkg, right of the last column
};

void paintHeader(QPainter& p, const HeaderBand& h, const SkinValues& v);
// A flat ColF frame, or a soft sunken edge when Appearance is on, around outer.
void paintBorder(QPainter& p, const QRect& outer, const SkinValues& v);

// Colours of the sunken edge.
extern const QColor kEdgeShadow;
extern const QColor kEdgeHighlight;

}  // namespace grelmont
