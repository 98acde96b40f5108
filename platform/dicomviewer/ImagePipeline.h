// Widget-free image math: windowing, colour tables, rendering, mask subtraction,
// window tools and measurement.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>

#include "dicomviewer/Frame.h"

namespace dicomviewer {

struct Window {
    double centre = 128;
    double width = 256;
    bool operator==(const Window&) const = default;
};

// The displayed byte (0..255) of a modality value under a window (linear VOI function).
uint8_t windowByte(double value, const Window& window);

// Colour table 1 (grey) or 2 (enhanced); a negative number is the same table inverted.
// Any other number is taken as 1.
std::array<QRgb, 256> colourTable(int table);

// The colours of every 16-bit stored word of monochrome frames under one window and colour
// table; rendering keeps it for the next frame of the same kind.
struct WordColours {
    bool isSigned = false;
    double slope = 1;
    double intercept = 0;
    Window window;
    int table = 0;
    std::vector<QRgb> colours;  // 65536 entries, indexed by the stored word
};

// Renders a frame as an RGB32 image. Monochrome frames go through the window and the
// colour table (reversed for MONOCHROME1); colour frames keep their colours and are only
// inverted by a negative table. `cache`, when given, keeps the stored-word colours.
QImage renderFrame(const Frame& frame, const Window& window, int table, bool monochrome1 = false,
                   WordColours* cache = nullptr);

// The same drawn straight at another size (the frame's pixels interpolated bilinearly before
// the window), for a frame shown shrunk.
QImage renderFrame(const Frame& frame, const Window& window, int table, bool monochrome1, WordColours* cache,
                   QSize size);

// The smallest and largest value of a monochrome frame; nullopt for colour or empty frames.
std::optional<std::pair<int32_t, int32_t>> valueRange(const Frame& frame);

// The window that spans a monochrome frame's values (or those inside a region of it):
// the smallest value shows black and the largest white. nullopt when the region holds no pixel.
std::optional<Window> windowFromValues(const Frame& frame, const QRect& region = QRect());

// The window after a drag by (dx, dy) screen pixels from the start window: right widens,
// down raises the centre; each pixel moves by range/256 (at least 1/8).
Window dragWindow(const Window& start, QPoint delta, double range);

// frame - mask, pixel by pixel, as 32-bit values; nullopt when the two differ in size or are
// not monochrome.
std::optional<Frame> subtractFrames(const Frame& frame, const Frame& mask);
// The pixel-wise mean of monochrome frames of one size (rounded half away from zero).
std::optional<Frame> averageFrames(const std::vector<const Frame*>& frames);

// Pixel spacing in millimetres between rows and between columns.
struct Spacing {
    double row = 0;
    double column = 0;
};

struct Measurement {
    double value = 0;         // millimetres, or pixels when no spacing is known
    bool millimetres = false;
    QString text() const;
};

// The length of the line between two image points (pixel coordinates).
Measurement measure(QPointF from, QPointF to, const std::optional<Spacing>& spacing);

}  // namespace dicomviewer
