// Code page 437 as Unicode: the glyph of every byte the display can hold.
#pragma once

#include <cstdint>
#include <optional>

namespace pc::cp437 {

// The Unicode code point shown for byte b. Control bytes show their PC glyphs
// (0x01 is U+263A); 0x00, 0x20 and 0xFF show as a blank (U+0020).
char32_t glyph(std::uint8_t b);

// The byte whose glyph is code point u, if code page 437 has it. U+0020 gives
// 0x20; the ASCII range maps to itself.
std::optional<std::uint8_t> from_unicode(char32_t u);

}  // namespace pc::cp437
