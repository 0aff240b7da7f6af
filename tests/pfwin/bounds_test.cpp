// Writes stay inside the 4,000-byte buffer whatever the cursor, the window
// or the text holds, and every call ends.
#include <algorithm>
#include <string>
#include <vector>

#include "console_fixture.h"

using namespace pfwin;

namespace {

class Bounds : public ConsoleTest {};

TEST_F(Bounds, PrintingFromTheHiddenRowStartsOnTheBottomLine) {
    LOCATE(0, 25);
    // Neither an empty text nor a bell writes a cell, so the cursor is not pulled up from row 25;
    // the first real character does that.
    PRINTF("");
    PRINTF("\x07");
    EXPECT_EQ(hw_cursor(), std::make_pair(0, 25));  // nothing written: still hidden
    PRINTF("abc");
    EXPECT_EQ(text(24, 0, 3), "abc.");
    EXPECT_EQ(hw_cursor(), std::make_pair(3, 24));
    EXPECT_TRUE(untouched_outside(0, 24, 2, 24));
}

TEST_F(Bounds, CursorOutsideTheWindowIsPulledToItsNearestCell) {
    struct Case {
        int col, row;
        int cell_col, cell_row;
    };
    // Column and row are limited separately: 79,5 only has its column moved to 77, and 10,20
    // becomes 56,10.
    const Case cases[] = {
        {0, 0, 56, 1}, {70, 0, 70, 1}, {79, 5, 77, 5}, {10, 20, 56, 10}, {255, 255, 77, 10},
    };
    for (const auto& c : cases) {
        SetUp();
        // Scrolling is off because the last case writes in the bottom right cell, where a scroll
        // would carry the '#' up a row.
        SETWIN(nullptr, 56, 1, 77, 10, 0);
        LOCATE(c.col, c.row);
        PRINTF("#");
        EXPECT_EQ(ch(c.cell_col, c.cell_row), '#') << c.col << "," << c.row;
        EXPECT_TRUE(untouched_outside(c.cell_col, c.cell_row, c.cell_col, c.cell_row));
    }
}

TEST_F(Bounds, WindowPastTheScreenIsClipped) {
    SETWIN(nullptr, 70, 20, 200, 100, 1);
    LOCATE(75, 24);
    // The window is cut to columns 70-79 and rows 20-24. Five letters fill columns 75-79, the wrap
    // scrolls them up to row 23, and the other eight start at column 70 of row 24, leaving the
    // cursor at 78.
    PRINTF("abcdefghijklm");
    EXPECT_EQ(text(23, 75, 79), "abcde");
    EXPECT_EQ(text(24, 70, 77), "fghijklm");
    EXPECT_EQ(hw_cursor(), std::make_pair(78, 24));
    EXPECT_TRUE(untouched_outside(70, 20, 79, 24));
    PRINTF("\x1b[5;10HZ");  // the last cell of the clipped window: it scrolls
    EXPECT_EQ(ch(79, 23), 'Z');
    EXPECT_EQ(hw_cursor(), std::make_pair(70, 24));
}

TEST_F(Bounds, InvertedWindowNarrowsToOneCell) {
    // The right edge is left of the left one and the bottom above the top, so both are raised to
    // 50,10. Without scrolling each letter overwrites the last, and c remains.
    SETWIN(nullptr, 50, 10, 10, 5, 0);
    LOCATE(30, 7);
    PRINTF("abc");
    EXPECT_EQ(ch(50, 10), 'c');
    EXPECT_EQ(hw_cursor(), std::make_pair(50, 10));
    EXPECT_TRUE(untouched_outside(50, 10, 50, 10));
}

TEST_F(Bounds, ClreolOutsideTheWindow) {
    SETWIN(nullptr, 20, 5, 40, 15, 1);
    LOCATE(50, 8);  // right of the window: nothing to erase
    CLREOL();
    LOCATE(0, 25);  // below the screen
    CLREOL();
    LOCATE(255, 255);
    CLREOL();
    EXPECT_TRUE(untouched_outside(99, 99, 99, 99));
    LOCATE(10, 3);  // left of and above the window: the cursor's line up to winright
    CLREOL();
    // Columns 10 to 40 are 31 cells: the erase starts at the cursor, though it is left of the
    // window, and stops at the window's right edge.
    EXPECT_EQ(text(3, 9, 41), "." + std::string(31, ' ') + ".");
    EXPECT_EQ(hw_cursor(), std::make_pair(10, 3));
}

// A buffer of exactly the display's size between two guard areas.
class Guarded {
  public:
    // A write that runs up to this many bytes past either end still lands in the vector's own
    // memory, where it can be detected instead of damaging something else.
    static constexpr std::size_t kGuard = 512;
    static constexpr std::uint8_t kCanary = 0xA5;
    Guarded() : bytes_(kGuard * 2 + pc::kDisplayBytes, kCanary) {}
    // The pointer stays good for the object's life, as the vector is never resized.
    std::uint8_t* buffer() { return bytes_.data() + kGuard; }
    // Looks at the two outer areas only; the display bytes between them are meant to change.
    bool guards_intact() const {
        const auto intact = [](auto first, auto last) {
            return std::all_of(first, last, [](std::uint8_t b) { return b == kCanary; });
        };
        return intact(bytes_.begin(), bytes_.begin() + kGuard) &&
               intact(bytes_.end() - kGuard, bytes_.end());
    }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Tries every combination: 2 scroll settings, 8 windows, 7 cursors and 6 texts make 672 runs. Each
// prints its text plainly and then through pfraw, with a CLREOL after both.
TEST_F(Bounds, HostileWindowsCursorsAndTextStayInTheBuffer) {
    struct Window {
        int left, top, right, bot;
    };
    const Window windows[] = {
        {0, 0, 79, 24},       {56, 1, 77, 10}, {79, 24, 79, 24}, {0, 0, 255, 255},
        {200, 200, 255, 255}, {50, 10, 10, 5}, {0, 24, 79, 24},  {70, 0, 90, 3},
    };
    const std::pair<int, int> cursors[] = {{0, 0},   {79, 24}, {0, 25}, {255, 255},
                                           {100, 3}, {3, 100}, {60, 5}};
    std::string long_text;
    for (int i = 0; i < 300; ++i) long_text += static_cast<char>('a' + i % 26);
    // Between them the texts overfill small windows, back up over the left edge, feed lines past
    // the bottom and send the cursor far beyond each side.
    const std::vector<std::string> texts = {
        long_text,
        "\x1b[255;255H*\x1b[K\x1b[2J",
        "\x08\x08\x08 x\x08\x08\x08\x08\x08",
        "\x0c\n\n\n\r\t\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n",
        "\x1b[200A\x1b[200D\x1b[s\x1b[u\x1b[99B\x1b[99Cz\x1b[K",
        "\x1b[0;0H\x1b[1;255H\x1b[255;1Hq",
    };
    for (int scroll = 0; scroll <= 1; ++scroll)
        for (const auto& w : windows)
            for (const auto& [col, row] : cursors)
                for (const auto& t : texts) {
                    SetUp();
                    Guarded g;
                    // Output goes to the guarded buffer instead of the display, which is why the
                    // display itself must be found untouched below.
                    SETWIN(g.buffer(), w.left, w.top, w.right, w.bot, scroll);
                    LOCATE(col, row);
                    PRINTF("%s", t.c_str());
                    CLREOL();
                    PRINTF("%s", pfraw(t.c_str()));
                    CLREOL();
                    // Stays in force to the end of this pass, so a failure in the assertions below
                    // names its combination.
                    SCOPED_TRACE(::testing::Message() << "window " << w.left << "," << w.top << "-"
                                                      << w.right << "," << w.bot << " scroll "
                                                      << scroll << " cursor " << col << "," << row);
                    // ASSERT ends the test at the first bad combination, as those after it would
                    // mostly repeat the same failure.
                    ASSERT_TRUE(g.guards_intact());
                    ASSERT_TRUE(untouched_outside(99, 99, 99, 99));
                    // The cursor ends where it was or inside the clipped window.
                    const int left = std::min(w.left, pc::kLastColumn),
                              top = std::min(w.top, pc::kLastRow);
                    // The right edge is cut to the screen first and then raised to the left edge
                    // if it is smaller: 50 to 10 gives 50, and 200 to 255 gives 79 for both.
                    const int right = std::max(left, std::min(w.right, pc::kLastColumn));
                    const int bot = std::max(top, std::min(w.bot, pc::kLastRow));
                    const auto [end_col, end_row] = hw_cursor();
                    // A cursor set outside the window may stay there if nothing was written, so
                    // its starting place is accepted as well.
                    const bool unchanged = end_col == col && end_row == row;
                    const bool inside =
                        end_col >= left && end_col <= right && end_row >= top && end_row <= bot;
                    ASSERT_TRUE(unchanged || inside) << end_col << "," << end_row;
                }
}

}  // namespace
