// The preview window's rules without widgets: zoom steps and limits, paging and
// its buttons, the place of sheet and scroll bars, wheel steps.
#pragma once

#include <optional>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace printing {

// The zoom list and the two zoom buttons.
class PreviewZoom {
public:
    static constexpr int kMaxPercent = 150;
    static constexpr int kMinPercent = 55;
    static QStringList entries();
    // The list's text for a zoom: zoom × 100 and "%" (0.8 gives "80%").
    static QString textOf(float zoom);
    // The number in a list text without its last character; nullopt when there is none.
    static std::optional<double> percentOf(const QString& text);
    // Whether the box may step or show text: the zoom shown now (current), or a number
    // followed by "%" between kMinPercent and kMaxPercent.
    static bool accepts(const QString& text, float current);
    // What the box says of text it does not accept.
    static QString refusalText();

    QString text;
    bool upEnabled = true;
    bool downEnabled = true;

    // The new zoom after 放大 / 缩小 / a chosen entry, or nullopt when the zoom stays.
    std::optional<float> zoomIn();
    std::optional<float> zoomOut();
    std::optional<float> choose(const QString& entry);
};

// The page shown, the page count and the two page buttons.
class PreviewPaging {
public:
    int PageCount = 0;
    int PreviewPage = 1;
    bool upEnabled = false;
    bool downEnabled = true;

    // After the page count was taken: page 1, 上一页 off, 下一页 on unless there is one page.
    void reset(int pageCount);
    // 下一页 / 上一页: true when the new PreviewPage is to be rendered.
    bool pageDown();
    bool pageUp();
    QString pageText() const;
    QString countText() const;
};

// Where the sheet and the scroll bars go in a preview area of W × H millimetres for a
// sheet FW × FH; bars are kScrollBarThickness thick.
struct PreviewAreaLayout {
    static constexpr double kScrollBarThickness = 4.498;
    QRectF hscroll, vscroll, corner;
    bool hVisible = false, vVisible = false, cornerVisible = false;
    QPointF frame;   // top-left of the sheet
    int hMax = 0;    // as handed to the bars (a bar holds a negative Max at 0)
    int vMax = 0;
};
PreviewAreaLayout LayoutPreviewArea(double W, double H, double FW, double FH);

// Scroll units a wheel turn moves the vertical bar (whole notches of 120, toward zero).
int wheelUnits(int delta);

}  // namespace printing
