// What a display cell becomes on a terminal: the glyph of its code page 437
// byte and the terminal colours of its PC attribute. No byte of the display
// ever reaches the terminal as it is.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace hosts::term {

enum class ColorMode {
    Colors16,  // 16 foregrounds (setaf 0-15), 8 backgrounds
    Colors8,   // 8 foregrounds, bright ones in bold
    Mono,      // light backgrounds in reverse video, the rest plain
};

ColorMode color_mode_for(int terminal_colors);

// Terminal colours are in ANSI order, -1 where the mode has none.
struct Style {
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    friend bool operator==(const Style&, const Style&) = default;
};

// PC colour number 0-15 to ANSI: the PC puts blue in bit 0 and red in bit 2,
// ANSI the other way round.
constexpr int ansi_color(int pc) {
    return (pc & 0x0A) | ((pc & 1) << 2) | ((pc & 4) >> 2);
}

// Foreground in bits 0-3, background in bits 4-6, blink in bit 7. With
// colours, every style names both, so the terminal's default colours, which
// the PC has no name for, are never used.
Style style_of(std::uint8_t attr, ColorMode mode);

// The UTF-8 glyph of byte b: every byte has one, 0x00, 0x20 and 0xFF blank.
std::string_view utf8_glyph(std::uint8_t b);

// Without UTF-8: the vt100 line-drawing character that draws b ('q' for the
// horizontal lines, '}' for the pound sign), or 0 when it has none.
char acs_glyph(std::uint8_t b);
// The lines, blocks and shades, 0xB0-0xDF.
constexpr bool is_line_or_block(std::uint8_t b) {
    return b >= 0xB0 && b <= 0xDF;
}

// An ASCII look-alike (a printable character 0x20-0x7E) for every byte.
char ascii_glyph(std::uint8_t b);

// In a locale whose characters are one byte each (ISO 8859-1, -15...): the
// byte of each glyph its character set has, 0 for the rest. ASCII and the
// blanks are the same in every such set and left at 0; no glyph gets a C1
// control byte (0x80-0x9F), which a terminal would obey.
using NarrowGlyphs = std::array<std::uint8_t, 256>;
// Those of the current LC_CTYPE locale, by the C library's own conversion.
NarrowGlyphs locale_glyphs();

}  // namespace hosts::term
