// Compile-time assembly of a screen image from text maps and attribute
// rectangles. A map line is UTF-8 with the code page 437 glyphs the images
// use; a line of the wrong width or a glyph outside that set stops the build
// (a throw in a constant expression), so a slip in a map cannot ship.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "base/utf8.h"
#include "cfgscns/cfgscns.h"
#include "pc/machine.h"

namespace cfgscns {

using Image = pc::DisplayBuffer;

struct MapError {
    const char* what;
};

// The glyphs of the images besides printable ASCII.
struct GlyphByte {
    char32_t glyph;
    std::uint8_t byte;
};
inline constexpr std::array<GlyphByte, 11> kGlyphs{{
    {U'█', 0xDB},
    {U'▀', 0xDF},
    {U'▄', 0xDC},
    {U'─', 0xC4},
    {U'│', 0xB3},
    {U'┌', 0xDA},
    {U'┐', 0xBF},
    {U'└', 0xC0},
    {U'┘', 0xD9},
    {U'↓', 0x19},
    {U'↑', 0x18},
}};

constexpr std::uint8_t byte_of(char32_t u) {
    if (u >= 0x20 && u <= 0x7E) return static_cast<std::uint8_t>(u);
    for (const GlyphByte& g : kGlyphs)
        if (g.glyph == u) return g.byte;
    throw MapError{"glyph not in the image character set"};
}

// Decodes one UTF-8 sequence at text[pos] and advances pos past it.
constexpr char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const base::utf8::Decoded d = base::utf8::decode(text.substr(pos));
    if (d.status == base::utf8::Status::Incomplete) throw MapError{"UTF-8 sequence cut short"};
    if (d.status != base::utf8::Status::Ok) throw MapError{"malformed UTF-8"};
    pos += d.length;
    return d.code_point;
}

constexpr std::size_t offset_of(int col, int row) {
    return static_cast<std::size_t>((row * pc::kColumns + col) * 2);
}

// Every cell a space in `attr`.
constexpr Image blank(std::uint8_t attr) {
    Image img{};
    for (std::size_t i = 0; i < img.size(); i += 2) {
        img[i] = ' ';
        img[i + 1] = attr;
    }
    return img;
}

// Writes the characters of a rectangle of lines, all of one width, with the
// first line's first glyph at (col, row). Attributes are left alone. Returns
// the width.
constexpr int draw(Image& img, int col, int row, std::initializer_list<std::string_view> lines) {
    int width = -1;
    int y = row;
    for (std::string_view line : lines) {
        int x = col;
        for (std::size_t pos = 0; pos < line.size();) {
            const std::uint8_t b = byte_of(next_code_point(line, pos));
            if (x >= pc::kColumns || y >= pc::kRows) throw MapError{"map runs off the screen"};
            img[offset_of(x, y)] = b;
            ++x;
        }
        if (width < 0) width = x - col;
        if (x - col != width) throw MapError{"map lines differ in width"};
        ++y;
    }
    return width;
}

// The map of a box, which must cover the box exactly.
constexpr void draw(Image& img, const Box& box, std::initializer_list<std::string_view> lines) {
    const int width = draw(img, box.left, box.top, lines);
    if (width != box.width() || static_cast<int>(lines.size()) != box.height())
        throw MapError{"map does not fit its box"};
}

// Sets the attribute of every cell of a rectangle, both corners included.
struct Paint {
    int left, top, right, bottom;
    std::uint8_t attr;
};

constexpr void paint(Image& img, std::initializer_list<Paint> rules) {
    for (const Paint& p : rules) {
        if (p.left < 0 || p.top < 0 || p.right >= pc::kColumns || p.bottom >= pc::kRows ||
            p.left > p.right || p.top > p.bottom)
            throw MapError{"paint rectangle off the screen"};
        for (int y = p.top; y <= p.bottom; ++y)
            for (int x = p.left; x <= p.right; ++x) img[offset_of(x, y) + 1] = p.attr;
    }
}

}  // namespace cfgscns
