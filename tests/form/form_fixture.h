// Fixture of the form tests: a fresh machine, and a headless host that
// remembers the screen and the cursor each time the program waits for a key.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cfgtova/mainloop.h"
#include "cfgtova/model.h"
#include "cfgtova/rules.h"
#include "cfgtova/screens.h"
#include "getch/getch.h"
#include "hosts/headless/headless.h"
#include "pc/bioskeys.h"
#include "pc/machine.h"
#include "pfwin/pfwin.h"
#include "tests/support/display.h"
#include "tests/support/machine.h"

// A whole screen as text rows and an attribute grid of one letter a cell.
struct ScreenPicture {
    std::vector<std::string> text;   // 25 rows, UTF-8, 80 glyphs each
    std::vector<std::string> attrs;  // 25 rows of 80 letters
    std::string legend;              // pairs "B=1B" separated by spaces
};

// Reads a picture file: '#' lines (the last of them the legend), 25 text
// rows, 25 attribute rows.
ScreenPicture read_picture(const std::string& path);
// Empty when the display matches; otherwise both screens side by side with
// the differing rows marked.
std::string compare_picture(const pc::DisplayBuffer& got, const ScreenPicture& want);

// Key codes as GETCHC gives them.
inline std::vector<int> typed(std::string_view s) {
    std::vector<int> out;
    for (char c : s) out.push_back(static_cast<unsigned char>(c));
    return out;
}
inline std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline std::vector<int> repeat(int key, int n) {
    return std::vector<int>(static_cast<std::size_t>(n), key);
}

inline constexpr int ENTER = getch::kKeyEnter;
inline constexpr int UP = getch::kKeyUp;
inline constexpr int DOWN = getch::kKeyDown;
inline constexpr int LEFT = getch::kKeyLeft;
inline constexpr int RIGHT = getch::kKeyRight;
inline constexpr int BKSP = getch::kKeyBackspace;

class FormTest : public ::testing::Test, public support::DisplayReader {
  protected:
    // Again for each case of a test that calls it.
    void SetUp() override { machine.start_over(); }

    // MAIN's start-up, stopped where it first waits for a key.
    void start() {
        try {
            MAIN();
            ADD_FAILURE() << "MAIN returned with no key given";
        } catch (const pc::NoInput&) {
        }
    }
    // Each key through the main loop's dispatch.
    static void press(const std::vector<int>& keys) {
        for (int k : keys) dispatch_key(k);
    }
    static void press(std::initializer_list<int> keys) { press(std::vector<int>(keys)); }

    // Puts every option in force: number, userid and prefix typed empty,
    // option 13 No, and the form drawn again.
    static void all_in_force();

    static std::set<int> in_force() {
        std::set<int> s;
        for (int i = 0; i < kNumOptions; ++i)
            if (TMPOPTS[static_cast<std::size_t>(i)].on != 0) s.insert(i);
        return s;
    }
    // The form's invariants after a move: the flags follow the in-force
    // rule and the current option is in force.
    static void expect_consistent() {
        for (int i = 0; i < kNumOptions; ++i)
            EXPECT_EQ(TMPOPTS[static_cast<std::size_t>(i)].on, VALOPT(i)) << "option " << i;
        ASSERT_GE(CUROPT, 0);
        ASSERT_LT(CUROPT, kNumOptions);
        EXPECT_EQ(VALOPT(CUROPT), 1) << "current option " << CUROPT << " is out of force";
    }

    support::FreshMachine machine;
    support::RecordingHost host;
};
