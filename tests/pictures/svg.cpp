#include "tests/pictures/svg.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "base/utf8.h"
#include "pc/cp437.h"

namespace pictures {
namespace {

using pc::kColumns;
using pc::kRows;

// The 16 colours of the PC text modes (the CGA palette, dark yellow as brown).
constexpr std::array<const char*, 16> kPalette{
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// Foreground in bits 0-3, background in bits 4-6, bit 7 blinks the foreground.
int fg_of(std::uint8_t attr) {
    return attr & 0x0F;
}
int bg_of(std::uint8_t attr) {
    return (attr >> 4) & 0x07;
}
bool blinks(std::uint8_t attr) {
    return (attr & 0x80) != 0;
}

// Font size and baseline for a cell: a monospace advance of 0.6 em is the
// cell's width, and the descent stays inside the cell.
constexpr const char* kFontSize = "15";
constexpr int kBaseline = 12;

constexpr std::uint8_t kFullBlock = 0xDB;
constexpr std::uint8_t kLowerHalf = 0xDC;
constexpr std::uint8_t kUpperHalf = 0xDF;

// Blank cells and the full and half blocks are drawn as areas of colour, so
// that the frames they build join without seams whatever the font; every
// other cell is a glyph of the font.
bool drawn_as_area(std::uint8_t ch, std::uint8_t attr) {
    if (pc::cp437::glyph(ch) == U' ') return true;
    if (blinks(attr)) return false;  // a blinking block blinks as a glyph
    return ch == kFullBlock || ch == kLowerHalf || ch == kUpperHalf;
}

// The colour of the upper (half 0) or lower (half 1) half of a cell drawn as
// an area; for a glyph cell, its background.
int area_colour(std::uint8_t ch, std::uint8_t attr, int half) {
    if (!drawn_as_area(ch, attr) || pc::cp437::glyph(ch) == U' ') return bg_of(attr);
    if (ch == kFullBlock) return fg_of(attr);
    const bool upper_lit = ch == kUpperHalf;
    return (half == 0) == upper_lit ? fg_of(attr) : bg_of(attr);
}

struct Run {
    int x, width, colour;  // in cells
    int top, height;       // in half rows
};

// Text content of an XML element, UTF-8.
void escape_into(std::string& out, std::string_view utf8) {
    for (char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
}

}  // namespace

std::string display_svg(const pc::DisplayBuffer& display, pc::CursorPos cursor,
                        std::string_view title) {
    const auto ch = [&](int col, int row) {
        return display[static_cast<std::size_t>((row * kColumns + col) * 2)];
    };
    const auto at = [&](int col, int row) {
        return display[static_cast<std::size_t>((row * kColumns + col) * 2 + 1)];
    };
    constexpr int half_height = kCellHeight / 2;

    // The commonest area colour fills the picture; the rest are runs along
    // half rows, each run joined to an equal one right below it.
    std::array<int, 16> count{};
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col)
            for (int half = 0; half < 2; ++half)
                ++count[area_colour(ch(col, row), at(col, row), half)];
    int base = 0;
    for (int c = 1; c < 16; ++c)
        if (count[c] > count[base]) base = c;

    std::vector<Run> runs;
    // (x, width) of a run that ends on the half row above -> its index
    std::map<std::pair<int, int>, std::size_t> open;
    for (int hrow = 0; hrow < kRows * 2; ++hrow) {
        std::map<std::pair<int, int>, std::size_t> next;
        const int row = hrow / 2;
        for (int col = 0; col < kColumns;) {
            const int colour = area_colour(ch(col, row), at(col, row), hrow % 2);
            int end = col + 1;
            while (end < kColumns && area_colour(ch(end, row), at(end, row), hrow % 2) == colour)
                ++end;
            if (colour != base) {
                const auto key = std::make_pair(col, end - col);
                auto above = open.find(key);
                if (above != open.end() && runs[above->second].colour == colour) {
                    ++runs[above->second].height;
                    next[key] = above->second;
                } else {
                    runs.push_back({col, end - col, colour, hrow, 1});
                    next[key] = runs.size() - 1;
                }
            }
            col = end;
        }
        open = std::move(next);
    }

    std::string out;
    out.reserve(32 * 1024);
    const int width = kColumns * kCellWidth;
    const int height = kRows * kCellHeight;
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) +
           " " + std::to_string(height) + "\" font-family=\"monospace\" font-size=\"" + kFontSize +
           "\">\n";
    out += "<title>";
    escape_into(out, title);
    out += "</title>\n";

    bool any_blink = false;
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col)
            any_blink =
                any_blink || (blinks(at(col, row)) && !drawn_as_area(ch(col, row), at(col, row)));
    if (any_blink)
        out +=
            "<style>.blink{animation:blink 1s steps(1) infinite}"
            "@keyframes blink{50%{visibility:hidden}}</style>\n";

    out += "<rect width=\"100%\" height=\"100%\" fill=\"" + std::string(kPalette[base]) + "\"/>\n";
    for (const Run& r : runs) {
        out += "<rect x=\"" + std::to_string(r.x * kCellWidth) + "\" y=\"" +
               std::to_string(r.top * half_height) + "\" width=\"" +
               std::to_string(r.width * kCellWidth) + "\" height=\"" +
               std::to_string(r.height * half_height) + "\" fill=\"" + kPalette[r.colour] +
               "\"/>\n";
    }

    // Glyphs: along each row, one text element for each run of glyphs of
    // one colour (cells drawn as areas between them do not end a run), and
    // in it one span for each word of adjacent glyphs, each glyph at the x
    // of its cell so that the columns hold whatever the font's advance.
    // (Renderers that take only a span's first x still start each word in
    // its column; at this font size a monospace advance is the cell.) The
    // baseline leaves the font's descent inside the cell.
    for (int row = 0; row < kRows; ++row) {
        const auto glyph_cell = [&](int col) { return !drawn_as_area(ch(col, row), at(col, row)); };
        for (int col = 0; col < kColumns;) {
            if (!glyph_cell(col)) {
                ++col;
                continue;
            }
            const std::uint8_t attr = at(col, row);
            const auto same_colour = [&](int c) {
                return fg_of(at(c, row)) == fg_of(attr) && blinks(at(c, row)) == blinks(attr);
            };
            std::vector<std::string> words;  // x list and text of each span
            int end = col;
            while (end < kColumns) {
                if (!glyph_cell(end)) {
                    ++end;
                    continue;
                }
                if (!same_colour(end)) break;
                std::string xs, text;
                for (; end < kColumns && glyph_cell(end) && same_colour(end); ++end) {
                    if (!xs.empty()) xs += ' ';
                    xs += std::to_string(end * kCellWidth);
                    escape_into(text, base::utf8::encode(pc::cp437::glyph(ch(end, row))).view());
                }
                words.push_back("x=\"" + xs + "\">" + text);
            }
            out += "<text y=\"" + std::to_string(row * kCellHeight + kBaseline) + "\" fill=\"" +
                   kPalette[fg_of(attr)] + "\"" + (blinks(attr) ? " class=\"blink\"" : "");
            if (words.size() == 1) {
                out += " " + words[0] + "</text>\n";
            } else {
                out += ">";
                for (const std::string& w : words) out += "<tspan " + w + "</tspan>";
                out += "</text>\n";
            }
            col = end;
        }
    }

    // The cursor: the underline of the two bottom scan lines, in the colour
    // of its cell's foreground.
    if (cursor.row < kRows && cursor.col < kColumns) {
        out += "<rect x=\"" + std::to_string(cursor.col * kCellWidth) + "\" y=\"" +
               std::to_string(cursor.row * kCellHeight + kCellHeight - 2) + "\" width=\"" +
               std::to_string(kCellWidth) + "\" height=\"2\" fill=\"" +
               kPalette[fg_of(at(cursor.col, cursor.row))] + "\"/>\n";
    }
    out += "</svg>\n";
    return out;
}

}  // namespace pictures
