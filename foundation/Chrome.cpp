#include "Chrome.h"

#include <cmath>

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include "Mmain.h"
#include "drawpanel/DrawPanel.h"

namespace foundation {

QColor colorOf(std::int32_t bgr) {
    if (bgr < 0) {
        // A system colour: the few the palette uses.
        const QPalette pal = QApplication::palette();
        switch (bgr & 0xFF) {
        case 13: return pal.color(QPalette::Highlight);
        case 15: return pal.color(QPalette::Button);
        case 16: return pal.color(QPalette::Dark);
        case 22: return pal.color(QPalette::Midlight);
        case 5: return pal.color(QPalette::Base);
        case 8: return pal.color(QPalette::Text);
        default: return pal.color(QPalette::Window);
        }
    }
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

std::int32_t shadeColor(std::int32_t a, std::int32_t b, int i, int n) {
    const RGB16 ca = SplitRGB(a), cb = SplitRGB(b);
    const double f = static_cast<double>(i) / n;
    auto ch = [f](int chA, int chB) { return static_cast<int>(std::nearbyint((chA - chB) * f)) + chB; };
    return ch(ca.red, cb.red) + 256 * ch(ca.green, cb.green) + 65536 * ch(ca.blue, cb.blue);
}

void shadeRows(QPainter& p, std::int32_t a, std::int32_t b, int first, int last, int n, int w, int yOffset) {
    if (n < 1) return;
    for (int i = first; i <= last; ++i) {
        p.setPen(colorOf(shadeColor(a, b, i, n)));
        p.drawLine(0, i + yOffset, w, i + yOffset);
    }
}

void paintLoginTitleStrip(QPainter& p, int w, int h) {
    const int n = h - 2;
    if (n >= 1) shadeRows(p, SkinPalette[GradientColorA], SkinPalette[GradientColorB], 1, n, n, w);
    p.setPen(colorOf(SkinPalette[FrameColor]));
    p.drawLine(0, h - 1, w, h - 1);
}

namespace {
using drawpanel::DrawPanel;

QColor pal(PaletteSlot slot) { return colorOf(SkinPalette[slot]); }

// Shades rows first..last of a panel (row index i drawn at y = i + yOffset).
void shadePanel(DrawPanel& panel, std::int32_t a, std::int32_t b, int first, int last, int n, int yOffset = 0) {
    if (n < 1) return;
    for (int i = first; i <= last; ++i) {
        panel.setForeColor(colorOf(shadeColor(a, b, i, n)));
        panel.Line(0, i + yOffset, panel.ScaleWidth(), i + yOffset);
    }
}

void printCentred(DrawPanel& panel, const QString& caption, int h) {
    panel.setForeColor(Qt::black);
    panel.CurrentX = static_cast<float>((panel.ScaleWidth() - panel.TextWidth(caption)) / 2);
    panel.CurrentY = static_cast<float>((h - panel.TextHeight(caption)) / 2);
    panel.Print(caption);
}

void sideAndBottomEdges(DrawPanel& panel, bool bottom) {
    panel.setForeColor(pal(FrameColor));
    const int w = panel.ScaleWidth(), hh = panel.ScaleHeight();
    panel.Line(0, 0, 0, hh);
    panel.Line(w - 1, 0, w - 1, hh);
    if (bottom) panel.Line(0, hh - 1, w, hh - 1);
}
}  // namespace

void DrawToolLine(DrawPanel& pictool, ToolLineEdge edge) {
    pictool.setForeColor(pal(FrameColor));
    const int y = edge == ToolLineEdge::Bottom ? pictool.ScaleHeight() - 1 : 0;
    pictool.Line(0, y, pictool.ScaleWidth(), y);
}

void DrawDataFrame(DrawPanel& panel) {
    panel.Cls();
    panel.setForeColor(pal(FrameColor));
    panel.Line(0, 0, panel.ScaleWidth(), 0);
    panel.Line(0, 0, 0, panel.ScaleHeight() - 1);
    panel.Line(0, panel.ScaleHeight() - 1, panel.ScaleWidth(), panel.ScaleHeight() - 1);
    panel.Line(panel.ScaleWidth() - 1, 0, panel.ScaleWidth() - 1, panel.ScaleHeight());
}

void DrawTabbedFrame(DrawPanel& panel, OpeningSide side, int opening) {
    const int w = panel.ScaleWidth();
    if (side == OpeningSide::Left)
        DrawOpenFrame(panel, 0, opening);
    else
        DrawOpenFrame(panel, w - opening, w);
}

void DrawOpenFrame(DrawPanel& panel, int gapFrom, int gapTo) {
    panel.Cls();
    panel.setForeColor(pal(FrameColor));
    const int w = panel.ScaleWidth(), h = panel.ScaleHeight();
    if (gapFrom > 0) panel.Line(0, 0, gapFrom, 0);
    if (gapTo < w) panel.Line(gapTo, 0, w, 0);
    panel.Line(0, 0, 0, h - 1);
    panel.Line(0, h - 1, w, h - 1);
    panel.Line(w - 1, 0, w - 1, h);
}

void DrawSideEdges(DrawPanel& panel) { sideAndBottomEdges(panel, false); }

void DrawGradientTitle(DrawPanel& panel, const QString& caption, const TitleBandOptions& options) {
    const int h = SkinPalette[BandHeight];
    if (options.whiteBackFirst)
        panel.setBackColor(Qt::white);
    else
        panel.Cls();
    panel.setForeColor(pal(FrameColor));
    panel.Line(0, 0, panel.ScaleWidth(), 0);
    panel.Line(0, h, panel.ScaleWidth(), h);
    if (options.extraRuleRow >= 0) panel.Line(0, options.extraRuleRow, panel.ScaleWidth(), options.extraRuleRow);
    if (options.pictureRules) {
        panel.setForeColor(colorOf(0xC0C0C0));
        panel.Line(0, 2 * h + 1, panel.ScaleWidth(), 2 * h + 1);
        panel.setForeColor(Qt::white);
        panel.Line(0, 2 * h + 2, panel.ScaleWidth(), 2 * h + 2);
    }
    shadePanel(panel, SkinPalette[GradientColorA], SkinPalette[GradientColorB], 1, h - 1, h - 1);
    if (options.sideEdges) sideAndBottomEdges(panel, options.bottomEdge);
    if (!caption.isEmpty()) printCentred(panel, caption, h);
}

void DrawGradientStrip(DrawPanel& panel, const QString& caption) {
    panel.Cls();
    const int n = panel.ScaleHeight() - 1;
    shadePanel(panel, SkinPalette[GradientColorA], SkinPalette[GradientColorB], 0, n, n);
    panel.setForeColor(pal(FrameColor));
    panel.Line(0, 0, panel.ScaleWidth(), 0);
    sideAndBottomEdges(panel, true);
    printCentred(panel, caption, SkinPalette[BandHeight]);
}

void PaintStatusBar(DrawPanel& panel) {
    const int n = panel.ScaleHeight() - 1;
    shadePanel(panel, SkinPalette[StatusGradientA], SkinPalette[StatusGradientB], 0, n, n);
    sideAndBottomEdges(panel, true);
}

void PaintBottomGradient(DrawPanel& panel) {
    panel.setForeColor(pal(FormBackColor));
    for (int y = 0; y <= 3; ++y) panel.Line(0, y, panel.ScaleWidth(), y);
    panel.setForeColor(pal(FrameColor));
    panel.Line(0, 4, panel.ScaleWidth(), 4);
    const int n = panel.ScaleHeight() - 5;
    shadePanel(panel, SkinPalette[StatusGradientA], SkinPalette[StatusGradientB], 0, n, n, 5);
}

}  // namespace foundation
