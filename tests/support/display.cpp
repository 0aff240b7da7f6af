/*
 * Reduces a display buffer to values a test can compare.
 */
#include "tests/support/display.h"

namespace support {

bool attrs_are(const pc::DisplayBuffer& s, int row, int from, int to, std::uint8_t attr) {
    // Both ends are included; a range with from beyond to holds trivially.
    for (int c = from; c <= to; ++c)
        if (hosts::attr_at(s, c, row) != attr) return false;
    return true;
}

std::vector<std::string> text_rows(const pc::DisplayBuffer& s) {
    std::vector<std::string> rows;
    for (int r = 0; r < pc::kRows; ++r) {
        std::string row = hosts::row_text(s, r);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        // Blank rows stay as empty strings, so an index remains a row number.
        rows.push_back(row);
    }
    return rows;
}

}  // namespace support
