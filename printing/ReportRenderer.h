// Lays out one report page by page onto a drawing surface: the page header, the
// picture row on page 1, the five body sections with wrapped text, the page footer.
#pragma once

#include <array>
#include <QDateTime>
#include <QString>

#include "DrawingSurface.h"
#include "PrintFields.h"
#include "ReportPrintSettings.h"

namespace printing {

enum class RenderMode { Print, Preview };

// The working page in the surface's layout units (millimetres, scaled in the preview).
struct PageGeometry {
    double left = 0, right = 0, top = 0, bottom = 0;
    double hjj = 0, hjj2 = 0;
    std::array<double, 4> djj{};
    double picWidth = 0;
    double pageWidth = 0, pageHeight = 0;
    double offsetX = 0, offsetY = 0;
    double bottomReserve = 0;
    double ratio = 1;  // preview scale of the stored millimetres
};

// What the preview window holds for the renderer.
struct ReportContent {
    FieldTexts fieldTexts;
    std::array<QString, 4> picturePaths;  // empty: the report has no such picture
    QString hospitalName;
    QString logoPath;  // head.bmp in the program folder
    QDateTime printTime;
};

enum class RenderResult { Completed, Stopped, Failed };

// A one-line text fitted into a width: the font to draw it in and what to draw.
struct FittedText {
    ReportFont font;
    QString text;
};
// Fits text into width (device units): in font when it fits; else at a smaller size, down to
// 7 points × scale; else cut at that size and ended with "…" (empty when not even "…" fits).
// A whole text is never cut: it goes on down to 5 points × scale and, when it does not fit even
// then, is drawn narrower at that size, down to a hundredth of its width; empty only when width
// leaves no room at all. Leaves the surface in the returned font.
FittedText FitText(DrawingSurface& surface, const ReportFont& font, const QString& text, double width,
                   double scale = 1, bool whole = false);

class ReportRenderer {
public:
    ReportRenderer(ReportPrintSettings& settings, const ReportContent& content, DrawingSurface& surface,
                   RenderMode mode);

    // Draws the report from page 1. In the preview, previewPage n > 0 stops after page n;
    // 0 draws every page. A complete rendering sets PageCount; a failure shows its message.
    RenderResult RenderReport(int previewPage);

    // The geometry of the mode (set by RenderReport; tests call it alone).
    void MeasureLineHeights();
    void ComputeBottomReserve();
    const PageGeometry& geometry() const { return g_; }

private:
    struct Failure {
        int number;
        QString description;
    };
    static void showFailure(const Failure& f);

    void ApplyFontZoomed(int n);
    void ApplyFont(int n);
    double textWidth(const QString& text) const;
    double textHeight() const;
    double lineHeightOf(int n, bool zoomed);
    void print(const QString& text);
    void rule();
    int slotField(int slot) const;
    QString slotText(int slot) const;
    ReportFont zoomedFont(int n) const;
    void printSlot(int slot, int labelFont, int valueFont, double x, double right);
    void printCentred(const QString& text, int n, double left, double width);

    void DrawPageHeader(bool newPage);
    void drawHeaderBody();
    void DrawPageFooter();
    bool CheckPageBreak(int previewPage);
    // Prints a body text line by line, each line of the stored text (whatever its breaks) wrapped at
    // the body's width; true when the preview stopped after its page.
    bool PrintWrappedText(const QString& text, int fontNumber, int previewPage);
    void drawPictures();

    ReportPrintSettings& s_;
    const ReportContent& c_;
    DrawingSurface& surface_;
    RenderMode mode_;
    PageGeometry g_;
    double x_ = 0, y_ = 0;
    int penWidth_ = 1;
};

}  // namespace printing
