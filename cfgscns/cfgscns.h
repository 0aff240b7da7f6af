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

// Where the boxes of images 1 and 2 stand, corners included: the cells that
// are put over the form.
struct Box {
    int left, top, right, bottom;
};
inline constexpr Box kMakeDiskBox{16, 3, 59, 18};
inline constexpr Box kErrorBox{19, 5, 61, 13};

}  // namespace cfgscns

extern const std::array<std::uint8_t, cfgscns::kImages * pc::kDisplayBytes> SCNTBL;
