// A small terminal emulator for the renderer tests: it understands what
// the terminfo entries under test (xterm, linux, screen, tmux, vt100,
// putty, ansi) use for moving, colours, line drawing, insert, margins and
// the cursor, and records whatever else arrives so a test can fail on it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VtCell {
    std::string glyph = " ";  // UTF-8, or "acs:q" for line-drawing letter q
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

class VtScreen {
  public:
    // `utf8`: bytes above 0x7F form UTF-8 characters; else each is a glyph.
    VtScreen(int rows, int cols, bool am, bool xenl, bool utf8 = true);

    void feed(std::string_view bytes);

    const VtCell& at(int row, int col) const { return grid_[row][col]; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int row() const { return row_; }
    int col() const { return col_; }
    bool cursor_visible() const { return cursor_visible_; }
    int scrolls() const { return scrolls_; }
    int bells() const { return bells_; }
    // Sequences and control bytes this emulator does not know.
    const std::string& unknown() const { return unknown_; }
    // Row r's glyphs as text (line-drawing letters as themselves).
    std::string text(int r) const;

  private:
    void print(std::string glyph);
    void line_feed();
    void csi(std::string_view params, char final);
    void sgr(std::string_view params);
    void put_at(int r, int c, const std::string& glyph);

    int rows_, cols_;
    bool am_, xenl_, utf8_mode_;
    std::vector<std::vector<VtCell>> grid_;
    int row_ = 0, col_ = 0;
    bool pending_wrap_ = false;
    bool insert_ = false;
    bool cursor_visible_ = true;
    bool g0_acs_ = false, g1_acs_ = false, shifted_ = false;
    VtCell pen_;
    int scrolls_ = 0, bells_ = 0;
    std::string unknown_;
    std::string esc_;  // an escape sequence being read
    std::string utf8_;
    int utf8_need_ = 0;
};
