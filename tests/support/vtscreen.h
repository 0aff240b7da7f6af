// A small terminal emulator of our own, for the terminals libvterm does not
// model: those that wrap as soon as the last column is written (am without
// xenl), such as ansi with its PC-font line drawing through 8-bit bytes. It
// understands what the terminfo entries under test use for moving, colours,
// line drawing, repeat, erase, insert, margins and the cursor, and records
// whatever else arrives so a test can fail on it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/emulator.h"

namespace support {

class VtScreen final : public Emulator {
  public:
    // `utf8`: bytes above 0x7F form UTF-8 characters; else each is a glyph.
    // `bce`: erasing fills with the current background.
    VtScreen(int rows, int cols, bool am, bool xenl, bool utf8 = true, bool bce = false);

    void feed(std::string_view bytes) override;

    Cell at(int row, int col) const override { return grid_[row][col]; }
    Cursor cursor() const override { return {row_, col_, cursor_visible_}; }
    int scrolls() const override { return scrolls_; }
    const std::string& unknown() const override { return unknown_; }
    std::string acs_shown(char letter) const override { return std::string("acs:") + letter; }
    void resize(int rows, int cols) override;

  private:
    void print(std::string glyph);
    void line_feed();
    void csi(std::string_view params, char final);
    void sgr(std::string_view params);
    void put_at(int r, int c, const std::string& glyph);
    Cell blank() const;

    int rows_, cols_;
    bool am_, xenl_, utf8_mode_, bce_;
    std::vector<std::vector<Cell>> grid_;
    int row_ = 0, col_ = 0;
    bool pending_wrap_ = false;
    bool insert_ = false;
    bool cursor_visible_ = true;
    bool g0_acs_ = false, g1_acs_ = false, shifted_ = false;
    Cell pen_;
    int scrolls_ = 0;
    std::string last_;  // the last glyph printed, for repeat
    std::string unknown_;
    std::string esc_;  // an escape sequence being read
    std::string utf8_;
    int utf8_need_ = 0;
};

}  // namespace support
