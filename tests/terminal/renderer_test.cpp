// The frame renderer against the terminfo entries of the terminals we meet:
// its output, fed to a terminal emulator (libvterm), must show every cell's
// glyph in its colours, never scroll, and cost a byte or two for a typed
// character.
#include "hosts/terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "cfgscns/cfgscns.h"
#include "hosts/terminal/cellmap.h"
#include "hosts/terminal/host.h"
#include "hosts/terminal/terminfo.h"
#include "keyprint.h"
#include "tests/support/terminal.h"

namespace {

using pc::CursorPos;
using pc::DisplayBuffer;
using pc::kColumns;
using namespace hosts::term;
using support::blank_colour;
using support::Cell;
using support::VtTerminal;

constexpr const char* kTerms[] = {"xterm-256color", "xterm", "linux", "screen",
                                  "tmux-256color",  "vt100", "putty", "ansi"};

std::optional<TermCaps> caps_for(const std::string& name) {
    std::string error;
    return load_caps(name, error);
}

void set_cell(DisplayBuffer& d, int row, int col, std::uint8_t ch, std::uint8_t attr) {
    const auto i = static_cast<std::size_t>((row * kColumns + col) * 2);
    d[i] = ch;
    d[i + 1] = attr;
}

// Every byte and every attribute, in many pairings.
DisplayBuffer busy_display() {
    DisplayBuffer d{};
    for (int i = 0; i < pc::kRows * kColumns; ++i)
        set_cell(d, i / kColumns, i % kColumns, static_cast<std::uint8_t>(i),
                 static_cast<std::uint8_t>(i * 37 + i / 256));
    return d;
}

std::string expected_glyph(const VtTerminal& vt, const TermCaps& caps, bool utf8, std::uint8_t ch) {
    if (utf8) return std::string(utf8_glyph(ch));
    const char letter = acs_glyph(ch);
    if (letter != 0 && caps.acs[static_cast<unsigned char>(letter)] != 0)
        return vt.acs_shown(caps.acs[static_cast<unsigned char>(letter)]);
    return std::string(1, ascii_glyph(ch));
}

// The display row that terminal row `row` of a terminal of `rows` rows
// shows: on 24 rows, the spare row is left out.
int display_row(int rows, int row) {
    return rows == 24 && row >= cfgscns::kSpareRow ? row + 1 : row;
}

// The emulator's `rows` rows show the display exactly; returns the number
// of mismatching cells (each reported). A blank shows only its colour, so
// that is all a blank must match.
int mismatches(const VtTerminal& vt, const DisplayBuffer& d, const TermCaps& caps, bool utf8,
               int rows, int skip_row = -1, int skip_col = -1) {
    const ColorMode mode = color_mode_for(caps.colors);
    int bad = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            if (r == skip_row && c == skip_col) continue;
            const auto i = static_cast<std::size_t>((display_row(rows, r) * kColumns + c) * 2);
            const Cell got = vt.at(r, c);
            const Style want = style_of(d[i + 1], mode);
            const std::string glyph = expected_glyph(vt, caps, utf8, d[i]);
            const bool same =
                glyph == " " ? got.glyph == " " && blank_colour(got.fg, got.bg, got.reverse) ==
                                                       blank_colour(want.fg, want.bg, want.reverse)
                             : got.glyph == glyph && got.fg == want.fg && got.bg == want.bg &&
                                   got.bold == want.bold && got.blink == want.blink &&
                                   got.reverse == want.reverse;
            if (!same && ++bad <= 5) {
                ADD_FAILURE() << caps.name << " cell (" << r << "," << c << ") byte " << int(d[i])
                              << " attr " << int(d[i + 1]) << ": got '" << visible(got.glyph)
                              << "' fg " << got.fg << " bg " << got.bg << " bold " << got.bold
                              << " blink " << got.blink << " rev " << got.reverse << "; want '"
                              << visible(glyph) << "' fg " << want.fg << " bg " << want.bg
                              << " bold " << want.bold;
            }
        }
    }
    return bad;
}

struct Rig {
    TermCaps caps;
    bool utf8;
    Renderer renderer;
    VtTerminal vt;
    Rig(TermCaps c, bool u, int rows = 25, int cols = 80)
        : caps(std::move(c)), utf8(u), renderer(caps, u), vt(caps, rows, cols, u) {
        renderer.set_spare_row(cfgscns::kSpareRow);  // as the program has it
        renderer.resize(rows, cols);
    }
    std::string frame(const DisplayBuffer& d, CursorPos cur) {
        std::string out = renderer.frame(d, cur);
        vt.feed(out);
        return out;
    }
};

// Runs `test` on a fresh UTF-8 rig for every terminal of kTerms this
// machine's terminfo knows.
template <class Test>
void on_every_terminal(Test test) {
    for (const char* name : kTerms) {
        std::optional<TermCaps> caps = caps_for(name);
        if (!caps) continue;
        SCOPED_TRACE(name);
        Rig rig(*caps, true);
        test(rig);
    }
}

TEST(Renderer, FirstFrameShowsEveryGlyphAndColourOnEveryTerminal) {
    const DisplayBuffer d = busy_display();
    for (const char* name : kTerms) {
        std::optional<TermCaps> caps = caps_for(name);
        if (!caps) continue;  // not in this machine's terminfo
        for (bool utf8 : {true, false}) {
            SCOPED_TRACE(std::string(name) + (utf8 ? " UTF-8" : " ASCII"));
            Rig rig(*caps, utf8);
            rig.frame(d, CursorPos{5, 10});
            EXPECT_EQ(mismatches(rig.vt, d, rig.caps, utf8, 25), 0);
            EXPECT_EQ(rig.vt.scrolls(), 0);
            EXPECT_EQ(rig.vt.unknown(), "");
            EXPECT_EQ(rig.vt.cursor().row, 5);
            EXPECT_EQ(rig.vt.cursor().col, 10);
            EXPECT_TRUE(rig.vt.cursor().visible);
            EXPECT_EQ(rig.renderer.frame(d, CursorPos{5, 10}), "") << "nothing changed";
        }
    }
}

// Many frames of edits on a screen like the form's: runs of one glyph,
// blank runs in colours (some to the end of the line), text; the cursor
// anywhere or hidden. Every frame must leave every cell right.
TEST(Renderer, FramesOfRunsAndBlanksStayExactOnEveryTerminal) {
    constexpr std::uint8_t kGlyphs[] = {' ', 0x00, 0xFF, 0xC4, 0xDF, 0xDB, 0xB3, 'a', 'Z'};
    constexpr std::uint8_t kAttrs[] = {0x17, 0x1E, 0x70, 0x07, 0x4F, 0x1F, 0x9E};
    for (const char* name : kTerms) {
        std::optional<TermCaps> caps = caps_for(name);
        if (!caps) continue;
        for (const auto& [utf8, multi_byte] :
             {std::pair{true, false}, std::pair{true, true}, std::pair{false, false}}) {
            for (int rows : {25, 24}) {
                SCOPED_TRACE(std::string(name) + (utf8 ? " UTF-8 " : " ASCII ") +
                             (multi_byte ? "multi-byte repeats " : "") + std::to_string(rows) +
                             " rows");
                Rig rig(*caps, utf8, rows, 80);
                rig.renderer.set_repeats({true, multi_byte});
                std::minstd_rand rng(7);
                const auto pick = [&rng](const auto& from) {
                    return from[rng() % std::size(from)];
                };
                DisplayBuffer d{};
                for (int r = 0; r < 25; ++r)
                    for (int col = 0; col < 80; ++col)
                        set_cell(d, r, col, r % 8 == 0 ? 0xC4 : ' ', r % 8 == 0 ? 0x1B : 0x17);
                for (int f = 0; f < 60; ++f) {
                    for (int edits = 1 + static_cast<int>(rng() % 4); edits > 0; --edits) {
                        const int row = static_cast<int>(rng() % 25);
                        const int from = f % 7 == 0 ? 0 : static_cast<int>(rng() % 80);
                        const int len = f % 7 == 0 ? 80 : 1 + static_cast<int>(rng() % 30);
                        const std::uint8_t ch = pick(kGlyphs), attr = pick(kAttrs);
                        for (int col = from; col < std::min(80, from + len); ++col)
                            set_cell(d, row, col, ch, attr);
                    }
                    CursorPos cur{25, 0};
                    if (f % 5 != 0) {
                        cur.row = static_cast<std::uint8_t>(rng() % 25);
                        cur.col = static_cast<std::uint8_t>(rng() % 80);
                    }
                    rig.frame(d, cur);
                    ASSERT_EQ(mismatches(rig.vt, d, rig.caps, utf8, rows), 0) << "frame " << f;
                    ASSERT_EQ(rig.vt.scrolls(), 0) << "frame " << f;
                    ASSERT_EQ(rig.vt.unknown(), "") << "frame " << f;
                    const bool left_out = rows == 24 && cur.row == cfgscns::kSpareRow;
                    if (cur.row < 25 && !left_out) {
                        EXPECT_EQ(display_row(rows, rig.vt.cursor().row), cur.row) << "frame " << f;
                        EXPECT_EQ(rig.vt.cursor().col, cur.col) << "frame " << f;
                    } else if (rig.caps.civis.empty()) {
                        EXPECT_EQ(rig.vt.cursor().row, rows - 1) << "frame " << f;
                        EXPECT_EQ(rig.vt.cursor().col, 79) << "frame " << f;
                    } else {
                        EXPECT_FALSE(rig.vt.cursor().visible) << "frame " << f;
                    }
                }
            }
        }
    }
}

// A row of one glyph goes out as the glyph and the terminal's repeat where
// repeats of such a glyph are on (one byte on the wire, or several), a
// blank row as an erase where the terminal erases in that colour (else as
// a repeat).
TEST(Renderer, RunsGoOutAsRepeatAndErase) {
    for (const Repeats repeats : {Repeats{true, false}, Repeats{true, true}, Repeats{false, false}})
        on_every_terminal([repeats](Rig& rig) {
            SCOPED_TRACE(std::string("ASCII repeats ") + (repeats.ascii ? "on" : "off") +
                         ", others " + (repeats.others ? "on" : "off"));
            rig.renderer.set_repeats(repeats);
            const bool rep = !rig.caps.rep(80).empty();
            DisplayBuffer d = busy_display();
            rig.frame(d, CursorPos{0, 0});
            for (int col = 0; col < 80; ++col) set_cell(d, 10, col, 0xC4, 0x1B);
            const std::string line = rig.frame(d, CursorPos{0, 0});
            for (int col = 0; col < 80; ++col) set_cell(d, 11, col, 'x', 0x1B);
            const std::string letters = rig.frame(d, CursorPos{0, 0});
            for (int col = 0; col < 80; ++col) set_cell(d, 12, col, ' ', 0x17);
            const std::string blank = rig.frame(d, CursorPos{0, 0});
            EXPECT_EQ(mismatches(rig.vt, d, rig.caps, true, 25), 0);
            EXPECT_EQ(rig.vt.scrolls(), 0);
            if (rep && repeats.others)
                EXPECT_LE(line.size(), 40u) << visible(line);
            else
                EXPECT_GE(line.size(), 240u) << "80 glyphs of 3 bytes";
            if (rep && repeats.ascii)
                EXPECT_LE(letters.size(), 30u) << visible(letters);
            else
                EXPECT_GE(letters.size(), 80u) << visible(letters);
            const bool erase_in_colour =
                (rig.caps.bce || color_mode_for(rig.caps.colors) == ColorMode::Mono) &&
                !rig.caps.el.empty();
            if (erase_in_colour || (rep && repeats.ascii))
                EXPECT_LE(blank.size(), 30u) << visible(blank);
            else
                EXPECT_GE(blank.size(), 80u) << "80 spaces: neither erase in colour nor repeat";
        });
}

// vt100 and ansi have no civis: a hidden cursor rests in the bottom-right
// cell of the screen shown (of the window under the too-small message), and
// drawing goes on right from there.
TEST(Renderer, CursorThatCannotHideRestsBottomRight) {
    for (const char* name : {"vt100", "ansi"}) {
        std::optional<TermCaps> caps = caps_for(name);
        if (!caps) continue;
        ASSERT_TRUE(caps->civis.empty()) << name;
        for (int rows : {25, 24}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(rows) + " rows");
            Rig rig(*caps, true, rows, 80);
            DisplayBuffer d = busy_display();
            rig.frame(d, CursorPos{25, 0});
            EXPECT_EQ(rig.vt.cursor().row, rows - 1);
            EXPECT_EQ(rig.vt.cursor().col, 79);
            set_cell(d, 3, 3, 'q', 0x1E);
            rig.frame(d, CursorPos{3, 4});
            EXPECT_EQ(mismatches(rig.vt, d, rig.caps, true, rows), 0);
            EXPECT_EQ(rig.vt.cursor().row, 3);
            EXPECT_EQ(rig.vt.cursor().col, 4);
            EXPECT_EQ(rig.vt.scrolls(), 0);
        }
        // So it does under the too-small message.
        Rig small(*caps, true, 10, 30);
        small.frame(busy_display(), CursorPos{3, 4});
        EXPECT_EQ(small.vt.cursor().row, 9) << name;
        EXPECT_EQ(small.vt.cursor().col, 29) << name;
        EXPECT_EQ(small.vt.scrolls(), 0) << name;
    }
}

TEST(Renderer, TypedCharacterCostsAtMostTwoBytes) {
    on_every_terminal([](Rig& rig) {
        DisplayBuffer d = busy_display();
        for (int c = 10; c < 40; ++c) set_cell(d, 5, c, ' ', 0x1E);
        rig.frame(d, CursorPos{5, 10});
        // The first character may set the colours; each one after costs its glyph.
        set_cell(d, 5, 10, 'a', 0x1E);
        rig.frame(d, CursorPos{5, 11});
        set_cell(d, 5, 11, 'b', 0x1E);
        EXPECT_LE(rig.frame(d, CursorPos{5, 12}).size(), 2u);
        set_cell(d, 5, 12, 0x82, 0x1E);  // é: its two UTF-8 bytes
        EXPECT_LE(rig.frame(d, CursorPos{5, 13}).size(), 2u);
        // Backspace, space, backspace as the editors erase: the same on the wire.
        set_cell(d, 5, 12, ' ', 0x1E);
        EXPECT_LE(rig.frame(d, CursorPos{5, 12}).size(), 2 * rig.caps.cub1.size() + 1);
        EXPECT_EQ(mismatches(rig.vt, d, rig.caps, true, 25), 0);
        EXPECT_EQ(rig.vt.cursor().row, 5);
        EXPECT_EQ(rig.vt.cursor().col, 12);
    });
}

TEST(Renderer, MovingBetweenOptionsCostsLittleMoreThanTheGlyphs) {
    on_every_terminal([](Rig& rig) {
        DisplayBuffer d{};
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) set_cell(d, r, c, 'x', 0x17);
        rig.frame(d, CursorPos{3, 30});
        // The option left loses its highlight, the new one gains it: two runs
        // of 20 cells with a gap, and the cursor moves on.
        std::size_t glyph_bytes = 0;
        for (int c = 30; c < 50; ++c) {
            set_cell(d, 3, c, 'y', 0x17);
            set_cell(d, 4, c, 'z', 0x70);
            glyph_bytes += 2;
        }
        set_cell(d, 4, 55, 'w', 0x70);  // a gap in the run: rewrite or jump
        ++glyph_bytes;
        const std::string out = rig.frame(d, CursorPos{4, 30});
        EXPECT_EQ(mismatches(rig.vt, d, rig.caps, true, 25), 0);
        EXPECT_LE(out.size(), glyph_bytes + 40) << visible(out);
        EXPECT_EQ(rig.vt.cursor().row, 4);
        EXPECT_EQ(rig.vt.cursor().col, 30);
    });
}

TEST(Renderer, BottomRightCellNeverScrolls) {
    std::optional<TermCaps> base = caps_for("xterm-256color");
    ASSERT_TRUE(base);
    struct Variant {
        const char* what;
        bool xenl;
        bool rmam;
        bool smir;
        std::string ich1;
        bool drawn;
    };
    const Variant variants[] = {
        {"eat-newline glitch", true, true, true, "", true},
        {"margins off and on", false, true, true, "", true},
        {"insert mode", false, false, true, "", true},
        {"insert character", false, false, false, "\x1b[@", true},
        {"none of them: the corner stays blank", false, false, false, "", false},
    };
    for (const Variant& v : variants) {
        for (int rows : {25, 24}) {
            SCOPED_TRACE(std::string(v.what) + " rows " + std::to_string(rows));
            TermCaps caps = *base;
            caps.xenl = v.xenl;
            if (!v.rmam) caps.rmam.clear();
            if (!v.smir) caps.smir.clear();
            caps.ich1 = v.ich1;
            Rig rig(caps, true, rows, 80);
            DisplayBuffer d = busy_display();
            const int last = rows - 1;
            rig.frame(d, CursorPos{0, 0});
            EXPECT_EQ(rig.vt.scrolls(), 0);
            EXPECT_EQ(rig.vt.unknown(), "");
            EXPECT_EQ(mismatches(rig.vt, d, rig.caps, true, rows, v.drawn ? -1 : last, 79), 0);
            // The corner alone changes later, with the cursor elsewhere.
            set_cell(d, pc::kLastRow, 79, 'Q', 0x4F);
            set_cell(d, pc::kLastRow, 78, 'P', 0x4F);
            rig.frame(d, CursorPos{2, 2});
            EXPECT_EQ(rig.vt.scrolls(), 0);
            EXPECT_EQ(mismatches(rig.vt, d, rig.caps, true, rows, v.drawn ? -1 : last, 79), 0);
            EXPECT_EQ(rig.vt.cursor().row, 2);
            EXPECT_EQ(rig.vt.cursor().col, 2);
        }
    }
}

// On 24 rows the spare row is left out: the rows below it, the last one
// included, show a row higher, and so does the cursor; on that row it hides.
TEST(Renderer, EightyByTwentyFourLeavesOutTheSpareRow) {
    std::optional<TermCaps> caps = caps_for("xterm-256color");
    ASSERT_TRUE(caps);
    Rig rig(*caps, true, 24, 80);
    EXPECT_EQ(rig.renderer.shown_rows(), 24);
    DisplayBuffer d = busy_display();
    rig.frame(d, CursorPos{24, 5});
    EXPECT_EQ(mismatches(rig.vt, d, rig.caps, true, 24), 0);
    EXPECT_EQ(rig.vt.scrolls(), 0);
    EXPECT_EQ(rig.vt.cursor(), (support::Cursor{23, 5, true}));
    rig.frame(d, CursorPos{cfgscns::kSpareRow, 5});
    EXPECT_FALSE(rig.vt.cursor().visible);
    rig.frame(d, CursorPos{cfgscns::kSpareRow - 1, 7});
    EXPECT_EQ(rig.vt.cursor(), (support::Cursor{cfgscns::kSpareRow - 1, 7, true}));
    for (const auto& [terminal, display] :
         {std::pair{0, 0}, std::pair{20, 20}, std::pair{21, 22}, std::pair{23, 24}})
        EXPECT_EQ(rig.renderer.display_row(terminal), display);
    // A 25th row again: every row where it is.
    rig.renderer.resize(25, 80);
    VtTerminal tall(rig.caps, 25, 80, true);
    tall.feed(rig.renderer.frame(d, CursorPos{24, 5}));
    EXPECT_EQ(mismatches(tall, d, rig.caps, true, 25), 0);
    EXPECT_EQ(tall.cursor(), (support::Cursor{24, 5, true}));
    EXPECT_EQ(rig.renderer.display_row(21), 21);
}

TEST(Renderer, CursorOffTheScreenIsHiddenAndComesBack) {
    std::optional<TermCaps> caps = caps_for("xterm-256color");
    ASSERT_TRUE(caps);
    Rig rig(*caps, true, 30, 100);  // a larger window: nothing beyond column 79
    DisplayBuffer d = busy_display();
    rig.frame(d, CursorPos{25, 0});
    EXPECT_FALSE(rig.vt.cursor().visible);
    EXPECT_EQ(mismatches(rig.vt, d, rig.caps, true, 25), 0);
    for (int r = 0; r < 30; ++r) EXPECT_EQ(rig.vt.at(r, 80).glyph, " ") << r;
    rig.frame(d, CursorPos{3, 90});
    EXPECT_FALSE(rig.vt.cursor().visible);
    rig.frame(d, CursorPos{3, 9});
    EXPECT_TRUE(rig.vt.cursor().visible);
    EXPECT_EQ(rig.vt.cursor().col, 9);
}

TEST(Renderer, TooSmallShowsTheMessageOnceThenRepaintsWhenLargeEnough) {
    std::optional<TermCaps> caps = caps_for("xterm-256color");
    ASSERT_TRUE(caps);
    const DisplayBuffer d = busy_display();
    for (auto [rows, cols] : {std::pair{23, 80}, std::pair{25, 79}, std::pair{10, 30}}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
        Rig rig(*caps, true, rows, cols);
        EXPECT_EQ(rig.renderer.shown_rows(), 0);
        rig.frame(d, CursorPos{5, 5});
        std::string all;
        for (int r = 0; r < rows; ++r) all += rig.vt.row_text(r) + " ";
        EXPECT_NE(all.find("80"), std::string::npos) << all;
        EXPECT_NE(all.find("24 rows"), std::string::npos) << all;
        EXPECT_FALSE(rig.vt.cursor().visible);
        EXPECT_EQ(rig.vt.scrolls(), 0);
        EXPECT_EQ(rig.renderer.frame(d, CursorPos{5, 5}), "");
        // Larger again: the whole screen comes back.
        rig.renderer.resize(25, 80);
        VtTerminal fresh(rig.caps, 25, 80, true);
        fresh.feed(rig.renderer.frame(d, CursorPos{5, 5}));
        EXPECT_EQ(mismatches(fresh, d, rig.caps, true, 25), 0);
    }
}

// Without UTF-8, a glyph the locale's character set has goes out as its
// byte, the pound sign included (vt100 line drawing has one too); the
// lines and blocks stay in the line-drawing set even where the character
// set has them too (KOI8-R has ─), the other symbols there too where the
// set lacks them, and the rest is ASCII.
TEST(Renderer, LocaleGlyphsGoOutAsThemselvesLinesAsLineDrawing) {
    std::optional<TermCaps> caps = caps_for("xterm-256color");
    ASSERT_TRUE(caps);
    NarrowGlyphs narrow{};
    narrow[0x82] = 0xE9;  // é
    narrow[0x9C] = 0xA3;  // £
    narrow[0xC4] = 0x80;  // ─, as KOI8-R has it
    Renderer renderer(*caps, false, narrow);
    DisplayBuffer d{};
    const std::uint8_t row[] = {'C',  'a',  'f', 0x82, ' ', 0x9C, ' ',
                                0xC4, 0xC4, ' ', 0xE3, ' ', 0x01};
    for (std::size_t i = 0; i < std::size(row); ++i)
        set_cell(d, 0, static_cast<int>(i), row[i], 0x07);
    const std::string out = renderer.frame(d, CursorPos{0, 0});
    const std::string lines = caps->smacs + std::string(2, caps->acs['q']);
    EXPECT_NE(out.find("Caf\xe9 \xa3 "), std::string::npos) << visible(out);
    EXPECT_NE(out.find(lines), std::string::npos) << visible(out);
    EXPECT_EQ(out.find('\x80'), std::string::npos) << visible(out);
    EXPECT_NE(out.find(std::string(" ") + caps->acs['{'] + " " + caps->rmacs + ascii_glyph(0x01)),
              std::string::npos)
        << "π in the line-drawing set, ☺ in ASCII: " << visible(out);
}

// The question about repeats drawn by libvterm, which repeats every glyph
// right: its answers are reports, no keys, and turn every repeat on, in
// UTF-8 and through the line-drawing set.
TEST(RepeatProbe, ATerminalThatRepeatsRightGetsEveryRepeat) {
    std::optional<TermCaps> caps = caps_for("xterm-256color");
    ASSERT_TRUE(caps);
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "no UTF-8");
        RepeatProbe probe(*caps, utf8);
        ASSERT_TRUE(probe.waiting());
        VtTerminal vt(*caps, 25, 80, utf8);
        vt.feed(probe.question());
        EXPECT_EQ(vt.unknown(), "");
        KeyDecoder decoder;
        std::vector<pc::BiosKey> keys;
        decoder.feed(vt.take_answers(), keys);
        EXPECT_TRUE(keys.empty());
        Repeats repeats;
        for (const KeyDecoder::Position& p : decoder.take_positions())
            EXPECT_TRUE(probe.take(p, repeats)) << p.row << ";" << p.col;
        EXPECT_FALSE(probe.waiting());
        EXPECT_EQ(repeats, (Repeats{true, true}));
    }
}

// What each answer shows: the first answer of each row counts; an answer
// on another row is none of the probe's. Each kind of glyph is repeated
// only where its answer shows it drawn right; no answer in time gives the
// ASCII repeat alone.
TEST(RepeatProbe, AnswersTellWhichRepeatsWereDrawn) {
    std::optional<TermCaps> caps = caps_for("xterm-256color");
    ASSERT_TRUE(caps);
    using Position = KeyDecoder::Position;
    struct Case {
        const char* what;
        std::vector<Position> answers;
        Repeats want;
        bool waiting;
        bool dropped = false;
    };
    const Case cases[] = {
        {"both drawn", {{4, 4}, {3, 4}}, {true, true}, false},
        {"tmux before 3.5: the line glyph's repeat dropped",
         {{3, 4}, {4, 2}},
         {true, false},
         false},
        {"GNU screen: no repeat at all", {{3, 2}, {4, 2}}, {false, false}, false, true},
        {"a wide line glyph", {{3, 4}, {4, 7}}, {true, false}, false},
        {"the ASCII glyph repeated too often", {{3, 6}, {4, 4}}, {false, true}, false},
        {"the line glyph's answer still to come", {{3, 4}}, {true, false}, true},
        {"only the first answer of a row",
         {{4, 4}, {4, 2}, {3, 2}, {3, 4}},
         {false, true},
         false,
         true},
        {"other rows", {{1, 4}, {2, 4}, {5, 4}}, {false, false}, true},
    };
    for (const Case& c : cases) {
        RepeatProbe probe(*caps, true);
        Repeats repeats{false, false};
        for (const Position& p : c.answers) probe.take(p, repeats);
        EXPECT_EQ(repeats, c.want) << c.what;
        EXPECT_EQ(probe.waiting(), c.waiting) << c.what;
        EXPECT_EQ(probe.dropped(), c.dropped) << c.what;
    }
    // Silent: the ASCII repeat, as on any terminal that has one; after one
    // answer, what it showed.
    for (const bool answered : {false, true}) {
        RepeatProbe probe(*caps, true);
        Repeats repeats{false, false};
        if (answered) probe.take({3, 2}, repeats);
        probe.silence(repeats);
        EXPECT_EQ(repeats, (Repeats{!answered, false})) << answered;
        EXPECT_FALSE(probe.waiting());
    }
    // Nothing to ask without a repeat or a way to ask.
    for (const char* cap : {"rep", "u7"}) {
        TermCaps without = *caps_for("xterm-256color");  // nothing expanded yet
        if (std::string(cap) == "rep")
            without.formats[TermCaps::kRep].clear();
        else
            without.u7.clear();
        const RepeatProbe probe(without, true);
        EXPECT_EQ(probe.question(), "") << cap;
        EXPECT_FALSE(probe.waiting()) << cap;
    }
}

}  // namespace
