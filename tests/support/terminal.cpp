/*
 * Holds what the terminal backends share, and the comparison of a screen with a display buffer.
 * The Terminal methods here are written on top of the virtual ones: text reads cells, screen and
 * shows read text, and settle watches output grow. start_program picks the backend.
 * display_differences works out each expected cell with host_glyph and style_of, then judges its
 * colours with looks_as, which goes through blank_colour for blanks.
 */
#include "tests/support/terminal.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "cfgscns/cfgscns.h"
#include "tests/support/process.h"

namespace support {

// GoogleTest finds PrintTo through the argument's namespace and uses it in failure messages, in
// place of a dump of the object's bytes.
void PrintTo(const Cursor& c, std::ostream* os) {
    *os << "row " << c.row << " column " << c.col << (c.visible ? "" : " hidden");
}

void PrintTo(const Modes& m, std::ostream* os) {
    *os << "{alternate screen " << m.alternate_screen << ", keypad " << m.keypad_application
        << ", mouse clicks " << m.mouse_clicks << ", any mouse " << m.mouse_any << ", SGR mouse "
        << m.mouse_sgr << "}";
}

void Terminal::keys(const std::vector<std::string>& names) {
    // As xterm sends them with the cursor keys in normal mode, as tmux does.
    static const std::map<std::string, std::string, std::less<>> kKeys = {
        {"Enter", "\r"},      {"Tab", "\t"},        {"BTab", "\x1b[Z"},  {"Escape", "\x1b"},
        {"BSpace", "\x7f"},   {"Space", " "},       {"Up", "\x1b[A"},    {"Down", "\x1b[B"},
        {"Right", "\x1b[C"},  {"Left", "\x1b[D"},   {"Home", "\x1b[H"},  {"End", "\x1b[F"},
        {"F1", "\x1bOP"},     {"F2", "\x1bOQ"},     {"F3", "\x1bOR"},    {"F4", "\x1bOS"},
        {"F5", "\x1b[15~"},   {"F6", "\x1b[17~"},   {"F7", "\x1b[18~"},  {"F8", "\x1b[19~"},
        {"F9", "\x1b[20~"},   {"F10", "\x1b[21~"},  {"F11", "\x1b[23~"}, {"F12", "\x1b[24~"},
        {"PPage", "\x1b[5~"}, {"NPage", "\x1b[6~"}, {"IC", "\x1b[2~"},   {"DC", "\x1b[3~"},
    };
    for (const std::string& name : names) {
        const auto key = kKeys.find(name);
        if (key != kKeys.end()) {
            send(key->second);
        } else {
            // A longer name missing from the table marks the test as failed, but its characters
            // are still sent and the loop goes on with the next name.
            if (name.size() != 1) ADD_FAILURE() << "no key is named " << name;
            send(name);
        }
    }
}

std::vector<std::string> Terminal::text() {
    std::vector<std::string> rows;
    for (const auto& line : cells()) {
        std::string row;
        for (const Cell& c : line) row += c.glyph;
        while (!row.empty() && row.back() == ' ') row.pop_back();
        // A blank row is kept as an empty string, so an index into the result is still the row on
        // the screen.
        rows.push_back(row);
    }
    return rows;
}

std::string Terminal::screen() {
    std::string all;
    for (const std::string& row : text()) all += row + "\n";
    return all;
}

// Looks at one row at a time, so text that wraps onto the next row is not found, nor are blanks at
// the end of a row, which text() has cut.
bool Terminal::shows(const std::string& what) {
    for (const std::string& row : text())
        if (row.find(what) != std::string::npos) return true;
    return false;
}

bool Terminal::wait_shows(const std::string& what, double seconds) {
    return eventually([&] { return shows(what); }, seconds);
}

void Terminal::settle(std::chrono::milliseconds quiet) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::seconds(10);
    // The size alone tells of new output. The quiet time runs from the last growth noticed: with
    // `quiet` at 300 ms and growth noticed at 100 ms, this returns at about 400 ms. A program that
    // has written nothing yet counts as quiet too, so wait for its first text before calling this.
    std::size_t size = output().size();
    for (auto changed = Clock::now(); Clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::size_t now = output().size();
        if (now != size) {
            size = now;
            changed = Clock::now();
        } else if (Clock::now() - changed >= quiet) {
            return;
        }
    }
}

int Terminal::status(double seconds) {
    const std::optional<Exit> end = wait_exit(seconds);
    return end ? end->status : -1;
}

std::string Terminal::terminal_given_back() {
    // Reasons are gathered instead of returning at the first, so one failure message names each
    // thing left changed.
    std::string why = modes_changed();
    const Modes m = modes();
    if (m.alternate_screen) why += "still on the alternate screen; ";
    if (!cursor().visible) why += "the cursor is hidden; ";
    if (m.keypad_application) why += "the keypad is in application mode; ";
    // mouse_clicks needs no test of its own, since mouse_any covers mode 1000 as well.
    if (m.mouse_any || m.mouse_sgr) why += "mouse reporting is still on; ";
    return why + shell_lines_back();
}

// In terminal_tmux.cpp.
std::unique_ptr<Terminal> start_tmux(Program program);

std::unique_ptr<Terminal> start_program(Backend backend, Program program) {
    if (backend == Backend::Tmux) return start_tmux(std::move(program));
    return std::make_unique<VtTerminal>(std::move(program));
}

std::string side_by_side(const std::vector<std::string>& got,
                         const std::vector<std::string>& want) {
    std::string out = "screen (left) and expected rows (right):\n";
    // Runs to the end of the longer list and takes a missing row as empty: {"A"} against {"A",
    // "B"} gives an unmarked first line and "*  | B" for the second.
    for (std::size_t i = 0; i < got.size() || i < want.size(); ++i) {
        const std::string g = i < got.size() ? got[i] : "";
        const std::string w = i < want.size() ? want[i] : "";
        out += (g == w ? "  " : "* ") + g + " | " + w + "\n";
    }
    return out;
}

std::string host_glyph(const hosts::term::TermCaps& caps, bool utf8, std::uint8_t b,
                       const hosts::term::NarrowGlyphs& narrow) {
    if (utf8) return std::string(hosts::term::utf8_glyph(b));
    const char letter = hosts::term::acs_glyph(b);
    const bool acs = letter != 0 && caps.acs[static_cast<unsigned char>(letter)] != 0;
    // The order of these tests matters. Lines and blocks take the line drawing even where `narrow`
    // has the glyph; other symbols try `narrow` first and fall back to the line drawing, then to
    // ASCII.
    if (acs && hosts::term::is_line_or_block(b)) return {letter};
    if (narrow[b] != 0) return std::string(hosts::term::utf8_glyph(b));
    if (acs) return {letter};
    return {hosts::term::ascii_glyph(b)};
}

// A single cell further right that differs from Cell{} is enough for false. In a row of "A",
// blank, "B" and default blanks, column 1 gives false because of the B, and column 3 gives true. A
// column beyond the row's end gives true.
bool past_written(const std::vector<Cell>& row, std::size_t col) {
    for (std::size_t c = col; c < row.size(); ++c)
        if (row[c] != Cell{}) return false;
    return true;
}

std::string display_differences(const Grid& grid, const pc::DisplayBuffer& d,
                                const hosts::term::TermCaps& caps, bool utf8, bool tmux,
                                const hosts::term::NarrowGlyphs& narrow) {
    // The terminal entry's number of colours decides how attributes are mapped, so the same
    // display byte may call for other colours under another terminal type.
    const hosts::term::ColorMode mode = hosts::term::color_mode_for(caps.colors);
    std::string out;
    int bad = 0;
    // Only rows and columns that both the grid and the display have are compared; an empty grid
    // therefore yields an empty result.
    for (std::size_t r = 0; r < grid.size() && r < pc::kRows; ++r) {
        // With one row fewer than the display, grid row kSpareRow is checked against display row
        // kSpareRow + 1, and the rows after it are shifted likewise; rows above keep their number.
        const int row = grid.size() == pc::kRows - 1 && static_cast<int>(r) >= cfgscns::kSpareRow
                            ? static_cast<int>(r) + 1
                            : static_cast<int>(r);
        for (std::size_t c = 0; c < grid[r].size() && c < pc::kColumns; ++c) {
            // Each display cell is two bytes, the character and then its attribute. With 80
            // columns, row 2 column 5 is at (2 * 80 + 5) * 2 = 330, its attribute at 331.
            const auto i = static_cast<std::size_t>((row * pc::kColumns + static_cast<int>(c)) * 2);
            const Cell& got = grid[r][c];
            const std::string glyph = host_glyph(caps, utf8, d[i], narrow);
            const hosts::term::Style want = hosts::term::style_of(d[i + 1], mode);
            // The glyph must match in every case. Only the colours may be excused, and only for an
            // expected blank that tmux's capture did not record.
            if (got.glyph == glyph &&
                (looks_as(got, want) || (glyph == " " && tmux && past_written(grid[r], c))))
                continue;
            // Each bad cell is counted but only the first ten are described: 13 bad cells give ten
            // lines and "3 more". The position printed is the grid's row, not the display's.
            if (++bad <= 10)
                out += "(" + std::to_string(r) + "," + std::to_string(c) + ") '" + got.glyph +
                       "' fg " + std::to_string(got.fg) + " bg " + std::to_string(got.bg) +
                       ", want '" + glyph + "' fg " + std::to_string(want.fg) + " bg " +
                       std::to_string(want.bg) + "\n";
        }
    }
    if (bad > 10) out += std::to_string(bad - 10) + " more\n";
    return out;
}

// The default foreground gets -2 because -1 already means the default background here. Foreground
// 7 in reverse gives 7, the same as a plain blank on background 7.
int blank_colour(int fg, int bg, bool reverse) {
    if (!reverse) return bg;
    return fg < 0 ? -2 : fg;
}

bool looks_as(const Cell& cell, const hosts::term::Style& want) {
    // For a blank, bold, blink and the hidden colour are left out: foreground 7 on 1 and
    // foreground 0 on 1 both come to 1 and match.
    if (cell.glyph == " ")
        return blank_colour(cell.fg, cell.bg, cell.reverse) ==
               blank_colour(want.fg, want.bg, want.reverse);
    return cell.fg == want.fg && cell.bg == want.bg && cell.bold == want.bold &&
           cell.blink == want.blink && cell.reverse == want.reverse;
}

}  // namespace support
