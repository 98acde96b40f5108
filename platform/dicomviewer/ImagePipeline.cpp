#include "dicomviewer/ImagePipeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dicomviewer {

uint8_t windowByte(double value, const Window& window) {
    const double width = std::max(1.0, window.width);
    const double c = window.centre - 0.5;
    if (width <= 1.0) return value <= c ? 0 : 255;
    const double half = (width - 1) / 2;
    if (value <= c - half) return 0;
    if (value > c + half) return 255;
    const double y = ((value - c) / (width - 1) + 0.5) * 255.0;
    return uint8_t(std::clamp(std::lround(y), 0L, 255L));
}

static QRgb enhancedColour(int i) {
    // Black through red and yellow to white.
    const int r = std::min(255, i * 3);
    const int g = std::clamp((i - 85) * 3, 0, 255);
    const int b = std::clamp((i - 170) * 3, 0, 255);
    return qRgb(r, g, b);
}

std::array<QRgb, 256> colourTable(int table) {
    std::array<QRgb, 256> out{};
    const bool enhanced = std::abs(table) == 2;
    const bool inverted = table < 0;
    for (int i = 0; i < 256; ++i) {
        const int k = inverted ? 255 - i : i;
        out[i] = enhanced ? enhancedColour(k) : qRgb(k, k, k);
    }
    return out;
}

namespace {

// Calls f(i, value) for every pixel of a monochrome frame, the common kinds without a branch
// per pixel.
template <typename F>
void forEachValue(const Frame& frame, F&& f) {
    const size_t n = frame.pixels();
    if (frame.isWide()) {
        for (size_t i = 0; i < n; ++i) f(i, frame.wide[i]);
    } else if (frame.rescaled()) {
        for (size_t i = 0; i < n; ++i) f(i, frame.value(i));
    } else if (frame.isSigned) {
        const auto* src = reinterpret_cast<const int16_t*>(frame.mono.data());
        for (size_t i = 0; i < n; ++i) f(i, int32_t(src[i]));
    } else {
        const uint16_t* src = frame.mono.data();
        for (size_t i = 0; i < n; ++i) f(i, int32_t(src[i]));
    }
}

const std::vector<QRgb>& wordColours(const Frame& frame, const Window& window, int table, WordColours& lut) {
    if (lut.colours.size() == 65536 && lut.isSigned == frame.isSigned && lut.slope == frame.slope &&
        lut.intercept == frame.intercept && lut.window == window && lut.table == table)
        return lut.colours;
    const auto colours = colourTable(table);
    lut.colours.resize(65536);
    for (uint32_t w = 0; w < 65536; ++w) {
        const double stored = frame.isSigned ? double(int16_t(uint16_t(w))) : double(w);
        double v = frame.slope * stored + frame.intercept;
        if (frame.rescaled()) v = double(std::lround(v));
        lut.colours[w] = colours[windowByte(v, window)];
    }
    lut.isSigned = frame.isSigned;
    lut.slope = frame.slope;
    lut.intercept = frame.intercept;
    lut.window = window;
    lut.table = table;
    return lut.colours;
}

}  // namespace

QImage renderFrame(const Frame& frame, const Window& window, int table, bool monochrome1, WordColours* cache) {
    if (!frame.valid()) return {};
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    if (frame.color) {
        const bool inverted = table < 0;
        for (int y = 0; y < frame.height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const uint8_t* src = frame.rgb.data() + size_t(y) * frame.width * 3;
            for (int x = 0; x < frame.width; ++x, src += 3) {
                line[x] = inverted ? qRgb(255 - src[0], 255 - src[1], 255 - src[2])
                                   : qRgb(src[0], src[1], src[2]);
            }
        }
        return image;
    }
    // MONOCHROME1 shows low values white: the same as the inverted table.
    const int effective = monochrome1 ? -table : table;
    const int used = effective == 0 ? 1 : effective;
    if (!frame.isWide()) {
        // Stored words go through a table of all 65536 words.
        WordColours local;
        const std::vector<QRgb>& lut = wordColours(frame, window, used, cache ? *cache : local);
        for (int y = 0; y < frame.height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const uint16_t* src = frame.mono.data() + size_t(y) * frame.width;
            for (int x = 0; x < frame.width; ++x) line[x] = lut[src[x]];
        }
        return image;
    }
    const auto colours = colourTable(used);
    // Values inside the window go through a table over the window's integers.
    const double width = std::max(1.0, window.width);
    const double c = window.centre - 0.5;
    const double half = width <= 1.0 ? 0.0 : (width - 1) / 2;
    const double lo = c - half;
    const double hi = c + half;
    const int64_t first = int64_t(std::floor(lo)) + 1;  // smallest integer above lo
    const int64_t last = int64_t(std::floor(hi));        // largest integer not above hi
    const QRgb black = colours[0];
    const QRgb white = colours[255];
    const bool tabled = last - first < (int64_t(1) << 22);
    std::vector<QRgb> lut;
    if (tabled && last >= first) {
        lut.resize(size_t(last - first + 1));
        for (int64_t v = first; v <= last; ++v) lut[size_t(v - first)] = colours[windowByte(double(v), window)];
    }
    for (int y = 0; y < frame.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int32_t* src = frame.wide.data() + size_t(y) * frame.width;
        for (int x = 0; x < frame.width; ++x) {
            const int64_t v = src[x];
            if (v < first) line[x] = black;
            else if (v > last) line[x] = white;
            else line[x] = tabled ? lut[size_t(v - first)] : colours[windowByte(double(v), window)];
        }
    }
    return image;
}

QImage renderFrame(const Frame& frame, const Window& window, int table, bool monochrome1, WordColours* cache,
                   QSize size) {
    if (!frame.valid() || size.isEmpty()) return {};
    if (size == QSize(frame.width, frame.height)) return renderFrame(frame, window, table, monochrome1, cache);
    if (frame.color || frame.isWide()) {
        const QImage full = renderFrame(frame, window, table, monochrome1, cache);
        return full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const int effective = monochrome1 ? -table : table;
    WordColours local;
    const std::vector<QRgb>& lut = wordColours(frame, window, effective == 0 ? 1 : effective, cache ? *cache : local);
    // Each target pixel's centre in the source: the first of two neighbours and the weight
    // of the second, in 1/256.
    auto positions = [](int target, int source, std::vector<int>& first, std::vector<int>& weight) {
        first.resize(size_t(target));
        weight.resize(size_t(target));
        for (int i = 0; i < target; ++i) {
            const double p = std::clamp((i + 0.5) * source / target - 0.5, 0.0, double(source - 1));
            const int f = std::min(int(p), source - 1);
            first[size_t(i)] = f;
            weight[size_t(i)] = f + 1 < source ? int((p - f) * 256) : 0;
        }
    };
    std::vector<int> xFirst, xWeight, yFirst, yWeight;
    positions(size.width(), frame.width, xFirst, xWeight);
    positions(size.height(), frame.height, yFirst, yWeight);
    QImage image(size, QImage::Format_RGB32);
    auto draw = [&](auto word) {
        using W = decltype(word);
        const auto* pixels = reinterpret_cast<const W*>(frame.mono.data());
        std::vector<int32_t> column(size_t(frame.width));  // the source row pair, mixed down
        for (int y = 0; y < size.height(); ++y) {
            const int wy = yWeight[size_t(y)];
            const W* row = pixels + size_t(yFirst[size_t(y)]) * frame.width;
            const W* next = wy ? row + frame.width : row;
            for (int x = 0; x < frame.width; ++x) column[size_t(x)] = int32_t(row[x]) * (256 - wy) + int32_t(next[x]) * wy;
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const int i = xFirst[size_t(x)];
                const int wx = xWeight[size_t(x)];
                const int j = wx ? i + 1 : i;
                const int64_t v = int64_t(column[size_t(i)]) * (256 - wx) + int64_t(column[size_t(j)]) * wx;
                line[x] = lut[uint16_t(W((v + (1 << 15)) >> 16))];
            }
        }
    };
    if (frame.isSigned) draw(int16_t());
    else draw(uint16_t());
    return image;
}

std::optional<std::pair<int32_t, int32_t>> valueRange(const Frame& frame) {
    if (frame.color || !frame.valid()) return std::nullopt;
    int32_t lo = std::numeric_limits<int32_t>::max();
    int32_t hi = std::numeric_limits<int32_t>::min();
    forEachValue(frame, [&](size_t, int32_t v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    });
    return std::make_pair(lo, hi);
}

std::optional<Window> windowFromValues(const Frame& frame, const QRect& region) {
    if (frame.color || !frame.valid()) return std::nullopt;
    QRect r(0, 0, frame.width, frame.height);
    if (!region.isNull()) r = r.intersected(region.normalized());
    if (r.isEmpty()) return std::nullopt;
    int32_t lo = std::numeric_limits<int32_t>::max();
    int32_t hi = std::numeric_limits<int32_t>::min();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const int32_t v = frame.at(x, y);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // The linear function maps lo to 0 and hi to 255 with these values.
    return Window{(double(lo) + double(hi)) / 2 + 0.5, double(hi) - double(lo) + 1};
}

Window dragWindow(const Window& start, QPoint delta, double range) {
    const double step = std::max(0.125, range / 256.0);
    return Window{start.centre + delta.y() * step, std::max(1.0, start.width + delta.x() * step)};
}

std::optional<Frame> subtractFrames(const Frame& frame, const Frame& mask) {
    if (frame.color || mask.color || !frame.valid() || !mask.valid() || frame.width != mask.width ||
        frame.height != mask.height)
        return std::nullopt;
    Frame out;
    out.width = frame.width;
    out.height = frame.height;
    out.wide.resize(frame.pixels());
    if (!frame.isWide() && !mask.isWide() && !frame.rescaled() && !mask.rescaled() &&
        frame.isSigned == mask.isSigned && !frame.isSigned) {
        const uint16_t* a = frame.mono.data();
        const uint16_t* b = mask.mono.data();
        for (size_t i = 0; i < out.wide.size(); ++i) out.wide[i] = int32_t(a[i]) - int32_t(b[i]);
        return out;
    }
    for (size_t i = 0; i < out.wide.size(); ++i) out.wide[i] = frame.value(i) - mask.value(i);
    return out;
}

std::optional<Frame> averageFrames(const std::vector<const Frame*>& frames) {
    if (frames.empty() || !frames.front()) return std::nullopt;
    const Frame& first = *frames.front();
    for (const Frame* f : frames) {
        if (!f || f->color || !f->valid() || f->width != first.width || f->height != first.height)
            return std::nullopt;
    }
    if (frames.size() == 1) return first;
    Frame out;
    out.width = first.width;
    out.height = first.height;
    // The mean of stored words of one kind is a stored word of that kind; anything else
    // is averaged as modality values.
    bool sameKind = true;
    for (const Frame* f : frames)
        sameKind = sameKind && !f->isWide() && f->isSigned == first.isSigned && f->slope == first.slope &&
                   f->intercept == first.intercept;
    const double n = double(frames.size());
    const size_t pixels = first.pixels();
    if (sameKind) {
        out.isSigned = first.isSigned;
        out.slope = first.slope;
        out.intercept = first.intercept;
        out.mono.resize(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            int64_t sum = 0;
            for (const Frame* f : frames) sum += f->stored(i);
            out.mono[i] = uint16_t(int32_t(std::lround(double(sum) / n)));
        }
        return out;
    }
    out.wide.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        int64_t sum = 0;
        for (const Frame* f : frames) sum += f->value(i);
        out.wide[i] = int32_t(std::lround(double(sum) / n));
    }
    return out;
}

QString Measurement::text() const {
    if (millimetres) return QStringLiteral("%1 mm").arg(value, 0, 'f', 1);
    return QStringLiteral("%1 像素（无像素间距）").arg(value, 0, 'f', 1);
}

Measurement measure(QPointF from, QPointF to, const std::optional<Spacing>& spacing) {
    const double dx = to.x() - from.x();
    const double dy = to.y() - from.y();
    if (spacing && spacing->row > 0 && spacing->column > 0) {
        return {std::hypot(dx * spacing->column, dy * spacing->row), true};
    }
    return {std::hypot(dx, dy), false};
}

}  // namespace dicomviewer
