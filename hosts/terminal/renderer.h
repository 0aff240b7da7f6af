// The frame renderer: the bytes that bring a terminal from what it shows to
// the display buffer and cursor of now. It remembers every cell it drew, the
// terminal's cursor and its colours, and sends only what changed, by the
// cheapest moves the terminal has, so a typed character costs a byte or two.
// Pure: it only builds strings from the terminal's capabilities.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "hosts/terminal/cellmap.h"
#include "hosts/terminal/terminfo.h"
#include "pc/machine.h"

namespace hosts::term {

// The message shown while the terminal is smaller than 80 x 24.
inline constexpr std::string_view kTooSmallMessage =
    "This window is too small. cfgtova needs at least 80 columns and 24 rows; "
    "please make the window larger.";

class Renderer {
  public:
    // `utf8`: the locale can show Unicode glyphs; otherwise lines and blocks
    // go through the terminal's line-drawing set and the rest is ASCII.
    Renderer(const TermCaps& caps, bool utf8);

    // The terminal's size; the next frame repaints everything.
    void resize(int rows, int columns);
    // The screen's contents are unknown (after a stop, say): repaint all.
    void invalidate();

    // Rows of the display shown: 25, 24 on an 80 x 24 terminal (the credits
    // row is left out), 0 while the terminal is too small.
    int shown_rows() const;

    // The bytes to write for this frame; empty when nothing changed.
    std::string frame(const pc::DisplayBuffer& cells, pc::CursorPos cursor);

  private:
    struct Cell {
        std::uint8_t ch = 0;
        std::uint8_t attr = 0;
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    void repaint_start();
    void too_small_message();
    void draw_row(const pc::DisplayBuffer& cells, int row);
    void corner_cell(const pc::DisplayBuffer& cells, int row);
    void reach(const pc::DisplayBuffer& cells, int row, int col);
    void move_to(int row, int col);
    void put(Cell cell, int row, int col);
    void set_style(const Style& to);
    void set_acs(bool on);
    void forget_cursor();

    const TermCaps& caps_;
    bool utf8_;
    ColorMode mode_;
    int rows_ = pc::kRows;
    int columns_ = pc::kColumns;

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
    std::string out_;
};

}  // namespace hosts::term
