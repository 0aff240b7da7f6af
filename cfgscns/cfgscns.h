// The three stored screen images, back to back: the main template screen,
// the Make a Disk box and the error box, each laid out like the display.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/utf8.h"
#include "pc/machine.h"

namespace cfgscns {

inline constexpr int kImages = 3;
inline constexpr int kFormImage = 0;
inline constexpr int kMakeDiskImage = 1;
inline constexpr int kErrorImage = 2;

// A rectangle of cells, both corners included.
struct Box {
    int left, top, right, bottom;
    constexpr int width() const { return right - left + 1; }
    constexpr int height() const { return bottom - top + 1; }
    friend constexpr bool operator==(const Box&, const Box&) = default;
};
// Where the boxes of images 1 and 2 stand: the cells put over the form.
inline constexpr Box kMakeDiskBox{16, 3, 59, 18};
inline constexpr Box kErrorBox{19, 5, 61, 13};
// Where the help texts are written, inside the help frame of image 0.
inline constexpr Box kHelpWindow{56, 1, 77, 10};
// A row every screen of the program leaves blank (each cell
// pc::shows_nothing): a terminal one row short of the display leaves it out
// and shows the rest.
inline constexpr int kSpareRow = 21;

// A line of text at its place, UTF-8 with the images' glyphs.
struct Text {
    int col, row;
    std::string_view text;
    // The cells it covers, a glyph a cell.
    constexpr Box cells() const {
        int glyphs = 0;
        for (char c : text)
            glyphs += base::utf8::is_continuation(static_cast<unsigned char>(c)) ? 0 : 1;
        return {col, row, col + glyphs - 1, row};
    }
};

// The key legend beside the form in image 0, a line a key.
namespace legend {
inline constexpr Text kNext{55, 13, "↓ move to next field"};
inline constexpr Text kPrevious{55, 14, "↑ move to previous field"};
inline constexpr Text kMakeDisk{56, 16, "F1: Make a Disk"};
inline constexpr Text kLoad{56, 17, "F5: Load a Template"};
inline constexpr Text kSave{56, 18, "F6: Save this Template"};
inline constexpr Text kExit{55, 19, "F10: Exit to DOS"};
inline constexpr std::array kLines{kNext, kPrevious, kMakeDisk, kLoad, kSave, kExit};
}  // namespace legend

}  // namespace cfgscns

extern const std::array<std::uint8_t, cfgscns::kImages * pc::kDisplayBytes> SCNTBL;
