// The frame renderer: the bytes that bring a terminal from what it shows to
// the display buffer and cursor of now. Operators reach the machine over
// slow links, so every byte counts: it remembers every cell it drew, the
// terminal's cursor and its colours, and sends only what changed. Runs of
// one glyph go out with the terminal's repeat, blank runs with its erase,
// the cursor moves the cheapest way the terminal has, and the colours change
// by the difference only, so a typed character costs a byte or two. Pure: it
// only builds strings from the terminal's capabilities.
//
// An ASCII glyph is repeated wherever that is shorter, as ncurses repeats a
// glyph of one byte; any other (several bytes of UTF-8, a character of the
// line-drawing set) only once the terminal has shown that it repeats such
// a glyph right (set_repeats): tmux before 3.5 drops a repeat of a UTF-8
// glyph, and so does what converts a Latin-1 program's output to UTF-8
// for it (luit).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/terminal/cellmap.h"
#include "hosts/terminal/terminfo.h"
#include "pc/machine.h"

namespace hosts::term {

// The message shown while the terminal is smaller than 80 x 24.
inline constexpr std::string_view kTooSmallMessage =
    "This window is too small. cfgtova needs at least 80 columns and 24 rows; "
    "please make the window larger.";

// Which glyphs may go out as one and the terminal's repeat: ASCII ones, and
// all the others.
struct Repeats {
    bool ascii = true;
    bool others = false;
    friend bool operator==(const Repeats&, const Repeats&) = default;
};

class Renderer {
  public:
    // `utf8`: the locale can show Unicode glyphs; otherwise lines and blocks
    // go through the terminal's line-drawing set, the rest as the locale's
    // character `narrow` has for it (locale_glyphs()), else ASCII.
    Renderer(const TermCaps& caps, bool utf8, const NarrowGlyphs& narrow = {});
    // The locale's characters, once known, without UTF-8.
    void set_narrow_glyphs(const NarrowGlyphs& narrow);

    // The terminal's size; the next frame repaints everything.
    void resize(int rows, int columns);
    // The screen's contents are unknown (after a stop, say): repaint all.
    void invalidate();

    void set_repeats(Repeats repeats) { repeats_ = repeats; }
    // The row a terminal one row short leaves out: one the program keeps
    // blank on every screen (the last row until told).
    void set_spare_row(int row);
    Repeats repeats() const { return repeats_; }

    // Rows of the display shown: 25, 24 on an 80 x 24 terminal, 0 while the
    // terminal is too small. With 24, the spare row is left out and the rows
    // below it move up one.
    int shown_rows() const;
    // The display row that terminal row `row` shows.
    int display_row(int row) const;

    // The bytes to write for this frame; empty when nothing changed.
    std::string frame(const pc::DisplayBuffer& cells, pc::CursorPos cursor);

  private:
    struct Cell {
        std::uint8_t ch = 0;
        std::uint8_t attr = 0;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    // What byte b sends: its UTF-8 glyph, or without UTF-8 one byte: the
    // locale's character, an ASCII one or a line-drawing one.
    struct Glyph {
        std::string_view utf8;
        char narrow = ' ';
        bool acs = false;
        bool blank = false;
    };

    void repaint_start(const pc::DisplayBuffer& cells, int rows);
    void too_small_message();
    // Where the cursor is and how the terminal draws, as far as known.
    struct Pen {
        int row, col;
        bool wrap_pending;
        std::optional<Style> style;
        int acs_on;
    };

    void draw_all(const pc::DisplayBuffer& cells, int rows, bool partial);
    void draw_row(const pc::DisplayBuffer& cells, int row, const Style* only, bool except = false);
    Pen pen() const;
    void set_pen_state(const Pen& p);
    int draw_run(const pc::DisplayBuffer& cells, int row, int col, int changed, int same,
                 bool to_end);
    void corner_cell(const pc::DisplayBuffer& cells, int row);
    void reach(const pc::DisplayBuffer& cells, int row, int col);
    struct Route;
    const std::string& cup(int row, int col) const;
    bool vertical(int from, int to, Route& route) const;
    bool horizontal(int from, int to, Route& route) const;
    std::optional<Route> best_route(int row, int col) const;
    std::size_t move_cost(int row, int col) const;
    void move_to(int row, int col);
    void put(Cell cell, int row, int col);
    void advance(int cells);
    bool looks_same(Cell a, Cell b) const;
    bool erasable(Cell cell) const;
    bool pen_shows(Cell cell) const;
    void set_pen(Cell cell);
    void set_style(const Style& to);
    void set_acs(bool on);
    void forget_cursor();
    std::size_t glyph_size(Cell cell) const;
    bool is_ascii(Cell cell) const;
    Cell& shown(int row, int col);
    // The cell that terminal cell (row, col) shows.
    Cell cell_at(const pc::DisplayBuffer& cells, int row, int col) const;
    // The terminal row that shows display row `row`, -1 for none.
    int terminal_row(int row) const;

    const TermCaps& caps_;
    bool utf8_;
    ColorMode mode_;
    Repeats repeats_;
    int rows_ = pc::kRows;
    int columns_ = pc::kColumns;
    // The display row left out, pc::kRows for none; the rows below it show
    // a terminal row higher.
    int spare_row_ = pc::kLastRow;
    int left_out_ = pc::kRows;
    std::array<Glyph, 256> glyphs_{};
    std::array<Style, 256> styles_{};
    // cup of each cell, expanded when first needed.
    mutable Expansions<pc::kRows * pc::kColumns> cup_;

    std::array<Cell, pc::kRows * pc::kColumns> shown_{};
    bool screen_known_ = false;
    bool message_shown_ = false;
    // The terminal's cursor; -1 where unknown. After the last column of an
    // 80-column terminal the cursor waits to wrap: only CR or cup are safe.
    int row_ = -1;
    int col_ = -1;
    bool wrap_pending_ = false;
    std::optional<Style> style_;
    int acs_on_ = -1;
    int cursor_visible_ = -1;
    bool cnorm_sent_ = false;
    std::string show_again_;  // cnorm once it has been sent
    std::string out_;
};

}  // namespace hosts::term
