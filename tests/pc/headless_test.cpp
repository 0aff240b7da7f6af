// The headless machine: scripted keys, the bell, the pause and the screen
// dump; and the US-keyboard table the keys are built from.
#include "hosts/headless/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "pc/bioskeys.h"
#include "pc/machine.h"

namespace keys = pc::keys;

namespace {

TEST(Headless, AttachesItselfAndDetachesOnDestruction) {
    const pc::Machine machine;
    {
        // The inner scope ends the host's life while the machine is still installed, so the
        // machine can then be asked whether it let go of the pointer.
        hosts::HeadlessHost host;
        EXPECT_EQ(pc::host(), &host);
    }
    EXPECT_EQ(pc::host(), nullptr);
}

TEST(Headless, ScriptedKeysReachTheQueueOneWaitAtATime) {
    const pc::Machine machine;
    hosts::HeadlessHost host;
    host.type("a\r");
    host.feed({keys::fkey(2), keys::alt('x')});
    EXPECT_EQ(host.script_left(), 4u);
    // Asking for a key makes the host move just one from its script to the queue, hence one queued
    // key and not four.
    EXPECT_TRUE(pc::key_waiting());
    EXPECT_EQ(pc::queued_keys(), 1);
    EXPECT_EQ(pc::read_key(), (pc::BiosKey{'a', 0x1E}));
    EXPECT_EQ(pc::read_key(), (pc::BiosKey{0x0D, 0x1C}));
    EXPECT_EQ(pc::read_key(), (pc::BiosKey{0, 0x3C}));
    EXPECT_EQ(pc::read_key(), (pc::BiosKey{0, 0x2D}));
    // The wait inside key_waiting() already fetched 'a', so the first read_key() found it queued
    // and added none: four keys, four waits.
    EXPECT_EQ(host.waits(), 4);
    EXPECT_THROW(pc::key_waiting(), pc::NoInput);
}

TEST(Headless, BellReachesTheHostExceptSilence) {
    const pc::Machine machine;
    hosts::HeadlessHost host;
    pc::ring_bell(0x0700);
    // A divisor of 0 is silence and is not passed on, so both the count and the last divisor stay
    // those of the first call.
    pc::ring_bell(0);
    EXPECT_EQ(host.bells(), 1);
    EXPECT_EQ(host.last_bell_divisor(), 0x0700);
}

TEST(Headless, DumpShowsGlyphsAndAttributes) {
    pc::DisplayBuffer buf{};
    // Each cell is a character byte followed by its attribute byte, so the odd offsets get 0x07
    // and the characters stay 0.
    for (int i = 0; i < pc::kDisplayBytes; i += 2) buf[static_cast<std::size_t>(i) + 1] = 0x07;
    // Writes one cell. Column 79 of row 24 is cell 1999, bytes 3998 and 3999, the last two of the
    // buffer.
    const auto put = [&buf](int col, int row, std::uint8_t c, std::uint8_t a) {
        buf[static_cast<std::size_t>((row * 80 + col) * 2)] = c;
        buf[static_cast<std::size_t>((row * 80 + col) * 2 + 1)] = a;
    };
    put(0, 0, 'H', 0x1F);
    put(1, 0, 0xDF, 0x07);
    put(2, 0, 0x1B, 0x70);
    put(79, 24, 0xC9, 0x4E);

    // The end column is included: columns 0 to 3 give four glyphs, and the untouched character 0
    // in column 3 reads as a space.
    EXPECT_EQ(hosts::row_text(buf, 0, 0, 3), "H▀← ");
    EXPECT_EQ(hosts::char_at(buf, 79, 24), 0xC9);
    EXPECT_EQ(hosts::attr_at(buf, 0, 0), 0x1F);

    std::istringstream lines(hosts::dump_screen(buf));
    std::string line;
    int count = 0;
    std::string first, last;
    while (std::getline(lines, line)) {
        if (count == 0) first = line;
        last = line;
        ++count;
    }
    EXPECT_EQ(count, 25);
    // Eight bytes are four glyphs here, as ▀ and ← take three bytes each in UTF-8.
    EXPECT_EQ(first.substr(0, 8), "H▀← ");
    // After the separator come two hex digits per column: 1F, 07 and 70 from the cells put above,
    // then the 07 of the fill.
    EXPECT_NE(first.find(" | 1F0770070707"), std::string::npos);
    EXPECT_EQ(last.substr(last.size() - 8), "0707074E");
    // The glyph of column 79 stands directly before the separator, so the row is dumped at full
    // width.
    EXPECT_NE(last.find("╔ | "), std::string::npos);

    const std::string textonly = hosts::dump_text(buf);
    EXPECT_EQ(std::count(textonly.begin(), textonly.end(), '\n'), 25);
    EXPECT_EQ(textonly.find('|'), std::string::npos);
}

TEST(BiosKeys, UsKeyboardScanCodes) {
    struct Case {
        pc::BiosKey key;
        pc::BiosKey want;
    };
    // Shifted characters share their key's code ('1' and '!' are both 0x02), and 0x01 is Ctrl+A on
    // the A key. Alt gives character 0 and keeps the letter's code, but the digit 1 moves to 0x78.
    // 0x80 is on no key, so its scan code is 0.
    const Case cases[] = {
        {keys::ascii('a'), {'a', 0x1E}},
        {keys::ascii('Z'), {'Z', 0x2C}},
        {keys::ascii('1'), {'1', 0x02}},
        {keys::ascii('!'), {'!', 0x02}},
        {keys::ascii('0'), {'0', 0x0B}},
        {keys::ascii('\\'), {'\\', 0x2B}},
        {keys::ascii(0x01), {0x01, 0x1E}},
        {keys::ascii(0x7F), {0x7F, 0x0E}},
        {keys::ascii(0x80), {0x80, 0x00}},
        {keys::fkey(1), {0, 0x3B}},
        {keys::fkey(10), {0, 0x44}},
        {keys::fkey(11), {0, 0x85}},
        {keys::fkey(12, keys::Mod::Alt), {0, 0x8C}},
        {keys::fkey(1, keys::Mod::Shift), {0, 0x54}},
        {keys::alt('1'), {0, 0x78}},
        {keys::alt('a'), {0, 0x1E}},
        {keys::ctrl_cursor(keys::kLeft), {0, 0x73}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.key, c.want) << keys::key_name(c.key);
}

}  // namespace
