// Console state: LOCATE/RSTLOC, the virtual cursor of
// CURSACT, SETWIN/RSTWIN, the ANSION attribute swap and display access.
#include <array>

#include "console_fixture.h"

using namespace pfwin;

namespace {

class State : public ConsoleTest {};

using Window = std::array<int, 5>;

Window current_window() {
    const ConsoleState& cs = console();
    return {cs.winleft, cs.wintop, cs.winright, cs.winbot, cs.winscrl};
}

TEST_F(State, LocateSavesThePositionRstlocGoesBack) {
    pc::set_cursor({2, 4});
    LOCATE(10, 5);
    EXPECT_EQ(cur(), std::make_pair(10, 5));
    RSTLOC();
    EXPECT_EQ(hw_cursor(), std::make_pair(4, 2));

    LOCATE(3, 7);
    EXPECT_EQ(CURCURX(), 3);
    EXPECT_EQ(CURCURY(), 7);
    LOCATE(30, 20);
    RSTLOC();  // one level: back to before the second LOCATE
    EXPECT_EQ(hw_cursor(), std::make_pair(3, 7));
}

TEST_F(State, RowTwentyFiveHidesTheCursorAndIsKept) {
    LOCATE(0, 25);
    EXPECT_EQ(CURCURY(), 25);
    LOCATE(5, 5);
    EXPECT_EQ(console().locsave, (Position{25, 0}));
    LOCATE(300, 258);  // low bytes only
    EXPECT_EQ(cur(), std::make_pair(44, 2));
}

TEST_F(State, InactiveCursorMovesOnlyTheVirtualOne) {
    LOCATE(40, 9);  // P, not (12, 5)
    CURSACT(0);
    LOCATE(10, 5);
    PRINTF("ab");
    EXPECT_EQ(text(5, 10, 11), "ab");
    EXPECT_EQ(hw_cursor(), std::make_pair(40, 9));
    EXPECT_EQ(CURCURX(), 12);
    CURSACT(1);
    EXPECT_EQ(hw_cursor(), std::make_pair(12, 5));
}

TEST_F(State, CursactRoundTripWithoutMovesLeavesTheHardwareAlone) {
    LOCATE(7, 8);
    CURSACT(0);
    pc::set_cursor({3, 3});  // moved by someone else meanwhile
    CURSACT(1);
    EXPECT_EQ(hw_cursor(), std::make_pair(3, 3));
    CURSACT(1);  // already on: nothing
    EXPECT_EQ(hw_cursor(), std::make_pair(3, 3));
}

TEST_F(State, CursactTreatsAnyNonzeroFlagAsOn) {
    CURSACT(0);
    LOCATE(9, 9);
    CURSACT(1);
    EXPECT_EQ(hw_cursor(), std::make_pair(9, 9));
    pc::set_cursor({1, 1});
    CURSACT(2);  // stays on; the stale virtual cursor is not put back
    EXPECT_EQ(hw_cursor(), std::make_pair(1, 1));
}

TEST_F(State, SetwinExchangesOneLevelDeep) {
    SETWIN(nullptr, 56, 1, 77, 10, 1);
    SETWIN(nullptr, 0, 0, 79, 24, 1);
    RSTWIN();
    EXPECT_EQ(current_window(), (Window{56, 1, 77, 10, 1}));
    SETWIN(nullptr, 1, 2, 3, 4, 0);
    SETWIN(nullptr, 5, 6, 7, 8, 1);
    RSTWIN();
    RSTWIN();  // the saved fields stay: still the first of the two
    EXPECT_EQ(current_window(), (Window{1, 2, 3, 4, 0}));
}

TEST_F(State, RstwinWithoutSetwinGivesTheStartWindow) {
    RSTWIN();
    const ConsoleState& cs = console();
    EXPECT_EQ(cs.winbuf, nullptr);
    EXPECT_EQ(current_window(), (Window{0, 0, 79, 24, 1}));
}

TEST_F(State, SetwinBufferTakesTheOutputUntilRstwin) {
    pc::DisplayBuffer other{};
    fill_untouched(other.data());
    SETWIN(other.data(), 0, 0, 79, 24, 1);
    LOCATE(2, 3);
    SETATR(0x1E);
    PRINTF("buf");
    CLREOL();
    EXPECT_EQ(hosts::row_text(other, 3, 1, 5), ".buf ");
    EXPECT_EQ(other[(3 * 80 + 79) * 2 + 1], 0x1E);
    EXPECT_TRUE(untouched_outside(99, 99, 99, 99));
    RSTWIN();
    PRINTF("x");
    EXPECT_EQ(ch(5, 3), 'x');
}

TEST_F(State, AnsionSwapsTheAttribute) {
    SETATR(0x1E);
    ANSION(1);  // nothing put aside yet: the start attribute comes back
    EXPECT_EQ(console().attr, 0x07);

    SETATR(0x4F);
    ANSION(0);
    SETATR(0x1E);
    ANSION(1);
    EXPECT_EQ(console().attr, 0x4F);
    EXPECT_EQ(console().ansiflags & 1, 0);

    SETATR(0x1E);
    ANSION(1);  // on while on: the kept attribute still comes back
    EXPECT_EQ(console().attr, 0x4F);
    ANSION(0x100);  // all 16 bits count
    EXPECT_EQ(console().ansiflags & 1, 0);
    ANSION(0x10000);
    EXPECT_EQ(console().ansiflags & 1, 1);
}

TEST_F(State, FrzsegReturnsTheDisplayAndFindsItOnce) {
    CKDDOS(1);  // no multitasker here: the check changes nothing
    EXPECT_EQ(FRZSEG(), pc::display().data());
    EXPECT_EQ(console().frzdone, 1);
    EXPECT_EQ(console().vidseg, 0xB800);
    console().vidseg = 0x1234;  // a later call does not look again
    EXPECT_EQ(FRZSEG(), pc::display().data());
    EXPECT_EQ(console().vidseg, 0x1234);
    UNFREZ();
}

TEST_F(State, PrintfFindsTheDisplayOnItsFirstCall) {
    ASSERT_EQ(console().frzdone, 0);
    ASSERT_EQ(console().vidseg, 0);
    PRINTF("");
    EXPECT_EQ(console().vidseg, 0xB800);
    EXPECT_EQ(console().outbuf, pc::display().data());
}

}  // namespace
