// The three stored screen images, back to back: the main template screen,
// the Make a Disk box and the error box, each laid out like the display.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine.h"

namespace cfgscns {
inline constexpr int kImages = 3;
}

extern const std::array<std::uint8_t, cfgscns::kImages * pc::kDisplayBytes> SCNTBL;
