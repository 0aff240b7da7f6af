// The SVG of a display read back cell by cell: what a viewer sees in each
// cell (the colours of its upper and lower half, its glyph and the glyph's
// colour) must be what the display holds.
#include "tests/pictures/svg.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cfgtova/mainloop.h"
#include "pc/cp437.h"
#include "tests/support/machine.h"

namespace {

using pictures::kCellHeight;
using pictures::kCellWidth;

// The 16 colours of the PC text modes.
const std::array<std::string, 16> kColours{
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// The index is the colour's number as an attribute holds it, so "#aa5500" gives 6. An unknown
// colour fails the test without stopping it, and -1 matches no real colour.
int colour(const std::string& hex) {
    for (int i = 0; i < 16; ++i)
        if (kColours[static_cast<std::size_t>(i)] == hex) return i;
    ADD_FAILURE() << "not a PC colour: " << hex;
    return -1;
}

// Compared as a whole, so a cell without a glyph must keep glyph_colour at -1 and blink at false
// on both sides.
struct Seen {
    int upper = -1, lower = -1;  // colours of the cell's halves
    char32_t glyph = 0;          // 0: none
    int glyph_colour = -1;
    bool blink = false;
    friend bool operator==(const Seen&, const Seen&) = default;
};

std::u32string decode_utf8(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length and, masked, the top bits. E2 98 BA has n = 3: E2 & 0x0F
        // is 2, then come 0x98 and 0x263A. Expects well-formed UTF-8.
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t u = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k) u = (u << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += u;
        i += static_cast<std::size_t>(n);
    }
    return out;
}

std::string unescape(std::string s) {
    // The ampersand comes last: "&amp;lt;" stands for the text "&lt;" and would otherwise end up
    // as "<".
    for (auto [from, to] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        for (std::size_t p; (p = s.find(from)) != std::string::npos;)
            s.replace(p, std::strlen(from), to);
    return s;
}

struct Picture {
    std::vector<Seen> cells = std::vector<Seen>(pc::kColumns * pc::kRows);
    std::optional<pc::CursorPos> cursor;
    Seen& at(int col, int row) { return cells[static_cast<std::size_t>(row * pc::kColumns + col)]; }
};

// Paints the rects in order and places each glyph at its x.
Picture read_svg(const std::string& svg) {
    Picture p;
    const std::regex full(R"re(<rect width="100%" height="100%" fill="(#[0-9a-f]{6})"/>)re");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(svg, m, full));
    // The page fill reaches every cell first, so a cell that no later rect covers still has its
    // colour.
    for (Seen& c : p.cells) c.upper = c.lower = colour(m[1]);

    const std::regex rect(
        R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)" fill="(#[0-9a-f]{6})"/>)re");
    for (std::sregex_iterator it(svg.begin(), svg.end(), rect), end; it != end; ++it) {
        const int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]);
        const int w = std::stoi((*it)[3]), h = std::stoi((*it)[4]);
        // Areas are whole half cells, 8 units or more high, so 2 marks the cursor. At y = 62 it is
        // in row 3, at unit 14 of the cell.
        if (h == 2) {  // the cursor's underline
            EXPECT_FALSE(p.cursor.has_value());
            EXPECT_EQ(y % kCellHeight, kCellHeight - 2);
            p.cursor = pc::CursorPos{static_cast<std::uint8_t>(y / kCellHeight),
                                     static_cast<std::uint8_t>(x / kCellWidth)};
            continue;
        }
        const int half = kCellHeight / 2;
        // No remainder is negative, so the sum is 0 only when each of the four is.
        EXPECT_EQ(x % kCellWidth + w % kCellWidth + y % half + h % half, 0) << (*it)[0];
        // Counts half rows, the even ones being upper halves: y = 24 with h = 24 covers 3 to 5,
        // the lower half of row 1 and both halves of row 2. A later rect overwrites an earlier
        // one.
        for (int hr = y / half; hr < (y + h) / half; ++hr)
            for (int col = x / kCellWidth; col < (x + w) / kCellWidth; ++col)
                (hr % 2 == 0 ? p.at(col, hr / 2).upper : p.at(col, hr / 2).lower) =
                    colour((*it)[5]);
    }

    const std::regex text(
        R"re(<text y="(\d+)" fill="(#[0-9a-f]{6})"( class="blink")?(.*?)</text>)re");
    // The x list may stand on the text element itself or on a tspan inside it, and both forms
    // match here.
    const std::regex span(R"re((?:<tspan )?x="([\d ]+)">([^<]*))re");
    for (std::sregex_iterator it(svg.begin(), svg.end(), text), end; it != end; ++it) {
        const int row = std::stoi((*it)[1]) / kCellHeight;  // the baseline is in the cell
        const int fg = colour((*it)[2]);
        const bool blink = (*it)[3].matched;
        const std::string body = (*it)[4];
        for (std::sregex_iterator s(body.begin(), body.end(), span); s != end; ++s) {
            std::vector<int> xs;
            std::istringstream in((*s)[1]);
            for (int x; in >> x;) xs.push_back(x);
            // Entities are replaced before counting, so that "&amp;" is one glyph against one x.
            const std::u32string glyphs = decode_utf8(unescape((*s)[2]));
            EXPECT_EQ(xs.size(), glyphs.size()) << (*s)[0];
            for (std::size_t i = 0; i < xs.size() && i < glyphs.size(); ++i) {
                EXPECT_EQ(xs[i] % kCellWidth, 0);
                Seen& c = p.at(xs[i] / kCellWidth, row);
                EXPECT_EQ(c.glyph, 0u) << "two glyphs in one cell";
                c.glyph = glyphs[i];
                c.glyph_colour = fg;
                c.blink = blink;
            }
        }
    }
    return p;
}

// What the cell should look like: blanks and the full and half blocks as
// colour (a blinking block blinks as a glyph), every other byte a glyph.
Seen expected(std::uint8_t ch, std::uint8_t attr) {
    // Bits 0-3 are the foreground, 4-6 the background and 7 the blink: 0x9E is colour 14 on 1,
    // blinking. The background thus stays within 0-7.
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    const bool blink = (attr & 0x80) != 0;
    const char32_t g = pc::cp437::glyph(ch);
    // Tests the glyph and not the byte, so each byte shown as a space counts as blank. Blink is
    // left out, since a blank has nothing to blink.
    if (g == U' ') return {bg, bg};
    if (!blink && ch == 0xDB) return {fg, fg};
    if (!blink && ch == 0xDF) return {fg, bg};
    if (!blink && ch == 0xDC) return {bg, fg};
    return {bg, bg, g, fg, blink};
}

void expect_faithful(const pc::DisplayBuffer& d, pc::CursorPos cursor) {
    const std::string svg = pictures::display_svg(d, cursor, "a <test> & more");
    EXPECT_NE(svg.find("<title>a &lt;test&gt; &amp; more</title>"), std::string::npos);
    Picture p = read_svg(svg);
    int wrong = 0;
    for (int row = 0; row < pc::kRows; ++row)
        for (int col = 0; col < pc::kColumns; ++col) {
            const auto i = static_cast<std::size_t>((row * pc::kColumns + col) * 2);
            const Seen want = expected(d[i], d[i + 1]);
            const Seen& got = p.at(col, row);
            // Each wrong cell is counted but only the first five are described, so a broken
            // picture does not flood the log.
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << "cell " << col << "," << row << " byte " << int(d[i]) << " attr "
                              << int(d[i + 1]) << ": halves " << got.upper << "/" << got.lower
                              << " glyph U+" << std::hex << int(got.glyph) << std::dec << " in "
                              << got.glyph_colour << (got.blink ? " blinking" : "");
        }
    EXPECT_EQ(wrong, 0);
    if (cursor.row < pc::kRows && cursor.col < pc::kColumns)
        EXPECT_EQ(p.cursor, cursor);
    else
        EXPECT_FALSE(p.cursor.has_value());
}

TEST(ScreenSvg, EveryByteInEveryAttributeComesBackCellForCell) {
    // Each attribute with each byte over four screens, runs of one byte and
    // one attribute between them so that areas and words merge.
    for (int screen = 0; screen < 4; ++screen) {
        SCOPED_TRACE("screen " + std::to_string(screen));
        pc::DisplayBuffer d{};
        for (int cell = 0; cell < pc::kColumns * pc::kRows; ++cell) {
            // n runs on from screen to screen, 0 to 7999, so outside the runs each screen has new
            // pairs of byte and attribute.
            const int n = cell + screen * 2000;
            // At 97 cells a run is longer than a row of 80 and goes over a row end. Cells 291 to
            // 387, for one, all hold byte 111 with attribute 33.
            const bool run = (cell / 97) % 3 == 0;  // stretches of equal cells
            const auto i = static_cast<std::size_t>(cell * 2);
            d[i] = static_cast<std::uint8_t>(run ? (cell / 97) * 37 : n % 256);
            // n / 256 shifts the attribute each time the bytes start over: byte 0 has attribute 0
            // at n = 0 and 1 at n = 256. Without it a byte would meet just one attribute here.
            d[i + 1] = static_cast<std::uint8_t>(run ? (cell / 97) * 11 : (n * 7 + n / 256) % 256);
        }
        expect_faithful(d, {static_cast<std::uint8_t>(3 + screen), 40});
    }
}

TEST(ScreenSvg, TheFormAtStartComesBackCellForCell) {
    const support::FreshMachine machine;
    support::RecordingHost host;
    // No key is supplied, so the program draws its form and leaves through NoInput when it first
    // waits for one.
    EXPECT_THROW(MAIN(), pc::NoInput);
    ASSERT_EQ(host.screens.size(), 1u);
    expect_faithful(host.screens[0], host.cursors[0]);
    // Row 25 is one past the last, so the same screen must now come back without a cursor.
    expect_faithful(host.screens[0], {25, 0});  // the cursor hidden
}

}  // namespace
