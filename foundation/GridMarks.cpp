#include "GridMarks.h"

#include "Chrome.h"
#include "grid/FlexGrid.h"

namespace foundation {

void setEmptyMark(grid::FlexGrid& g) {
    g.setHighLight(0);
    g.setGridColor(colorOf(kWhite));
}

void setFilledMark(grid::FlexGrid& g, int highlight) {
    g.setHighLight(highlight);
    g.setGridColor(colorOf(kButtonShadowColor));
}

bool hasEmptyMark(const grid::FlexGrid& g) { return g.HighLight() == 0; }

}  // namespace foundation
