#include "hosts/terminal/cellmap.h"

#include <array>
#include <climits>
#include <cwchar>
#include <string>

#include "base/utf8.h"
#include "pc/cp437.h"

namespace hosts::term {
namespace {

// ASCII look-alikes, 16 bytes a line from 0x00: the control bytes' PC
// glyphs, ASCII itself (0x7F is the house), then accented letters, lines
// ('-', '|' and '+' at the joints), blocks ('#') and symbols.
constexpr std::string_view kAscii =
    " oo****o#o#mfdd*"
    "><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--//!<>"
    "###|++++++|+++++"
    "++++-++++++++-++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
static_assert(kAscii.size() == 256);

// The vt100 alternate character set for 0xB0-0xDF: shades become the
// checkerboard, double lines single ones, blocks the solid block.
constexpr std::string_view kAcsFrom0xB0 =
    "aaaxuuukkuxkjjjk"
    "mvwtqnttmlvwtqnv"
    "vwwmmllnnjl00000";
static_assert(kAcsFrom0xB0.size() == 48);

// Plain bytes, made before main: no lock at first use, nothing to free at
// the end.
const std::array<base::utf8::Encoded, 256> kUtf8 = [] {
    std::array<base::utf8::Encoded, 256> t;
    for (int b = 0; b < 256; ++b)
        t[static_cast<std::size_t>(b)] =
            base::utf8::encode(pc::cp437::glyph(static_cast<std::uint8_t>(b)));
    return t;
}();

}  // namespace

ColorMode color_mode_for(int terminal_colors) {
    if (terminal_colors >= 16) return ColorMode::Colors16;
    if (terminal_colors >= 8) return ColorMode::Colors8;
    return ColorMode::Mono;
}

Style style_of(std::uint8_t attr, ColorMode mode) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    Style s;
    s.blink = (attr & 0x80) != 0;
    switch (mode) {
        case ColorMode::Colors16:
            s.fg = ansi_color(fg);
            s.bg = ansi_color(bg);
            break;
        case ColorMode::Colors8:
            s.fg = ansi_color(fg & 7);
            s.bg = ansi_color(bg);
            s.bold = (fg & 8) != 0;
            break;
        case ColorMode::Mono:
            // Light grey and cyan backgrounds carry the highlights and boxes.
            s.reverse = bg == 7 || bg == 3;
            s.bold = (fg & 8) != 0;
            break;
    }
    return s;
}

std::string_view utf8_glyph(std::uint8_t b) {
    return kUtf8[b].view();
}

NarrowGlyphs locale_glyphs() {
    NarrowGlyphs out{};
    for (int b = 0; b < 256; ++b) {
        const char32_t u = pc::cp437::glyph(static_cast<std::uint8_t>(b));
        if (u < 0x80 || u == 0xA0) continue;  // ASCII and the blanks are the same everywhere
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(u), &state);
        const auto byte = static_cast<std::uint8_t>(bytes[0]);
        if (n == 1 && byte >= 0xA0) out[static_cast<std::size_t>(b)] = byte;
    }
    return out;
}

char acs_glyph(std::uint8_t b) {
    if (is_line_or_block(b)) return kAcsFrom0xB0[b - 0xB0];
    switch (b) {
        case 0x04: return '`';  // diamond
        case 0x07:
        case 0xF9:
        case 0xFA: return '~';  // bullet
        case 0x9C: return '}';  // pound sign
        case 0xE3: return '{';  // pi
        case 0xF1: return 'g';  // plus/minus
        case 0xF2: return 'z';  // greater or equal
        case 0xF3: return 'y';  // less or equal
        case 0xF8: return 'f';  // degree
        case 0xFE: return '0';  // square
        default: return 0;
    }
}

char ascii_glyph(std::uint8_t b) {
    return kAscii[b];
}

}  // namespace hosts::term
