// Cell output: wrapping and scrolling at the window's edges, control
// characters, the bell, form feed and CLREOL.
#include <string>

#include "console_fixture.h"

using namespace pfwin;

namespace {

class Output : public ConsoleTest {};

// Both edges are inclusive, so this window is 22 columns by 10 rows.
constexpr int kHelpLeft = 56, kHelpTop = 1, kHelpRight = 77, kHelpBot = 10;

// The length is chosen to stop short of the last cell: 218 = 9 * 22 + 20, so the tenth row gets 20
// cells and the cursor ends at column 56 + 20 = 76.
TEST_F(Output, HelpTextFillsNineRowsAndTwentyCellsWithoutScrolling) {
    std::string help;
    for (int i = 0; i < 218; ++i) help += static_cast<char>('A' + i % 26);
    SETWIN(nullptr, kHelpLeft, kHelpTop, kHelpRight, kHelpBot, 1);
    SETATR(0x1F);
    LOCATE(kHelpLeft, kHelpTop);
    PRINTF("%s", help.c_str());

    for (int r = 0; r < 9; ++r)
        EXPECT_EQ(text(kHelpTop + r, kHelpLeft, kHelpRight), help.substr(r * 22, 22))
            << "row " << r;
    EXPECT_EQ(text(kHelpBot, kHelpLeft, kHelpLeft + 19), help.substr(198, 20));
    // The two leftover cells still hold the fill; a scroll would have blanked them.
    EXPECT_EQ(text(kHelpBot, kHelpLeft + 20, kHelpRight), "..");
    EXPECT_EQ(at(kHelpLeft, kHelpTop), 0x1F);
    EXPECT_EQ(hw_cursor(), std::make_pair(76, 10));
    EXPECT_TRUE(untouched_outside(kHelpLeft, kHelpTop, kHelpRight, kHelpBot));
}

// No SETWIN here, so the start window applies: the whole screen, with scrolling on. Writing column
// 79 of row 24 wraps at once, which moves every row up by one, so "Z" ends on row 23 and row 1 on
// row 0. The new bottom row is blanked in the current attribute, not the old one.
TEST_F(Output, LastCellOfScrollingScreenScrollsEverythingUp) {
    LOCATE(0, 1);
    PRINTF("second line");
    LOCATE(79, 24);
    SETATR(0x4E);
    PRINTF("Z");
    EXPECT_EQ(text(0, 0, 10), "second line");
    EXPECT_EQ(text(23, 79, 79), "Z");
    EXPECT_EQ(text(24), std::string(80, ' '));
    EXPECT_EQ(at(0, 24), 0x4E);
    EXPECT_EQ(hw_cursor(), std::make_pair(0, 24));
}

TEST_F(Output, LastCellWithoutScrollingStaysOnBottomLine) {
    // With the last argument 0 the wrap from the last cell returns to column 0 of the same row and
    // nothing moves up.
    SETWIN(nullptr, 0, 0, 79, 24, 0);
    LOCATE(0, 0);
    PRINTF("top");
    LOCATE(79, 24);
    PRINTF("Z");
    EXPECT_EQ(text(0, 0, 2), "top");
    EXPECT_EQ(ch(79, 24), 'Z');
    EXPECT_EQ(hw_cursor(), std::make_pair(0, 24));
    PRINTF("ab\nc");
    EXPECT_EQ(text(24, 0, 3), "cb..");  // LF on the bottom line goes back to its start
}

TEST_F(Output, ScrollMovesOnlyTheWindowColumns) {
    SETWIN(nullptr, 10, 2, 14, 4, 1);
    LOCATE(10, 2);
    // Seventeen characters in a window of 5 by 3: the fifteenth fills the last cell and scrolls
    // once, dropping the row of 1s, and "44" then lands on the blanked row, leaving the cursor at
    // 10 + 2 = 12. The row checks read one column beyond each side to catch spill.
    PRINTF("11111222223333344");
    EXPECT_EQ(text(2, 9, 15), ".22222.");
    EXPECT_EQ(text(3, 9, 15), ".33333.");
    EXPECT_EQ(text(4, 9, 15), ".44   .");
    EXPECT_EQ(hw_cursor(), std::make_pair(12, 4));
    EXPECT_TRUE(untouched_outside(10, 2, 14, 4));
}

TEST_F(Output, WrapIsImmediateAtTheRightEdge) {
    SETWIN(nullptr, 10, 2, 14, 4, 1);
    LOCATE(10, 2);
    PRINTF("12345");
    EXPECT_EQ(hw_cursor(), std::make_pair(10, 3));
}

struct BackspaceCase {
    const char* name;
    int col, row;
    const char* text;
    int end_col, end_row;
    int blank_col, blank_row;  // the cell expected blank, -1 for none
};

TEST_F(Output, Backspace) {
    // Traced for the first case: BS goes from column 25 to 24, the space blanks 24 and advances to
    // 25, and the second BS returns to 24. At the top-left cell BS has nowhere to go, so the space
    // lands on that cell itself. From the left edge a lone BS moves to the right end of the row
    // above and blanks the cell there.
    const BackspaceCase cases[] = {
        {"erase left", 25, 7, "\x08 \x08", 24, 7, 24, 7},
        {"top-left cell", 20, 5, "\x08 \x08", 20, 5, 20, 5},
        {"left edge goes up", 20, 7, "\x08", 30, 6, 30, 6},
        {"lone BS at top-left", 20, 5, "\x08", 20, 5, -1, -1},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh fill, or blanks from the one before would fail the untouched
        // check.
        SetUp();
        SETWIN(nullptr, 20, 5, 30, 9, 1);
        SETATR(0x2A);
        LOCATE(c.col, c.row);
        PRINTF(c.text);
        EXPECT_EQ(hw_cursor(), std::make_pair(c.end_col, c.end_row)) << c.name;
        if (c.blank_col >= 0) {
            EXPECT_EQ(ch(c.blank_col, c.blank_row), ' ') << c.name;
            EXPECT_EQ(at(c.blank_col, c.blank_row), 0x2A) << c.name;
            EXPECT_TRUE(untouched_outside(c.blank_col, c.blank_row, c.blank_col, c.blank_row))
                << c.name;
        } else {
            // The rectangle lies off the 80 by 25 display, so no cell is exempt from the check.
            EXPECT_TRUE(untouched_outside(99, 99, 99, 99)) << c.name;
        }
    }
}

TEST_F(Output, ControlCharacters) {
    SETWIN(nullptr, 5, 2, 40, 9, 1);
    LOCATE(10, 3);
    PRINTF("a\tb");
    EXPECT_EQ(ch(11, 3), 0x09);  // TAB is a glyph and one cell
    EXPECT_EQ(text(3, 10, 12), "a○b");
    // CR goes to the window's left edge, column 5, not to column 0; the LF below does the same one
    // row down.
    PRINTF("\rX");
    EXPECT_EQ(ch(5, 3), 'X');
    EXPECT_EQ(hw_cursor(), std::make_pair(6, 3));
    PRINTF("\nY");
    EXPECT_EQ(ch(5, 4), 'Y');
    PRINTF("\x01\x1f\x0b");
    EXPECT_EQ(text(4, 6, 8), "☺▼♂");
}

TEST_F(Output, FormFeedBlanksOnlyTheWindow) {
    SETWIN(nullptr, 3, 4, 8, 6, 1);
    SETATR(0x5C);
    LOCATE(6, 5);
    PRINTF("\x0c");
    for (int row = 4; row <= 6; ++row) {
        EXPECT_EQ(text(row, 2, 9), ".      .");
        EXPECT_EQ(at(3, row), 0x5C);
    }
    EXPECT_TRUE(untouched_outside(3, 4, 8, 6));
    EXPECT_EQ(hw_cursor(), std::make_pair(3, 4));
}

TEST_F(Output, BellSoundsWithItsDivisorUnlessSilenced) {
    hosts::HeadlessHost host;
    LOCATE(4, 4);
    PRINTF("\x07");
    EXPECT_EQ(host.bells(), 1);
    EXPECT_EQ(host.last_bell_divisor(), 0x0700);
    // 0x10300 is cut to 0x0300.
    BELPER(0x10300);  // 16 bits
    PRINTF("\x07");
    EXPECT_EQ(host.last_bell_divisor(), 0x0300);
    // Divisor 0 silences the bell, so the third BEL leaves the count at 2.
    BELPER(0);
    PRINTF("\x07");
    EXPECT_EQ(host.bells(), 2);
    EXPECT_EQ(hw_cursor(), std::make_pair(4, 4));
    EXPECT_TRUE(untouched_outside(99, 99, 99, 99));
}

TEST_F(Output, ClreolBlanksToTheWindowEdgeAndKeepsTheCursor) {
    SETWIN(nullptr, 10, 0, 30, 24, 1);
    SETATR(0x1230);  // the low byte
    LOCATE(25, 6);
    CLREOL();
    // Columns 24 to 31 are read: 25 to 30 are blank, with one untouched cell on each side.
    EXPECT_EQ(text(6, 24, 31), ".      .");
    EXPECT_EQ(at(30, 6), 0x30);
    EXPECT_EQ(hw_cursor(), std::make_pair(25, 6));
}

TEST_F(Output, CursorFollowsEachCallAndTextContinues) {
    LOCATE(70, 2);
    SETATR(0x0E);
    PRINTF("abc");
    PRINTF("def");
    EXPECT_EQ(text(2, 70, 75), "abcdef");
    EXPECT_EQ(at(75, 2), 0x0E);
    EXPECT_EQ(hw_cursor(), std::make_pair(76, 2));
}

TEST_F(Output, HalfBlockAndHighBytesAreGlyphs) {
    PRINTF("\xdf\xb0\xff");
    EXPECT_EQ(text(0, 0, 2), "▀░ ");
    // 0xFF looks blank as text, so the stored byte is checked too.
    EXPECT_EQ(ch(2, 0), 0xFF);
    EXPECT_EQ(at(2, 0), 0x07);  // the start attribute
}

}  // namespace
