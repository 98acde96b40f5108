#include "EditorLayout.h"

#include <algorithm>
#include <cmath>

#include "Mmain.h"

namespace editor::layout {

namespace {
constexpr int kTwipsPerPixel = 15;
constexpr int kColumnGaps = 230;   // margins 60 left, 50 right and two gaps of 60
constexpr int kColumnGap = 60;
constexpr int kSideTabRow = 22;    // 330 twips: the side panel's tab row
}  // namespace

int px(double twips) { return static_cast<int>(std::nearbyint(twips / kTwipsPerPixel)); }
int tw(double pixels) { return static_cast<int>(std::nearbyint(pixels * kTwipsPerPixel)); }

FormPanels designPanels() {
    FormPanels p;
    p.Pictool = {0, 0, 15240, 1020};
    p.Picbottom = {0, 10590 - 495, 15240, 495};
    p.Picdata = {60, 1080, 2760, 9000};
    p.Pictitle = {2880, 1080, 9855, 330};
    p.Picdata2 = {2880, 1400, 9975, 8550};
    p.Picpic = {2880, 1400, 10095, 8685};
    p.RptPictureBox = {12900, 1080, 2390, 8880};
    return p;
}

void placePictureColumn(FormPanels& p, int fitToScreen, int viewMode) {
    if (fitToScreen != 0 || (viewMode != 0 && viewMode != 1)) return;
    const Box& shown = viewMode == 1 ? p.Picpic : p.Picdata2;
    p.RptPictureBox.left = shown.right() + kColumnGap;
}

void layoutWindow(FormPanels& p, const WindowSize& size, int fitToScreen, int viewMode, int dcmtoolWidthPx) {
    // The toolbar and the bottom strip are docked: they follow the window always.
    p.Pictool.width = size.sw;
    p.Picbottom.width = size.sw;
    p.Picbottom.top = size.sh - p.Picbottom.height;
    if (size.h > 8000) {
        p.Picpic.height = size.sh - p.Picpic.top - p.Picbottom.height;
        p.Picdata2.height = p.Picpic.height;
        p.Picdata.height = size.sh - p.Picdata.top - p.Picbottom.height;
        p.RptPictureBox.height = size.sh - p.RptPictureBox.top - p.Picbottom.height;
    }
    if (size.w <= 9000) return;
    const int free = size.sw - p.Picdata.width - p.RptPictureBox.width - kColumnGaps;
    if (fitToScreen == 1) {
        p.Picpic.width = free;
        p.Picdata2.width = p.Picpic.width;
        p.Pictitle.width = p.Picpic.width;
        p.RptPictureBox.left = p.Picpic.right() + kColumnGap;
    } else if (fitToScreen == 0) {
        const int wanted = tw(dcmtoolWidthPx) + p.Picpic.height + 30;
        p.Picpic.width = std::min(free, wanted);
        // Any view but the picture view keeps the column beside the information panel.
        placePictureColumn(p, 0, viewMode == 1 ? 1 : 0);
    }
}

PicpicLayout layoutPicpic(int sw, int sh, int dcmtoolWidth, int treeWidth, int treeHeight) {
    PicpicLayout l;
    l.toolLeft = sw - dcmtoolWidth - 1;
    l.dcmtoolHeight = sh - treeHeight - 5;
    l.viewerSide = std::min(sw - dcmtoolWidth - 6, sh - 6);
    l.treeSeparatorY = treeHeight + 1;
    l.columnSeparatorX = sw - treeWidth - 2;
    return l;
}

InfoLayout layoutInfoPanel(int sw, int sh, int sidePanelTop, int fitToScreen) {
    InfoLayout l;
    l.widen = sw > 1;
    if (l.widen) {
        l.sidePanelWidth = sw - 2;
        if (fitToScreen == 1) l.narrativeRight = sw - 5;
    }
    l.heighten = sidePanelTop + 24 < sh;
    if (l.heighten) {
        l.sidePanelHeight = sh - sidePanelTop - 1;
        l.viewportHeight = l.sidePanelHeight - kSideTabRow;
    }
    return l;
}

ScreenAdjustment screenHeightAdjustment(int screenHeightPx) {
    if (screenHeightPx <= 768) return {};
    const double d = screenHeightPx - 768;
    const int half = static_cast<int>(std::nearbyint(d / 2));
    const int quarter = static_cast<int>(std::nearbyint(d / 4));
    return {half, quarter, quarter, quarter, quarter};
}

namespace {
using foundation::ShiftColor;
using foundation::SkinPalette;
std::int32_t gradientA(int delta) { return ShiftColor(SkinPalette[foundation::GradientColorA], delta); }
}  // namespace

TabColours selectedViewTab() {
    return {ShiftColor(SkinPalette[foundation::PanelBackColor], 10), gradientA(-20)};
}
TabColours unselectedViewTab() { return {gradientA(60), gradientA(5)}; }
TabColours selectedSideTab() { return {gradientA(30), gradientA(10)}; }
TabColours unselectedSideTab() { return {gradientA(80), gradientA(40)}; }

}  // namespace editor::layout
