// Fixture of the console tests: a fresh machine, and on it (again for each
// case of a test that calls SetUp) console state at its start values, the
// display filled with '.' in attribute 0x01, so every cell the engine writes
// stands out, blanks included, and the cursor at the top-left cell.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "hosts/headless/headless.h"
#include "pc/machine.h"
#include "pfwin/pfwin.h"
#include "tests/support/display.h"

inline constexpr std::uint8_t kUntouchedChar = '.';
inline constexpr std::uint8_t kUntouchedAttr = 0x01;

inline void fill_untouched(std::uint8_t* buf) {
    for (int i = 0; i < pc::kDisplayBytes; i += 2) {
        buf[i] = kUntouchedChar;
        buf[i + 1] = kUntouchedAttr;
    }
}

class ConsoleTest : public ::testing::Test, public support::DisplayReader {
  protected:
    void SetUp() override {
        pfwin::reset_console();
        fill_untouched(pc::display().data());
        pc::set_cursor({0, 0});
    }

    // The console library's own cursor, beside the hardware one.
    static std::pair<int, int> cur() { return {pfwin::CURCURX(), pfwin::CURCURY()}; }

    // Cells outside the rectangle still hold the fill.
    static bool untouched_outside(int left, int top, int right, int bottom) {
        for (int row = 0; row < pc::kRows; ++row)
            for (int col = 0; col < pc::kColumns; ++col) {
                const bool inside = col >= left && col <= right && row >= top && row <= bottom;
                if (!inside && (ch(col, row) != kUntouchedChar || at(col, row) != kUntouchedAttr))
                    return false;
            }
        return true;
    }

    pc::Machine machine;
};
