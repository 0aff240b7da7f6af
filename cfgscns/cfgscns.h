// The three stored screen images, back to back: the main template screen,
// the Make a Disk box and the error box, each laid out like the display.
#pragma once

#include <array>
#include <cstdint>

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
};
// Where the boxes of images 1 and 2 stand: the cells put over the form.
inline constexpr Box kMakeDiskBox{16, 3, 59, 18};
inline constexpr Box kErrorBox{19, 5, 61, 13};
// Where the help texts are written, inside the help frame of image 0.
inline constexpr Box kHelpWindow{56, 1, 77, 10};

}  // namespace cfgscns

extern const std::array<std::uint8_t, cfgscns::kImages * pc::kDisplayBytes> SCNTBL;
