// The report editor's panel geometry without widgets: the design places, what the
// window size and the screen size change, the view tabs' and side-panel tabs' colours.
#pragma once

#include <array>
#include <cstdint>

namespace editor::layout {

// A place in the units of its container (twips on the form, pixels in a pixel-scaled panel).
struct Box {
    int left = 0, top = 0, width = 0, height = 0;
    int right() const { return left + width; }
    bool operator==(const Box&) const = default;
};

// The panels placed directly on the form, in twips.
struct FormPanels {
    Box Pictool, Picbottom, Picdata, Pictitle, Picdata2, Picpic, RptPictureBox;
    bool operator==(const FormPanels&) const = default;
};
FormPanels designPanels();

// Twips to pixels and back at 15 twips per pixel, rounded half to even.
int px(double twips);
int tw(double pixels);

// The window resize: heights only when the outer height H is above 8000 twips, widths
// and the picture column only when the outer width W is above 9000 twips.
// sw/sh the inner size in twips; dcmtoolWidthPx the tool panel's width in pixels.
struct WindowSize {
    int sw = 0, sh = 0, w = 0, h = 0;
};
void layoutWindow(FormPanels& p, const WindowSize& size, int fitToScreen, int viewMode, int dcmtoolWidthPx);

// Applying the view: with fitToScreen 0 the picture column follows the panel shown.
void placePictureColumn(FormPanels& p, int fitToScreen, int viewMode);

// The picture panel laid out for its inner size (pixels).
struct PicpicLayout {
    int toolLeft = 0;       // Picdcmtool and TreeView1
    int dcmtoolHeight = 0;
    int viewerSide = 0;     // ezDICOMX1 at (3, 3)
    int treeSeparatorY = 0; // horizontal separator from x = sw - treeWidth - 1 to sw
    int columnSeparatorX = 0;
};
PicpicLayout layoutPicpic(int sw, int sh, int dcmtoolWidth, int treeWidth, int treeHeight);

// The information panel's side panel for the panel's inner size (pixels); the narrative
// boxes' width only with fitToScreen 1 (0 otherwise: unchanged).
struct InfoLayout {
    bool widen = false;       // the panel is wider than one pixel
    int sidePanelWidth = 0;
    bool heighten = false;    // more than 24 pixels remain below the side panel's top
    int sidePanelHeight = 0;
    int viewportHeight = 0;   // Picmc, below the tab row
    int narrativeRight = 0;   // Text15/Text16 end here with fitToScreen 1, else 0
};
InfoLayout layoutInfoPanel(int sw, int sh, int sidePanelTop, int fitToScreen);

// The screen-height adjustment inside the information panel (pixels).
struct ScreenAdjustment {
    int sidePanelDown = 0, text15Grow = 0, text16Down = 0, text16Grow = 0, label17Down = 0;
    bool operator==(const ScreenAdjustment&) const = default;
};
ScreenAdjustment screenHeightAdjustment(int screenHeightPx);

// The colours of a Brissel tab: its picture area and its caption area.
struct TabColours {
    std::int32_t picture = 0, caption = 0;
    bool operator==(const TabColours&) const = default;
};
// The view tabs from GradientColorA and PanelBackColor of the current palette.
TabColours selectedViewTab();
TabColours unselectedViewTab();
// The side-panel tabs from GradientColorA.
TabColours selectedSideTab();
TabColours unselectedSideTab();

}  // namespace editor::layout
