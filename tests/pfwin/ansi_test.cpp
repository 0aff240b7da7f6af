// The ANSI escape interpreter: attribute parameters, cursor moves within the
// window, clear and erase, sequences shown as text, and sequences spread over
// calls or suspended by ANSION.
#include <string>
#include <vector>

#include "console_fixture.h"

using namespace pfwin;

namespace {

class Ansi : public ConsoleTest {};

// Builds long parameter lists: repeat("0;", 19) followed by "31" makes 20 parameters, exactly as
// many as are kept.
std::string repeat(const char* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(Ansi, AttributeParameters) {
    struct Case {
        std::uint8_t from;
        std::string seq;
        std::uint8_t to;
    };
    // ANSI numbers colours differently from the display's attribute: red is 1 in 31 but 4 in the
    // attribute. So "1;31" on 0x07 first sets intensity, 0x0F, then the foreground, 0x0C. "32;45"
    // gives foreground 2 and background 5, 0x52, and the final letter works in either case.
    const std::vector<Case> cases = {
        {0x07, "\x1b[1;31m", 0x0C},
        {0x5C, "\x1b[0m", 0x07},
        {0x07, "\x1b[44m", 0x17},
        {0x07, "\x1b[7m", 0x70},
        {0x8F, "\x1b[7m", 0xF8},  // intensity and blink stay
        {0x07, "\x1b[m", 0x0F},   // preset first parameter 1
        {0x07, "\x1b[;m", 0x0F},
        {0x0F, "\x1b[2m", 0x07},
        {0x07, "\x1b[4m", 0x01},
        {0x07, "\x1b[5m", 0x87},
        {0x07, "\x1b[6m", 0x87},
        {0x7F, "\x1b[8m", 0x00},
        {0x07, "\x1b[3;9;29;38;39;48;49m", 0x07},
        {0x07, "\x1b[32;45M", 0x52},
        {0x17, "\x1b[30;47m", 0x70},
        {0x07, "\x1b[50m", 0x07},  // 50 and above: no effect
        {0x07, "\x1b[99;255m", 0x07},
        {0x07, "\x1b[300m", 0x17},  // modulo 256: 44
        {0x07, "\x1b[1;;31m", 0x0C},
        {0x07, "\x1b[" + repeat("0;", 19) + "31m", 0x04},  // 20 parameters: all apply
        {0x07, "\x1b[" + repeat("0;", 20) + "31m", 0x07},  // the 21st is dropped
        {0x07, "\x1b[" + repeat("1;", 300) + "31m", 0x0F},
    };
    for (const auto& c : cases) {
        // Called again for each case, so that no case builds on what the one before left behind.
        SetUp();
        SETATR(c.from);
        PRINTF("%s", c.seq.c_str());
        // Dropping the ESC keeps a failure message from changing the colours of the terminal it is
        // printed on.
        EXPECT_EQ(console().attr, c.to) << c.seq.substr(1);
        EXPECT_LE(console().ansicnt, 20);
        EXPECT_EQ(console().ansiflags, 0) << c.seq.substr(1);
        // The rectangle lies off the screen, so this asks that no cell at all was written.
        EXPECT_TRUE(untouched_outside(99, 99, 99, 99)) << c.seq.substr(1);
        EXPECT_EQ(hw_cursor(), std::make_pair(0, 0));
    }
}

TEST_F(Ansi, LaterParametersKeepTheirLastValues) {
    // Leaves 5 behind as the third parameter's value; SETATR then resets only the attribute, not
    // the stored parameters.
    PRINTF("\x1b[1;2;5m");
    SETATR(0x07);
    PRINTF("\x1b[0;1;;m");  // third parameter is empty: still 5
    EXPECT_EQ(console().attr, 0x8F);
    SETATR(0x07);
    // Only two parameters are completed, so the stored 5 is not applied and blink stays off.
    PRINTF("\x1b[0;1;m");  // a trailing ';' completes no parameter
    EXPECT_EQ(console().attr, 0x0F);
}

TEST_F(Ansi, CursorMovesStayInTheWindow) {
    struct Case {
        int col, row;
        const char* seq;
        int end_col, end_row;
    };
    // Positions count from 1 at the window's corner: "5;10H" in the window at 56,1 is column 56+9
    // = 65 and row 1+4 = 5. A 0 counts as 1, targets past an edge stop at it, and a move uses its
    // first parameter alone.
    const Case cases[] = {
        {60, 4, "\x1b[5;10H", 65, 5}, {60, 4, "\x1b[5;10h", 65, 5},
        {60, 4, "\x1b[5;10f", 65, 5}, {60, 4, "\x1b[H", 56, 1},
        {60, 4, "\x1b[3H", 56, 3},    {60, 4, "\x1b[20;30H", 77, 10},
        {60, 4, "\x1b[0;0H", 56, 1},  {60, 1, "\x1b[3A", 60, 1},
        {58, 4, "\x1b[4D", 56, 4},    {60, 4, "\x1b[A", 60, 3},
        {60, 4, "\x1b[2B", 60, 6},    {60, 4, "\x1b[30B", 60, 10},
        {60, 4, "\x1b[C", 61, 4},     {60, 4, "\x1b[50C", 77, 4},
        {60, 4, "\x1b[200C", 56, 4},  // 260 wraps to 4, below winleft
        {60, 4, "\x1b[K", 60, 4},     {60, 4, "\x1b[1;2;3;4B", 60, 5},
    };
    for (const auto& c : cases) {
        SetUp();
        SETWIN(nullptr, 56, 1, 77, 10, 1);
        LOCATE(c.col, c.row);
        PRINTF(c.seq);
        EXPECT_EQ(hw_cursor(), std::make_pair(c.end_col, c.end_row)) << c.seq + 1;
    }
}

TEST_F(Ansi, ModuloAndSignRuleOfMoves) {
    LOCATE(10, 5);
    PRINTF("\x1b[200B");  // row 205 reads as -51: the top row
    EXPECT_EQ(hw_cursor(), std::make_pair(10, 0));
}

TEST_F(Ansi, ClearWindowAndEraseLine) {
    SETWIN(nullptr, 10, 5, 20, 8, 1);
    SETATR(0x3B);
    LOCATE(15, 7);
    PRINTF("\x1b[2J");
    EXPECT_EQ(hw_cursor(), std::make_pair(10, 5));
    // Columns 9 and 21 lie just outside the window and keep the fixture's dots; the eleven between
    // are blanked.
    EXPECT_EQ(text(6, 9, 21), ".           .");
    EXPECT_EQ(at(20, 8), 0x3B);
    EXPECT_TRUE(untouched_outside(10, 5, 20, 8));

    SetUp();
    SETWIN(nullptr, 10, 5, 20, 8, 1);
    LOCATE(15, 6);
    // Erases from the cursor to the window's right edge, columns 15 to 20, and leaves the cursor
    // in place.
    PRINTF("\x1b[K");
    EXPECT_EQ(text(6, 14, 21), ".      .");
    EXPECT_EQ(hw_cursor(), std::make_pair(15, 6));
}

TEST_F(Ansi, SequencesShownAsText) {
    struct Case {
        const char* seq;
        const char* shown;
    };
    // Parameters already read are not shown again: "5z" comes out as "[z". A '?' is no parameter,
    // so the sequence ends there and the digits after it print as plain text.
    const Case cases[] = {
        {"\x1b[J", "←[J"},       {"\x1b[0J", "←[J"}, {"\x1b[1J", "←[J"},    {"\x1bx", "←x"},
        {"\x1b[?25h", "←[?25h"}, {"\x1b[5z", "←[z"}, {"\x1b[12;3q", "←[q"}, {"\x1b\x1b[0m", "←"},
        {"\x1b\r", "←"},  // the character after a lone ESC is output anew
    };
    for (const auto& c : cases) {
        SetUp();
        SETATR(0x0A);
        PRINTF(c.seq);
        const std::string shown = c.shown;
        const auto [col, row] = hw_cursor();
        EXPECT_EQ(row, 0) << c.seq + 1;
        EXPECT_EQ(text(0, 0, 9).substr(0, shown.size()), shown) << c.seq + 1;
        EXPECT_EQ(console().ansiflags, 0) << c.seq + 1;
    }
}

TEST_F(Ansi, EscEscResetsTheAttributeAfterOneGlyph) {
    SETATR(0x1E);
    // The first ESC is drawn while 0x1E still holds; the second starts a real sequence, whose
    // reset reaches only the A.
    PRINTF("\x1b\x1b[0mA");
    EXPECT_EQ(text(0, 0, 2), "←A.");
    EXPECT_EQ(at(0, 0), 0x1E);
    EXPECT_EQ(at(1, 0), 0x07);
}

TEST_F(Ansi, LoneEscThenCarriageReturnGoesBackToTheWindowStart) {
    LOCATE(5, 2);
    // The glyph lands at column 5, then the carriage return is carried out as usual, so B goes to
    // column 0 of the same row.
    PRINTF("\x1b\rB");
    EXPECT_EQ(text(2, 0, 6), "B....←.");
}

TEST_F(Ansi, SaveAndRestorePosition) {
    LOCATE(4, 3);
    // The restore returns to column 4, where X overwrites the a and leaves b and c.
    PRINTF("\x1b[sabc\x1b[uX");
    EXPECT_EQ(text(3, 4, 6), "Xbc");
    LOCATE(20, 20);
    PRINTF("\x1b[S");
    LOCATE(0, 0);
    PRINTF("\x1b[UY");
    EXPECT_EQ(ch(20, 20), 'Y');
}

TEST_F(Ansi, SequenceSplitAcrossCalls) {
    PRINTF("a\x1b");
    PRINTF("[1mb");
    EXPECT_EQ(text(0, 0, 2), "ab.");
    EXPECT_EQ(at(1, 0), 0x0F);
    PRINTF("\x1b[3");
    // The 1 joins the 3 of the call before to make 31, and the two 4s make 44: 0x0F becomes 0x0C,
    // then 0x1C.
    PRINTF("1;4");
    PRINTF("4mc");
    EXPECT_EQ(at(2, 0), 0x1C);
}

TEST_F(Ansi, ConversionsFeedTheInterpreter) {
    // The numbers arrive through %d and act as if written in the format: row 3, column 7 is cell
    // 6,2 counted from 0.
    PRINTF("\x1b[%d;%dHz", 3, 7);
    EXPECT_EQ(ch(6, 2), 'z');
}

TEST_F(Ansi, OffShowsEscAsGlyphAndResumesASequenceInProgress) {
    ANSION(0);
    PRINTF("\x1b[1m");
    EXPECT_EQ(text(0, 0, 4), "←[1m.");
    EXPECT_EQ(ch(0, 0), 0x1B);
    EXPECT_EQ(console().attr, 0x07);

    SetUp();
    PRINTF("\x1b[");
    ANSION(0);
    // Had this 1 been taken as the parameter, the attribute would come out the same; the visible
    // '1' on the screen is what shows that it was not.
    PRINTF("1");  // text while off
    ANSION(1);
    PRINTF("mA");  // the sequence goes on: "m" with the preset parameter
    EXPECT_EQ(text(0, 0, 2), "1A.");
    EXPECT_EQ(at(1, 0), 0x0F);
}

}  // namespace
