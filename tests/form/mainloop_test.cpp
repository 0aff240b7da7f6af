// Start-up, the key dispatch and exit; the help window.

#include <cstdlib>
#include <cstring>

#include "cfgtova/navigate.h"
#include "form_fixture.h"
#include "tests/support/files.h"

namespace {

using pc::keys::ascii;
using pc::keys::extended;
using pc::keys::fkey;

void fill_shell_screen(std::uint8_t* buf) {
    const char* line = "user@host:~$ ls -l  total 42  drwxr-xr-x ";
    for (int i = 0; i < pc::kDisplayBytes; i += 2) {
        buf[i] = static_cast<std::uint8_t>(line[(i / 2) % std::strlen(line)]);
        buf[i + 1] = static_cast<std::uint8_t>(0x07 + (i / 160) % 3);
    }
}

}  // namespace

using MainLoopTest = FormTest;

TEST_F(MainLoopTest, StartScreenIsTheFormWithTheResetAnswers) {
    start();
    const std::string diff = compare_picture(
        host.screens.back(), read_picture(std::string(FORM_TEST_DATA) + "/start_screen.txt"));
    EXPECT_TRUE(diff.empty()) << diff;
    EXPECT_EQ(host.cursors.back(), (pc::CursorPos{1, 22})) << "on option 0's empty answer";
    EXPECT_EQ(TMPPTR, &TEMPLATE);
    EXPECT_EQ(CUROPT, 0);
    EXPECT_EQ(OPTIDX, 0);
    EXPECT_EQ(in_force(), (std::set<int>{0, 1, 3, 4, 5, 6, 7, 11, 13}));
}

TEST_F(MainLoopTest, ExitPutsBackTheScreenFoundAtStart) {
    for (bool shell : {false, true}) {
        SCOPED_TRACE(shell ? "a shell's screen" : "an empty display");
        SetUp();
        if (shell) fill_shell_screen(pc::display().data());
        pc::set_cursor({7, 13});
        const pc::DisplayBuffer before = screen();
        host.type("Board\rN555\x1b");
        host.feed({extended(pc::keys::kUp), fkey(10)});
        EXPECT_EQ(MAIN(), 0);
        EXPECT_EQ(screen(), before);
        EXPECT_EQ(hw_cursor(), std::make_pair(0, 24));
        EXPECT_EQ(DOSSCN, nullptr);
        TearDown();
    }
}

TEST_F(MainLoopTest, F10EndsAtOnceAndLeavesLaterKeysUnread) {
    host.feed({ascii('a'), fkey(10), ascii('b'), ascii('c')});
    EXPECT_EQ(MAIN(), 0);
    EXPECT_EQ(DONE, 1);
    EXPECT_EQ(host.script_left() + static_cast<std::size_t>(pc::queued_keys()), 2u);
    EXPECT_STREQ(TEMPLATE.bbsname, "a");
}

TEST_F(MainLoopTest, EnterAndDownMoveAlikeAndUpGoesBack) {
    start();
    press(typed("Bay"));
    dispatch_key(ENTER);
    const pc::DisplayBuffer after_enter = screen();
    const template_ t_enter = TEMPLATE;
    const int opt_enter = CUROPT;
    SetUp();
    start();
    press(typed("Bay"));
    dispatch_key(DOWN);
    EXPECT_EQ(screen(), after_enter);
    EXPECT_EQ(std::memcmp(&TEMPLATE, &t_enter, sizeof t_enter), 0);
    EXPECT_EQ(CUROPT, opt_enter);
    EXPECT_EQ(CUROPT, 1);
    dispatch_key(UP);
    EXPECT_EQ(CUROPT, 0);
    EXPECT_STREQ(TEMPLATE.bbsname, "Bay") << "Enter is never typed into the answer";
    EXPECT_EQ(OPTIDX, 3);
}

// Every key but the seven of the command table goes to the current editor:
// "Y" answers a yes/no option and moves on but is typed on a text option,
// Esc is stored in a text answer, and the other function keys change
// nothing at all.
TEST_F(MainLoopTest, OtherKeysReachTheCurrentEditor) {
    start();
    dispatch_key('Y');
    dispatch_key(0x1B);
    EXPECT_STREQ(TEMPLATE.bbsname, "Y\x1B");
    EXPECT_EQ(CUROPT, 0);
    dispatch_key(ENTER);
    const pc::DisplayBuffer on_yesno = screen();
    for (int f : {2, 3, 4, 7, 8, 9, 11, 12}) {
        dispatch_key(getch::key_code(fkey(f)));
        dispatch_key(getch::key_code(fkey(1, pc::keys::Mod::Shift)));
    }
    press({0x1B, '5', BKSP});
    EXPECT_EQ(CUROPT, 1);
    EXPECT_EQ(screen(), on_yesno);
    dispatch_key(LEFT);  // toggles Yes to No and moves on
    EXPECT_EQ(TMPQUES[1].yesno, 0);
    EXPECT_EQ(CUROPT, 2);
    dispatch_key(RIGHT);  // on a number option: nothing
    EXPECT_EQ(CUROPT, 2);
    EXPECT_EQ(OPTIDX, 0);
}

TEST_F(MainLoopTest, F10ThroughTheDispatchOnlyEndsTheLoop) {
    start();
    press(typed("ab"));
    const pc::DisplayBuffer before = screen();
    dispatch_key(getch::kKeyF10);
    EXPECT_EQ(DONE, 1);
    EXPECT_EQ(screen(), before);
    EXPECT_STREQ(TEMPLATE.bbsname, "ab");
}

TEST_F(MainLoopTest, KeysAreDroppedWhileNoOptionIsCurrent) {
    start();
    CUROPT = kNoOption;
    const pc::DisplayBuffer before = screen();
    press({'a', 'Y', BKSP, LEFT});
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(TEMPLATE.bbsname[0], 0);
}

// F1, F5 and F6 open their commands: Make a Disk shows its box, Load and
// Save their name prompt with no option current. Esc and Enter leave them.
TEST_F(MainLoopTest, FunctionKeysOpenTheirCommands) {
    const support::CurrentTempDir scratch;
    struct Seen {
        int curopt = 0;
        std::string box_title;
    };
    struct Probe : support::RecordingHost {
        std::vector<Seen> seen;
        void wait_for_input() override {
            seen.push_back({CUROPT, hosts::row_text(pc::display(), 3, 19, 31)});
            RecordingHost::wait_for_input();
        }
    };
    const struct {
        pc::BiosKey key;
        pc::BiosKey leave;
        bool box;
    } cases[] = {
        {fkey(1), ascii(0x1B), true},
        {fkey(5), ascii('\r'), false},
        {fkey(6), ascii('\r'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(pc::keys::key_name(c.key));
        SetUp();
        Probe probe;
        probe.feed({ascii('x'), c.key, c.leave, fkey(10)});
        EXPECT_EQ(MAIN(), 0);
        ASSERT_EQ(probe.seen.size(), 4u) << "a wait for each key";
        if (c.box)
            EXPECT_EQ(probe.seen[2].box_title, " Make a Disk ");
        else
            EXPECT_EQ(probe.seen[2].curopt, -1);
        TearDown();
    }
}

// A Save redraws the form while an answer that takes its own option out of
// force is still being typed: the option stays current and drawn in force,
// the answer goes on, and leaving it applies the rules.
TEST_F(MainLoopTest, SaveUnderAnAnswerThatEndsItsOwnForceKeepsTheOptionCurrent) {
    const support::CurrentTempDir scratch;
    start();
    press(repeat(DOWN, 6) + typed("y") + typed("?x"));
    ASSERT_EQ(CUROPT, 8);
    host.type("qs\r");
    press({getch::kKeyF6});
    ASSERT_TRUE(support::fs::exists("QS.TPL"));
    const tmpopt& o = TMPOPTS[8];
    EXPECT_EQ(CUROPT, 8);
    EXPECT_EQ(o.on, 1);
    EXPECT_EQ(at(o.qx, o.qy), 0x1B) << "the question is drawn in force";
    EXPECT_EQ(text(o.ay, o.ax, o.ax + 1), "?x");
    EXPECT_EQ(at(o.ax, o.ay), 0x70);
    EXPECT_EQ(hw_cursor(), (std::pair{o.ax + 2, o.ay}));
    press(typed("yz"));
    EXPECT_EQ(std::string(TEMPLATE.userid), "?xyz");
    EXPECT_EQ(text(o.ay, o.ax, o.ax + 3), "?xyz");
    EXPECT_EQ(at(o.ax + 3, o.ay), 0x70);
    press({DOWN});
    expect_consistent();
    EXPECT_EQ(CUROPT, 11);
    EXPECT_EQ(o.on, 0);
    EXPECT_EQ(at(o.qx, o.qy), 0x17) << "out of force once left";
}

// Each help text fills the 22 x 10 window exactly, covers every cell of
// the one before, and never scrolls it: nothing outside the window moves.
TEST_F(MainLoopTest, HelpTextsFillTheWindowWithoutScrolling) {
    start();
    all_in_force();
    const std::vector<int> order{0, 14, 1, 13, 2, 12, 3, 11, 4, 10, 5, 9, 6, 8, 7, 0, 9, 4, 14};
    for (int opt : order) {
        SCOPED_TRACE(opt);
        const pc::DisplayBuffer before = screen();
        CUROPT = opt;
        CRSPOS();
        const char* help = TMPHELP[static_cast<std::size_t>(opt)];
        ASSERT_EQ(std::strlen(help), 218u);
        for (int row = 0; row < 25; ++row)
            for (int col = 53; col < 80; ++col) {
                const int i = (row - 1) * 22 + (col - 56);
                const bool window = row >= 1 && row <= 10 && col >= 56 && col <= 77;
                if (window && i < 218) {
                    ASSERT_EQ(ch(col, row), static_cast<std::uint8_t>(help[i]))
                        << col << "," << row;
                    ASSERT_EQ(at(col, row), 0x0E) << col << "," << row;
                } else {
                    ASSERT_EQ(ch(col, row), hosts::char_at(before, col, row)) << col << "," << row;
                    ASSERT_EQ(at(col, row), hosts::attr_at(before, col, row)) << col << "," << row;
                }
            }
        // The window's last two cells keep the image's blank.
        EXPECT_EQ(text(10, 76, 77), "  ");
        EXPECT_EQ(at(77, 10), 0x0A);
    }
}
