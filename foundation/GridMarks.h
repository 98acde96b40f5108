// How a result grid shows whether it holds rows: the empty mark (no highlight, white
// grid lines) and the filled mark (highlight, grid lines in the button-shadow colour).
#pragma once

#include <cstdint>

namespace grid {
class FlexGrid;
}

namespace foundation {

// The grid-line colour of a filled list: the system colour of button shadows.
inline constexpr std::int32_t kButtonShadowColor = static_cast<std::int32_t>(0x80000010u);
inline constexpr std::int32_t kWhite = 0xFFFFFF;

// Empty mark: highlighting never and white grid lines; filled: the given highlight
// mode (1 always, 2 while focused) and button-shadow lines.
void setEmptyMark(grid::FlexGrid& g);
void setFilledMark(grid::FlexGrid& g, int highlight = 1);
bool hasEmptyMark(const grid::FlexGrid& g);

}  // namespace foundation
