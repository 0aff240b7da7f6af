// The keyboard module over the headless machine: key codes, GETCH's two
// steps, LASCAN with real scan codes, and KBHIT not consuming.
#include "getch/getch.h"

#include <gtest/gtest.h>

#include "hosts/headless/headless.h"
#include "pc/bioskeys.h"
#include "pc/machine.h"

using namespace getch;
namespace keys = pc::keys;

namespace {

// The keyboard module keeps its state outside the fixture while the PC is a member of it, so both
// have to be renewed for each test.
class Keyboard : public ::testing::Test {
  protected:
    // Without this reset, a scan code held back by one test would be the first thing GETCH returns
    // in the next.
    void SetUp() override { keyboard() = KeyboardState{}; }
    // Must stay declared before the host: a HeadlessHost attaches itself in its constructor, which
    // throws NoMachine when no machine is installed.
    pc::Machine machine;
    hosts::HeadlessHost host;
};

// The codes are the design's numbers; the program's names for them are
// made from the same keys, so each key here is what the program reacts to.
TEST_F(Keyboard, GetchcGivesKeyCodesAndLascanTheScanCode) {
    struct Case {
        pc::BiosKey key;
        int code;
        int scan;
        int named = 0;  // the program's name for the code, where it has one
    };
    const Case cases[] = {
        {keys::fkey(1), 0x3B00, 0x3B, kKeyF1},
        {keys::ascii('a'), 0x0061, 0x1E},
        {keys::ascii('A'), 0x0041, 0x1E},
        {keys::ascii('\r'), 0x000D, 0x1C, kKeyEnter},
        {keys::ascii('\b'), 0x0008, 0x0E, kKeyBackspace},
        {keys::ascii(0x1B), 0x001B, 0x01, kKeyEsc},
        {keys::ascii('\t'), 0x0009, 0x0F, kKeyTab},
        {keys::kShiftTab, 0x0F00, 0x0F, kKeyShiftTab},
        {keys::ascii(' '), 0x0020, 0x39, kKeySpace},
        {keys::fkey(5), 0x3F00, 0x3F, kKeyF5},
        {keys::fkey(6), 0x4000, 0x40, kKeyF6},
        {keys::fkey(10), 0x4400, 0x44, kKeyF10},
        {keys::extended(keys::kUp), 0x4800, 0x48, kKeyUp},
        {keys::extended(keys::kDown), 0x5000, 0x50, kKeyDown},
        {keys::extended(keys::kLeft), 0x4B00, 0x4B, kKeyLeft},
        {keys::extended(keys::kRight), 0x4D00, 0x4D, kKeyRight},
        {keys::ascii(0xDF), 0x00DF, 0x00},  // typed with Alt and the keypad
    };
    for (const auto& c : cases) host.feed(c.key);
    for (const auto& c : cases) {
        EXPECT_EQ(GETCHC(), c.code) << keys::key_name(c.key);
        EXPECT_EQ(LASCAN(), c.scan) << keys::key_name(c.key);
        if (c.named != 0) {
            EXPECT_EQ(c.named, c.code) << keys::key_name(c.key);
        }
    }
}

TEST_F(Keyboard, GetchReturnsAnExtendedKeyInTwoSteps) {
    host.feed({keys::fkey(1), keys::ascii('x')});
    EXPECT_EQ(GETCH(), 0);
    EXPECT_EQ(LASCAN(), 0x3B);
    // Taken after the first step has fetched F1, so that any further wait by KBHIT or the second
    // GETCH would show as a higher count.
    const int waits = host.waits();
    EXPECT_EQ(KBHIT(), 1);  // the held-back scan code counts, the BIOS is not asked
    EXPECT_EQ(host.waits(), waits);
    EXPECT_EQ(GETCH(), 0x3B);
    EXPECT_EQ(host.waits(), waits);  // returned without waiting
    EXPECT_EQ(LASCAN(), 0x3B);
    EXPECT_EQ(GETCH(), 'x');
    EXPECT_EQ(LASCAN(), 0x2D);
}

TEST_F(Keyboard, GetchcBetweenTheStepsTakesANewKeyAndKeepsTheHeldBackOne) {
    host.feed({keys::fkey(1), keys::ascii('q'), keys::extended(keys::kUp)});
    EXPECT_EQ(GETCH(), 0);
    EXPECT_EQ(GETCHC(), 'q');
    EXPECT_EQ(LASCAN(), 0x10);
    // GETCHC went past the held-back 0x3B to the next key. LASCAN follows whichever read came
    // last: 0x10 for q, then 0x3B again once GETCH hands over the second step.
    EXPECT_EQ(keyboard().pending, 1);
    EXPECT_EQ(GETCH(), 0x3B);
    EXPECT_EQ(LASCAN(), 0x3B);
    EXPECT_EQ(GETCH(), 0);
    EXPECT_EQ(GETCH(), 0x48);
}

TEST_F(Keyboard, KbhitDoesNotConsume) {
    host.feed(keys::ascii('z'));
    EXPECT_EQ(KBHIT(), 1);
    DSAIRP();  // interrupts off and on again touch no key
    ENAIRP();
    EXPECT_EQ(KBHIT(), 1);
    // KBHIT moved z from the script into the machine's queue and left it there; only GETCHC takes
    // it out.
    EXPECT_EQ(pc::queued_keys(), 1);
    EXPECT_EQ(GETCHC(), 'z');
    EXPECT_EQ(pc::queued_keys(), 0);
}

TEST_F(Keyboard, ExhaustedScriptEndsTheRun) {
    // An empty script throws instead of waiting for ever, and KBHIT throws too, where without a
    // host it returns 0.
    EXPECT_THROW(GETCHC(), pc::NoInput);
    EXPECT_THROW(KBHIT(), pc::NoInput);
}

TEST(KeyboardDetached, NoHostMeansNoKeyWaitingAndReadsThrow) {
    const pc::Machine machine;  // and no host
    keyboard() = KeyboardState{};
    EXPECT_EQ(KBHIT(), 0);
    EXPECT_THROW(GETCH(), pc::NoInput);
    // A key pushed straight into the machine's queue needs no host to be seen or read.
    pc::push_key(keys::ascii('k'));
    EXPECT_EQ(KBHIT(), 1);
    EXPECT_EQ(GETCH(), 'k');
}

}  // namespace
