// Fixture of the console tests: console state at its start values, the
// display filled with '.' in attribute 0x01 (so every cell the engine writes
// stands out, blanks included) and the cursor at the top-left cell.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pfwin/pfwin.h"
#include "tests/support/display.h"
#include "virtualpc/headless.h"
#include "virtualpc/machine.h"

inline constexpr std::uint8_t kUntouchedChar = '.';
inline constexpr std::uint8_t kUntouchedAttr = 0x01;

inline void fill_untouched(std::uint8_t* buf) {
    for (int i = 0; i < vpc::kDisplayBytes; i += 2) {
        buf[i] = kUntouchedChar;
        buf[i + 1] = kUntouchedAttr;
    }
}

class ConsoleTest : public ::testing::Test, public support::DisplayReader {
  protected:
    void SetUp() override {
        pfwin::reset_console();
        fill_untouched(vpc::display().data());
        vpc::set_cursor({0, 0});
    }

    // The console library's own cursor, beside the hardware one.
    static std::pair<int, int> cur() { return {pfwin::CURCURX(), pfwin::CURCURY()}; }

    // Cells outside the rectangle still hold the fill.
    static bool untouched_outside(int left, int top, int right, int bottom) {
        for (int row = 0; row < vpc::kRows; ++row)
            for (int col = 0; col < vpc::kColumns; ++col) {
                const bool inside = col >= left && col <= right && row >= top && row <= bottom;
                if (!inside && (ch(col, row) != kUntouchedChar || at(col, row) != kUntouchedAttr))
                    return false;
            }
        return true;
    }
};
