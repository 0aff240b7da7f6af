// The three stored screen images, back to back: the main template screen,
// the Make a Disk box and the error box, 4,000 bytes each.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<std::uint8_t, 12000> SCNTBL;
