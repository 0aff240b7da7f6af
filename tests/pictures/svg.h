// The PC's 80 x 25 text display as an SVG picture: each cell's background
// and foreground in the 16 colours of the PC text modes, code page 437
// glyphs in a monospace font at fixed cell positions, and the cursor.
#pragma once

#include <string>
#include <string_view>

#include "pc/machine.h"

namespace pictures {

// A cell is kCellWidth x kCellHeight picture units, as on a VGA text screen.
inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 16;

// `title` becomes the picture's <title>. A cursor outside the screen is not
// drawn.
std::string display_svg(const pc::DisplayBuffer& display, pc::CursorPos cursor,
                        std::string_view title);

}  // namespace pictures
