// Reading the virtual PC's display in tests: cells, the text of a row, runs
// of one attribute, and the hardware cursor.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hosts/headless/headless.h"
#include "pc/machine.h"

namespace support {

// Every cell of columns [from, to] of `row` has attribute `attr`.
bool attrs_are(const pc::DisplayBuffer& s, int row, int from, int to, std::uint8_t attr);

// A mix-in for fixtures; every reader looks at the display as it is now,
// or at a screen kept earlier where one is given.
struct DisplayReader {
    static const pc::DisplayBuffer& screen() { return pc::display(); }
    static std::uint8_t ch(int col, int row) { return hosts::char_at(pc::display(), col, row); }
    static std::uint8_t at(int col, int row) { return hosts::attr_at(pc::display(), col, row); }
    static std::string text(int row, int from = 0, int to = pc::kColumns - 1) {
        return hosts::row_text(pc::display(), row, from, to);
    }
    static bool attrs_are(int row, int from, int to, std::uint8_t attr) {
        return support::attrs_are(pc::display(), row, from, to, attr);
    }
    // The hardware cursor as (column, row), the order LOCATE takes.
    static std::pair<int, int> hw_cursor() { return {pc::cursor().col, pc::cursor().row}; }
};

// The screen's 25 rows of text (code page 437 as UTF-8), trailing blanks
// cut: what a terminal showing it gives back.
std::vector<std::string> text_rows(const pc::DisplayBuffer& s);

}  // namespace support
