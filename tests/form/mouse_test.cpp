// The mouse: a click on the form, on the key legend and in the boxes stands
// for the keys of what it hits, read off the screen of the moment; those
// keys then do exactly what they do when typed.
#include "cfgtova/mouse.h"

#include <array>
#include <cstring>

#include "form_fixture.h"
#include "tests/support/files.h"

namespace {

using pc::Click;
using Kind = Click::Kind;
using pc::keys::ascii;
using pc::keys::fkey;

constexpr Click left(int col, int row) {
    return {Kind::Release, 0, col, row};  // the click counts when the button comes up
}

constexpr Click pressed(Click c) {
    c.kind = Kind::Press;
    return c;
}

std::vector<int> codes(const std::vector<pc::BiosKey>& keys) {
    std::vector<int> out;
    for (pc::BiosKey k : keys) out.push_back(getch::key_code(k));
    return out;
}

// The keys of the clicks taken in turn.
std::vector<int> keys_of(std::initializer_list<Click> clicks) {
    std::vector<int> out;
    for (const Click& c : clicks) {
        const std::vector<int> keys = codes(cfgtova::click_keys(c));
        out.insert(out.end(), keys.begin(), keys.end());
    }
    return out;
}

// The keys of the whole click that ends with `c`: a release comes after
// its press on the same cell.
std::vector<int> keys_of(const Click& c) {
    if (c.kind == Kind::Release) return keys_of({pressed(c), c});
    const std::vector<int> keys = keys_of({c});
    cfgtova::forget_press();
    return keys;
}

class MouseTest : public FormTest {
  protected:
    // A click on option `opt`: its question's first cell, or the last cell
    // of its answer area.
    static Click on_option(int opt, bool answer = false) {
        const tmpopt& o = TMPOPTS[static_cast<std::size_t>(opt)];
        return left(answer ? 50 : o.qx, o.qy);
    }
};

TEST_F(MouseTest, AClickOnAnOptionInForceIsTheMovesThatReachIt) {
    start();
    // At start option 1 is Yes: option 2 is out of force and passed by.
    EXPECT_EQ(keys_of(on_option(7)), repeat(DOWN, 6));
    EXPECT_EQ(keys_of(on_option(2)), std::vector<int>{});
    all_in_force();
    bool answer = false;
    for (int target : {14, 3, 9, 0, 12, 7, 8, 1, 13, 2, 11, 4, 10, 6, 5, 1, 2, 0}) {
        const int from = CUROPT;
        SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(target));
        const std::vector<int> keys = keys_of(on_option(target, answer = !answer));
        if (target == from || TMPOPTS[static_cast<std::size_t>(target)].on == 0) {
            EXPECT_EQ(keys, std::vector<int>{});
            continue;
        }
        ASSERT_FALSE(keys.empty());
        // The shortest way there: only the last press lands on it.
        for (int k : keys) {
            EXPECT_NE(CUROPT, target);
            EXPECT_EQ(k, target > from ? DOWN : UP);
            press({k});
        }
        ASSERT_EQ(CUROPT, target);
        expect_consistent();
    }
}

// An answer left on the way can take options out of force or into it:
// the presses are those that really reach the option, or none.
TEST_F(MouseTest, LeaveRulesOnTheWayDecideThePresses) {
    start();
    all_in_force();
    press(keys_of(on_option(8)));
    press(typed("?"));  // the ask marker: leaving 8 takes 9 and 10 out of force
    const template_ before = TEMPLATE;
    const std::set<int> shown = in_force();
    const int optidx = OPTIDX;
    EXPECT_EQ(keys_of(on_option(11)), std::vector<int>{DOWN});
    EXPECT_EQ(keys_of(on_option(9)), std::vector<int>{}) << "passed by once out of force";
    EXPECT_EQ(std::memcmp(&before, &TEMPLATE, sizeof before), 0) << "the trial is put back";
    EXPECT_EQ(in_force(), shown);
    EXPECT_EQ(CUROPT, 8);
    EXPECT_EQ(OPTIDX, optidx);
    press(keys_of(on_option(11)));
    EXPECT_EQ(CUROPT, 11);
    expect_consistent();
}

// The presses to an option from answers given as values: what the leave
// rules on the way and the answer's insertion index make of the moves.
TEST(MousePresses, FollowTheAnswersAndTheIndex) {
    cfgtova::Answers all_in{};  // every option in force
    all_in.yesno[1] = 1;
    const auto with = [&](auto change) {
        cfgtova::Answers a = all_in;
        change(a);
        return a;
    };
    const cfgtova::Answers user_asks = with([](auto& a) { std::strcpy(a.tmp.userid, "?x"); });
    const cfgtova::Answers account_given = with([](auto& a) {
        a.yesno[7] = 1;
        std::strcpy(a.tmp.userid, "?");
    });
    const cfgtova::Answers number_given = with([](auto& a) {
        a.yesno[1] = 0;
        std::strcpy(a.tmp.number, "?");
    });
    const struct {
        const char* what;
        cfgtova::Answers answers;
        int from, optidx, target;
        std::vector<int> want;
    } cases[] = {
        {"down", all_in, 0, 0, 1, {DOWN}},
        {"Yes on 1 on the way takes 2 out", all_in, 0, 0, 2, {}},
        {"and 3 comes after 1", all_in, 0, 0, 5, repeat(DOWN, 4)},
        {"up", all_in, 14, 0, 11, repeat(UP, 3)},
        {"the current option", all_in, 6, 0, 6, {}},
        {"leaving 8 as ?x takes 9 out", user_asks, 8, 2, 9, {}},
        {"and 11 is the next", user_asks, 8, 2, 11, {DOWN}},
        {"cut at 0, the ? is gone", user_asks, 8, 0, 9, {DOWN}},
        {"Yes on 7 brings 8 in", account_given, 7, 0, 8, {DOWN}},
        {"No on 1 brings 2 in", number_given, 1, 0, 2, {DOWN}},
        {"No on 1 takes 3 out", number_given, 1, 0, 3, {}},
        {"up from 2 with No on 1", number_given, 2, 0, 0, {UP, UP}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codes(cfgtova::presses_to(c.answers, c.from, c.optidx, c.target)), c.want)
            << c.what;
}

// A prompt's targets count while it lives, those of the one it covers again
// once it ends, and the form's when none is left.
TEST_F(MouseTest, TheLatestPromptsTargetsCountUntilItEnds) {
    start();
    const Click f1 = left(56, 16);
    const Click wheel{Kind::WheelDown, 0, 5, 10};
    ASSERT_EQ(keys_of(f1), std::vector<int>{getch::kKeyF1});
    {
        constexpr std::array<cfgtova::Target, 1> x{{{{56, 16, 57, 16}, ascii('x')}}};
        const cfgtova::ClickTargets outer(x);
        EXPECT_EQ(keys_of(f1), std::vector<int>{'x'});
        EXPECT_EQ(keys_of(left(58, 16)), std::vector<int>{}) << "the legend is not there";
        EXPECT_EQ(keys_of(wheel), std::vector<int>{});
        {
            const cfgtova::ClickTargets none;
            EXPECT_EQ(keys_of(f1), std::vector<int>{});
        }
        EXPECT_EQ(keys_of(f1), std::vector<int>{'x'});
    }
    EXPECT_EQ(keys_of(f1), std::vector<int>{getch::kKeyF1});
    EXPECT_EQ(keys_of(wheel), std::vector<int>{DOWN});
}

// A click is a press of the left button and its release on one target,
// with no modifier key held; the wheel is no click, but modifiers void it too.
TEST_F(MouseTest, OnlyAPressAndItsReleaseOnOneTargetAreAClick) {
    start();
    const auto at = [](Kind kind, int col, int row, std::uint8_t mods = 0,
                       std::uint8_t button = 0) {
        return Click{kind, button, col, row, mods};
    };
    const Kind P = Kind::Press, R = Kind::Release;
    const struct {
        const char* what;
        std::initializer_list<Click> clicks;
        std::vector<int> keys;
    } cases[] = {
        {"press and release on one cell", {at(P, 56, 16), at(R, 56, 16)}, {getch::kKeyF1}},
        {"on two cells of one target", {at(P, 57, 16), at(R, 70, 16)}, {getch::kKeyF1}},
        {"a release without its press", {at(R, 56, 16)}, {}},
        {"a press without its release", {at(P, 56, 16)}, {}},
        {"one press, two releases", {at(P, 56, 16), at(R, 56, 16), at(R, 56, 16)}, {getch::kKeyF1}},
        {"dragged from F1 to F5", {at(P, 56, 16), at(R, 56, 17)}, {}},
        {"dragged from F1 into empty space", {at(P, 56, 16), at(R, 60, 15)}, {}},
        {"dragged from empty space onto F1", {at(P, 60, 15), at(R, 56, 16)}, {}},
        {"the latest press counts", {at(P, 56, 17), at(P, 56, 16), at(R, 56, 16)}, {getch::kKeyF1}},
        {"the right button between",
         {at(P, 56, 16), at(P, 56, 17, 0, 2), at(R, 56, 17, 0, 2), at(R, 56, 16)},
         {getch::kKeyF1}},
        {"Shift held", {at(P, 56, 16, Click::kShift), at(R, 56, 16, Click::kShift)}, {}},
        {"Alt held", {at(P, 56, 16, Click::kAlt), at(R, 56, 16, Click::kAlt)}, {}},
        {"Ctrl held", {at(P, 56, 16, Click::kCtrl), at(R, 56, 16, Click::kCtrl)}, {}},
        {"Ctrl pressed before the release", {at(P, 56, 16), at(R, 56, 16, Click::kCtrl)}, {}},
        {"Ctrl let go before the release", {at(P, 56, 16, Click::kCtrl), at(R, 56, 16)}, {}},
        {"the wheel", {at(Kind::WheelDown, 5, 10)}, {DOWN}},
        {"the wheel with Ctrl", {at(Kind::WheelDown, 5, 10, Click::kCtrl)}, {}},
        {"the wheel between press and release",
         {at(P, 56, 16), at(Kind::WheelUp, 5, 10), at(R, 56, 16)},
         {UP, getch::kKeyF1}},
    };
    for (const auto& c : cases) {
        cfgtova::forget_press();
        EXPECT_EQ(keys_of(c.clicks), c.keys) << c.what;
    }
    cfgtova::forget_press();
    // The target as it was at the press: a prompt opened before the release
    // has targets of its own.
    EXPECT_EQ(keys_of({at(P, 47, 11)}), std::vector<int>{});
    {
        constexpr std::array<cfgtova::Target, 1> a{{{{46, 11, 49, 11}, ascii('A')}}};
        const cfgtova::ClickTargets drive(a);
        EXPECT_EQ(keys_of({at(R, 47, 11)}), std::vector<int>{});
        EXPECT_EQ(keys_of({at(P, 47, 11), at(R, 47, 11)}), std::vector<int>{'A'});
    }
}

TEST_F(MouseTest, LegendLinesAndTheWheelAreTheirKeys) {
    start();
    const struct {
        Click click;
        std::vector<int> keys;
    } cases[] = {
        {left(55, 13), {DOWN}},
        {left(74, 13), {DOWN}},
        {left(55, 14), {UP}},
        {left(78, 14), {UP}},
        {left(56, 16), {getch::kKeyF1}},
        {left(60, 17), {getch::kKeyF5}},
        {left(77, 18), {getch::kKeyF6}},
        {left(55, 19), {getch::kKeyF10}},
        {{Kind::WheelUp, 0, 30, 12}, {UP}},
        {{Kind::WheelDown, 0, 70, 2}, {DOWN}},
        // Nothing: the blanks around the legend, the frame, empty space,
        // the help window, the current option, the rules, the status lines,
        // other buttons, the press before the button comes up.
        {left(54, 13), {}},
        {left(75, 13), {}},
        {left(71, 16), {}},
        {left(60, 15), {}},
        {left(0, 5), {}},
        {left(51, 5), {}},
        {left(1, 3), {}},
        {left(60, 5), {}},
        {on_option(0), {}},
        {left(20, 2), {}},
        {left(10, 24), {}},
        {{Kind::Release, 2, 5, 10}, {}},
        {{Kind::Release, 1, 55, 19}, {}},
        {{Kind::Press, 0, 5, 10}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keys_of(c.click), c.keys) << "at (" << c.click.col << ", " << c.click.row << ")";
}

// What a set of clicks would stand for, each time the program waits.
struct Probe : support::RecordingHost {
    std::vector<Click> clicks;
    std::vector<std::vector<std::vector<int>>> seen;  // [wait][click]
    void wait_for_input() override {
        auto& now = seen.emplace_back();
        for (const Click& c : clicks) now.push_back(keys_of(c));
        RecordingHost::wait_for_input();
    }
};

TEST_F(MouseTest, InTheBoxesAndThePromptClicksAreTheirKeys) {
    const support::CurrentTempDir scratch;  // no TOVA.EXE: the copy fails
    const std::vector<Click> clicks = {
        left(46, 11),                 // A:
        left(56, 11),                 // B:
        left(38, 14),                 // Yes / No
        left(41, 14),                 // the last cell of " Yes "
        left(50, 11),                 // between them: " or "
        left(5, 10),                  // an option beside the box
        left(22, 0),                  // the name prompt
        left(60, 19),                 // F10 of the legend
        {Kind::WheelDown, 0, 5, 10},  // the wheel
    };
    const std::vector<int> none{};
    const std::vector<int> enter{ENTER};
    const auto all = [&](std::vector<int> keys) {
        return std::vector<std::vector<int>>(clicks.size(), keys);
    };
    std::vector<std::vector<int>> any_click = all(enter);
    any_click.back() = none;  // the wheel is no key there
    const struct {
        const char* what;
        std::vector<pc::BiosKey> keys;
        std::vector<std::vector<int>> want;  // at the last wait
    } cases[] = {
        {"drive prompt", {fkey(1)}, {{'A'}, {'B'}, none, none, none, none, none, none, none}},
        // The drive is chosen by then: its letters are no longer there to click.
        {"ready question, Yes shown",
         {fkey(1), ascii('b')},
         {none, none, {'Y'}, {'Y'}, none, none, none, none, none}},
        {"ready question, No shown",
         {fkey(1), ascii('b'), ascii(' ')},
         {none, none, {'N'}, none, none, none, none, none, none}},
        {"hit any key", {fkey(1), ascii('a'), ascii('n')}, any_click},
        {"error box", {fkey(1), ascii('a'), ascii('y')}, any_click},
        {"name prompt", {fkey(6)}, all(none)},
        {"name prompt, typed", {fkey(5), ascii('o')}, all(none)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Probe probe;
        probe.clicks = clicks;
        for (pc::BiosKey k : c.keys) probe.feed(k);
        start();
        ASSERT_EQ(probe.seen.size(), c.keys.size() + 1);
        const auto& got = probe.seen.back();
        for (std::size_t i = 0; i < clicks.size(); ++i)
            EXPECT_EQ(got[i], c.want[i])
                << "click " << i << " at (" << clicks[i].col << ", " << clicks[i].row << ")";
        TearDown();
    }
}

// Clicks in their turn among typed keys, through the PC's mouse: the
// handler queues the keys when the program next waits for one.
TEST_F(MouseTest, ASessionClickedThroughTheMouse) {
    const support::CurrentTempDir scratch;
    cfgtova::use_mouse();
    const auto click = [&](Click c) {
        host.click(pressed(c));
        host.click(c);
    };
    host.type("Owl");
    host.click({Kind::Press, 0, 20, 10});  // its release, on option 7 too, is the click
    host.click(on_option(7));
    host.type("ysysop");
    host.click({Kind::WheelDown, 0, 40, 12});  // on to option 9
    host.type("pass");
    host.click(left(57, 18));  // a release without its press: nothing
    click(left(57, 18));       // F6: Save this Template
    host.type("owl\r");
    host.click(pressed(left(57, 18)));  // dragged from F6 to the name: nothing
    host.click(on_option(0, true));
    click(on_option(0, true));
    click(left(56, 19));  // F10: Exit to DOS
    host.type("ignored");
    EXPECT_EQ(MAIN(), 0);
    EXPECT_EQ(host.script_left(), 7u) << "F10 ends at once";
    EXPECT_STREQ(TEMPLATE.bbsname, "Owl");
    EXPECT_STREQ(TEMPLATE.userid, "sysop");
    EXPECT_STREQ(TEMPLATE.password, "pass");
    EXPECT_STREQ(CURTMP, "OWL.TPL");
    EXPECT_NE(support::read_file("OWL.TPL").find("Owl"), std::string::npos);
    EXPECT_EQ(pc::queued_clicks(), 0);
}

}  // namespace
