// The key decoder, fed byte strings and time steps as a terminal would
// deliver them: every form of the function, cursor and editing keys that
// common terminals send, the Esc timing, Alt, UTF-8, and broken input.
#include "hosts/terminal/keydecoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "hosts/terminal/host.h"
#include "keyprint.h"
#include "pc/bioskeys.h"

namespace {

using hosts::term::KeyDecoder;
using pc::BiosKey;
namespace keys = pc::keys;
using keys::Mod;

// Bytes that arrive together, then the milliseconds that pass after them.
struct Step {
    // May be empty, so that a step only lets time pass, as in {"", 1} after 99 ms of a 100 ms
    // delay.
    std::string bytes;
    int ms = 0;
};

// Plays the steps in order on the caller's decoder and gathers the keys in one list. The decoder
// outlives the call, so a test can set it up beforehand and afterwards ask it for clicks,
// positions or held bytes. A step of 0 ms still calls elapse, right after its bytes.
std::vector<BiosKey> decode(KeyDecoder& d, const std::vector<Step>& steps) {
    std::vector<BiosKey> out;
    for (const Step& s : steps) {
        d.feed(s.bytes, out);
        d.elapse(s.ms, out);
    }
    return out;
}

// For tests that look at the keys alone: the decoder is gone on return, and with it anything still
// held. The 25 ms written here is also what a KeyDecoder built without an argument waits.
std::vector<BiosKey> decode(const std::vector<Step>& steps, int delay = 25) {
    KeyDecoder d(delay);
    return decode(d, steps);
}

// One byte string that must give exactly one key, neither none nor two.
struct Case {
    std::string bytes;
    BiosKey key;
};

// Each case gets a fresh decoder, so nothing held or set by one row can help the next. The bytes
// come in one read and no time passes, so the key must come out on its last byte; forms that need
// the delay to be settled, such as a lone ESC, belong in expect_runs.
void expect_each(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        KeyDecoder d;
        EXPECT_EQ(decode(d, {{c.bytes, 0}}), std::vector<BiosKey>{c.key}) << visible(c.bytes);
        EXPECT_FALSE(d.pending()) << visible(c.bytes);
    }
}

// Bytes as they arrive over time, the keys they give, and no key left
// waiting afterwards.
struct Run {
    // Printed when the row fails; it is the only clue to which row of the table it was.
    const char* what;
    std::vector<Step> steps;
    std::vector<BiosKey> want;
    // Milliseconds of silence after which held bytes are settled. It stands last so that rows
    // content with 25 can leave it out.
    int delay = 25;
};

// Compares the whole list of keys, so a surplus key fails as surely as a lost one. An empty want
// says that the bytes give no key at all. The check for held bytes comes after the last step's
// time has passed, so a row that ends in the middle of a sequence must give its last step enough
// milliseconds.
void expect_runs(const std::vector<Run>& runs) {
    for (const Run& r : runs) {
        KeyDecoder d(r.delay);
        EXPECT_EQ(decode(d, r.steps), r.want) << r.what;
        EXPECT_FALSE(d.pending()) << r.what;
    }
}

constexpr BiosKey ext(std::uint8_t scan) {
    return keys::extended(scan);
}
// The cast goes through an unsigned byte, since char may be signed and a value from 0x80 up would
// otherwise be negative. Keys made here carry the scan code of their key; the BiosKey{0x82, 0} in
// the rows below has scan code 0 instead, so the two are not interchangeable in a comparison.
constexpr BiosKey ch(char c) {
    return keys::ascii(static_cast<std::uint8_t>(c));
}
// Whole keys for the tables; keys::kUp and its like are only scan codes and have to go through
// ext() first.
const BiosKey kUp = ext(keys::kUp), kDown = ext(keys::kDown), kLeft = ext(keys::kLeft),
              kRight = ext(keys::kRight), kHome = ext(keys::kHome), kEnd = ext(keys::kEnd);
const BiosKey kEsc = ch('\x1b'), kEnter = ch('\r'), kBackspace = ch('\b');

TEST(KeyDecoder, FunctionKeysInEveryCommonForm) {
    // The number before ~ can't be turned into a key by subtraction: 16 and 22 are skipped, so F5
    // is 15 but F6 is 17, and F10 is 21 but F11 is 23. A modifier parameter is 1 plus a sum of
    // Shift 1, Alt 2 and Ctrl 4: 5 is Ctrl alone, 3 is Alt, and 7 is 1 + 2 + 4, Alt with Ctrl,
    // which is reported as Ctrl.
    expect_each({
        // xterm, VTE, konsole, tmux: SS3 for F1-F4, vt220 numbers for the rest
        {"\x1bOP", keys::fkey(1)},
        {"\x1bOQ", keys::fkey(2)},
        {"\x1bOR", keys::fkey(3)},
        {"\x1bOS", keys::fkey(4)},
        // PuTTY, rxvt: vt220 numbers for all of them
        {"\x1b[11~", keys::fkey(1)},
        {"\x1b[12~", keys::fkey(2)},
        {"\x1b[13~", keys::fkey(3)},
        {"\x1b[14~", keys::fkey(4)},
        {"\x1b[15~", keys::fkey(5)},
        {"\x1b[17~", keys::fkey(6)},
        {"\x1b[18~", keys::fkey(7)},
        {"\x1b[19~", keys::fkey(8)},
        {"\x1b[20~", keys::fkey(9)},
        {"\x1b[21~", keys::fkey(10)},
        {"\x1b[23~", keys::fkey(11)},
        {"\x1b[24~", keys::fkey(12)},
        // the Linux console
        {"\x1b[[A", keys::fkey(1)},
        {"\x1b[[B", keys::fkey(2)},
        {"\x1b[[C", keys::fkey(3)},
        {"\x1b[[D", keys::fkey(4)},
        {"\x1b[[E", keys::fkey(5)},
        // xterm's modifier forms, old and new
        {"\x1b[1;5P", keys::fkey(1, Mod::Ctrl)},
        {"\x1b[1;2Q", keys::fkey(2, Mod::Shift)},
        {"\x1b[1;3R", keys::fkey(3, Mod::Alt)},
        {"\x1bO5S", keys::fkey(4, Mod::Ctrl)},
        {"\x1b[15;5~", keys::fkey(5, Mod::Ctrl)},
        {"\x1b[21;3~", keys::fkey(10, Mod::Alt)},
        {"\x1b[24;2~", keys::fkey(12, Mod::Shift)},
        {"\x1b[1;7P", keys::fkey(1, Mod::Ctrl)},  // Ctrl+Alt: the BIOS keeps Ctrl
        // vt220 and rxvt shifted F-keys, rxvt's Ctrl form
        {"\x1b[25~", keys::fkey(3, Mod::Shift)},
        {"\x1b[34~", keys::fkey(10, Mod::Shift)},
        {"\x1b[11^", keys::fkey(1, Mod::Ctrl)},
        // ESC before a whole sequence is Alt (rxvt)
        {"\x1b\x1bOP", keys::fkey(1, Mod::Alt)},
        {"\x1b\x1b[[A", keys::fkey(1, Mod::Alt)},
    });
}

TEST(KeyDecoder, CursorAndEditingKeysInEveryCommonForm) {
    // In the application keypad rows the letter is the typed character plus 0x40: p is 0x70 for
    // '0' (0x30), y is 0x79 for '9', j is 0x6A for '*' (0x2A), and M is 0x4D for CR (0x0D). The
    // modifier parameter counts as for function keys, so 1;5A is Ctrl+Up. Shift alone changes
    // nothing for a cursor key, but ESC [ Z and ESC Tab are both Shift+Tab.
    expect_each({
        {"\x1b[A", kUp},
        {"\x1b[B", kDown},
        {"\x1b[C", kRight},
        {"\x1b[D", kLeft},
        {"\x1bOA", kUp},
        {"\x1bOB", kDown},
        {"\x1bOC", kRight},
        {"\x1bOD", kLeft},
        {"\x1b[H", kHome},
        {"\x1b[F", kEnd},
        {"\x1bOH", kHome},
        {"\x1bOF", kEnd},
        {"\x1b[1~", kHome},
        {"\x1b[4~", kEnd},
        {"\x1b[7~", kHome},
        {"\x1b[8~", kEnd},
        {"\x1b[2~", ext(keys::kIns)},
        {"\x1b[3~", ext(keys::kDel)},
        {"\x1b[5~", ext(keys::kPgUp)},
        {"\x1b[6~", ext(keys::kPgDn)},
        {"\x1b[Z", keys::kShiftTab},
        {"\x1b\t", keys::kShiftTab},
        {"\x1b[E", ext(0x4C)},  // keypad 5
        {"\x1b[G", ext(0x4C)},
        // with modifiers
        {"\x1b[1;5A", keys::ctrl_cursor(keys::kUp)},
        {"\x1b[1;5D", keys::ctrl_cursor(keys::kLeft)},
        {"\x1b[5;5~", keys::ctrl_cursor(keys::kPgUp)},
        {"\x1b[1;3B", ext(0xA0)},   // Alt+Down
        {"\x1b[1;2C", kRight},      // Shift: the BIOS reports the plain key
        {"\x1b\x1b[A", ext(0x98)},  // Alt+Up as rxvt sends it
        // the keypad in application mode (PuTTY, vt100) still types digits
        {"\x1bOM", kEnter},
        {"\x1bOp", ch('0')},
        {"\x1bOy", ch('9')},
        {"\x1bOj", ch('*')},
        {"\x1bOk", ch('+')},
        {"\x1bOm", ch('-')},
        {"\x1bOo", ch('/')},
    });
}

TEST(KeyDecoder, SingleBytesAreTheirKeys) {
    // DEL and BS both give Backspace, and CR and LF both give Enter, so the program can't tell
    // those pairs apart. The NUL row needs std::string(1, '\0'): a plain literal would be read as
    // a C string and end before its first byte, leaving an empty case.
    expect_each({
        {"\x7f", kBackspace},
        {"\x08", kBackspace},
        {"\r", kEnter},
        {"\n", kEnter},
        {"\t", ch('\t')},
        {"a", ch('a')},
        {"Z", ch('Z')},
        {" ", ch(' ')},
        {std::string(1, '\0'), ext(0x03)},  // Ctrl+@
        // raw mode: the keys that would be signals or flow control on a tty
        {"\x03", ch('\x03')},
        {"\x1a", ch('\x1a')},
        {"\x13", ch('\x13')},
        {"\x11", ch('\x11')},
        {"\x1c", ch('\x1c')},
    });
    EXPECT_EQ(ch('\x03').scan, keys::scan_of_ascii('C'));  // Ctrl-C carries C's scan code
}

// Steps up to the limit one side at a time: after 24 of the 25 ms the key is still held with 1 ms
// left, and the 25th releases it. A main loop can thus sleep for time_left() and pass the time
// slept to elapse.
TEST(KeyDecoder, LoneEscWaitsTheDelayAndNoLonger) {
    KeyDecoder d;
    std::vector<BiosKey> out;
    d.feed("\x1b", out);
    EXPECT_TRUE(d.pending());
    EXPECT_EQ(d.time_left(), 25);
    d.elapse(24, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(d.time_left(), 1);
    d.elapse(1, out);
    EXPECT_EQ(out, std::vector<BiosKey>{kEsc});
    EXPECT_FALSE(d.pending());
    // With nothing held there is no time left to wait, so pending() is what tells an idle decoder
    // from one with something to settle.
    EXPECT_EQ(d.time_left(), 0);
}

TEST(KeyDecoder, EscTimingDecidesBetweenAltAndTwoKeys) {
    // Each new byte starts the delay afresh: the sequence in pieces takes 30 ms in all and still
    // is F1, because no gap reaches 25. A gap of exactly 25 already cuts. What was held then
    // counts as Alt with a key if it can, so ESC [ becomes Alt+[. Some literals are split, as
    // "\x1b" "1", because a hex escape takes every hex digit that follows and \x1b1 would be one
    // escape too large for a char.
    expect_runs({
        {"Alt+x", {{"\x1b", 10}, {"x", 0}}, {keys::alt('x')}},
        {"Alt+1",
         {{"\x1b"
           "1",
           0}},
         {keys::alt('1')}},
        {"Alt+Enter", {{"\x1b\r", 0}}, {ext(0x1C)}},
        {"Alt+Backspace", {{"\x1b\x7f", 0}}, {ext(0x0E)}},
        {"Alt+[ alone", {{"\x1b[", 25}}, {ext(0x1A)}},
        {"Alt+O alone", {{"\x1bO", 25}}, {keys::alt('O')}},
        {"Alt+Esc", {{"\x1b\x1b", 25}}, {ext(0x01)}},
        {"Esc, then x too late", {{"\x1b", 30}, {"x", 0}}, {kEsc, ch('x')}},
        {"Esc then an arrow", {{"\x1b", 25}, {"\x1b[A", 0}}, {kEsc, kUp}},
        {"Esc twice, slowly", {{"\x1b", 25}, {"\x1b", 25}}, {kEsc, kEsc}},
        {"a sequence in pieces", {{"\x1b", 10}, {"[", 10}, {"1", 10}, {"1~", 0}}, {keys::fkey(1)}},
        {"the delay counts from the last byte", {{"\x1b[", 20}, {"1", 20}, {"~", 0}}, {kHome}},
        {"ESCDELAY=100", {{"\x1b", 60}, {"[A", 0}}, {kUp}, 100},
        {"ESCDELAY=100, Esc", {{"\x1b", 99}, {"", 1}}, {kEsc}, 100},
        {"ESCDELAY=0 keeps a sequence read at once", {{"\x1b[B", 0}}, {kDown}, 0},
        {"ESCDELAY=0, Esc at once", {{"\x1b", 1}}, {kEsc}, 0},
    });
}

TEST(KeyDecoder, Utf8CharactersBecomeCodePage437Bytes) {
    // The bytes are first put together into a code point, then looked up: C3 A9 is 0x03 shifted
    // left by 6 plus 0x29, that is 0xE9, which is 0x82 in code page 437. The scan code is 0, as
    // for a character typed with Alt and the keypad.
    expect_each({
        {"\xc3\xa9", BiosKey{0x82, 0}},      // é
        {"\xc3\xb1", BiosKey{0xA4, 0}},      // ñ
        {"\xc2\xa3", BiosKey{0x9C, 0}},      // £
        {"\xc2\xbd", BiosKey{0xAB, 0}},      // ½
        {"\xe2\x96\x91", BiosKey{0xB0, 0}},  // ░
        {"\xe2\x98\xba", BiosKey{0x01, 0}},  // ☺, as Alt+1 on the keypad gives it
        {"\xc2\xa0", BiosKey{0xFF, 0}},      // no-break space
    });
    // Characters without a place in the code page give no key at all, not a substitute such as
    // '?', and none of their bytes may come out as a key of its own.
    const std::vector<Step> not_in_437 = {{"\xe2\x82\xac", 0},       // €
                                          {"\xe6\x97\xa5", 0},       // a CJK character
                                          {"\xf0\x9f\x98\x80", 0}};  // an emoji
    EXPECT_TRUE(decode(not_in_437).empty());
    EXPECT_EQ(decode({{"\xc3", 5}, {"\xa9", 0}}), (std::vector<BiosKey>{BiosKey{0x82, 0}}))
        << "a character split between reads";
    // In Latin-1 each byte is a character by itself: E9 is é and A3 is £. Read as UTF-8, E9 would
    // instead open a three-byte character and hold back what follows.
    KeyDecoder latin1(25, KeyDecoder::Charset::Latin1);
    EXPECT_EQ(decode(latin1, {{"\xe9\xa3", 0}}),
              (std::vector<BiosKey>{BiosKey{0x82, 0}, BiosKey{0x9C, 0}}));
}

TEST(KeyDecoder, MalformedUtf8IsDropped) {
    // The letter behind the bad bytes proves that decoding picks up again at once. The overlong E0
    // 80 AF would otherwise spell '/', ED A0 80 is the surrogate U+D800, and F4 90 80 80 is
    // U+110000, one past the last code point. A byte that breaks off a character is not part of it
    // and is read anew, be it 'f' or the ESC of an arrow. The last row lets the delay pass, after
    // which the held half character is gone without a key.
    expect_runs({
        {"lone continuation",
         {{"\x80\xbf"
           "a",
           0}},
         {ch('a')}},
        {"overlong two-byte",
         {{"\xc0\x80\xc1\xbf"
           "b",
           0}},
         {ch('b')}},
        {"overlong three-byte",
         {{"\xe0\x80\xaf"
           "c",
           0}},
         {ch('c')}},
        {"surrogate",
         {{"\xed\xa0\x80"
           "d",
           0}},
         {ch('d')}},
        {"beyond U+10FFFF",
         {{"\xf4\x90\x80\x80\xf5\x80"
           "e",
           0}},
         {ch('e')}},
        {"cut short by ASCII",
         {{"\xe2\x96"
           "f",
           0}},
         {ch('f')}},
        {"cut short by ESC", {{"\xc3\x1b[A", 0}}, {kUp}},
        {"truncated at the end", {{"\xe2\x96", 25}}, {}},
    });
}

TEST(KeyDecoder, MalformedAndTruncatedSequencesLeakNothing) {
    // A sequence that is well formed but unknown is swallowed up to its final byte, so the letter
    // behind it is the first key. A control byte, DEL or high byte inside one drops what came
    // before and is then read for itself: ESC [ 1 CR is just Enter. After the delay ESC [ alone
    // would be Alt+[, but once a parameter has come it can't be a typed key, and the remains
    // vanish. The hundred digits must neither overflow a number nor make the decoder give up
    // before the final A.
    expect_runs({
        {"unknown final",
         {{"\x1b[99x"
           "a",
           0}},
         {ch('a')}},
        {"unknown number",
         {{"\x1b[99~\x1b[0~"
           "a",
           0}},
         {ch('a')}},
        {"device report", {{"\x1b[?1;2c\x1b[>0;95;0c", 0}}, {}},
        {"mouse report", {{"\x1b[<0;10;5M\x1b[<0;10;5m", 0}}, {}},
        {"focus in", {{"\x1b[I", 0}}, {}},
        {"too many parameters",
         {{"\x1b[1;2;3;4;5~"
           "a",
           0}},
         {ch('a')}},
        {"intermediate byte",
         {{"\x1b[1 q"
           "a",
           0}},
         {ch('a')}},
        {"endless parameters",
         {{"\x1b[" + std::string(100, '1') +
               "A"
               "z",
           0}},
         {ch('z')}},
        {"broken off by CR", {{"\x1b[1\r", 0}}, {kEnter}},
        {"broken off by ESC", {{"\x1b[1;\x1b[B", 0}}, {kDown}},
        {"broken off by a high byte", {{"\x1b[\xc3\xa9", 0}}, {BiosKey{0x82, 0}}},
        {"broken off by DEL", {{"\x1b[2\x7f", 0}}, {kBackspace}},
        {"Esc before a non-ASCII character", {{"\x1b\xc3\xa9", 0}}, {kEsc, BiosKey{0x82, 0}}},
        {"cut off after parameters", {{"\x1b[1;", 25}, {"5", 0}}, {ch('5')}},
        {"cut off Linux form", {{"\x1b[[", 25}}, {}},
        {"Linux form, bad final",
         {{"\x1b[[Z"
           "a",
           0}},
         {ch('a')}},
        {"cut off SS3 with parameter", {{"\x1bO5", 25}}, {}},
        {"Alt prefix, then nothing more", {{"\x1b\x1b[", 25}}, {}},
    });
}

TEST(KeyDecoder, TerminfoSequencesWinOverTheBuiltInForms) {
    KeyDecoder d;
    d.add_sequence("\x1b[209z", keys::fkey(5));  // an unusual terminal's own F5
    d.add_sequence("\x1b[H", kEnd);              // a terminal that disagrees
    d.add_sequence("x", kUp);                    // not an escape sequence: ignored
    // ESC [ H is now End although the built-in table says Home, while ESC [ A, which nobody added,
    // keeps its built-in meaning. The 'x' comes out as itself, showing that the entry without ESC
    // left no trace.
    EXPECT_EQ(decode(d, {{"\x1b[209z\x1b[Hx\x1b[A", 0}}),
              (std::vector<BiosKey>{keys::fkey(5), kEnd, ch('x'), kUp}));
}

TEST(KeyDecoder, AFastStreamDecodesKeyForKey) {
    // A paste or a key repeat arrives in one read: every key in turn.
    EXPECT_EQ(decode({{"ab\x1b[A\x1bOP\r\x7f\xc3\xa9\x1b[21~", 0}}),
              (std::vector<BiosKey>{ch('a'), ch('b'), kUp, keys::fkey(1), kEnter, kBackspace,
                                    BiosKey{0x82, 0}, keys::fkey(10)}));
}

TEST(KeyDecoder, ScoFunctionKeysWhateverTheTerminalType) {
    // Bare CSI and a letter. Focus-out (CSI O) reads as F3: focus reports
    // come only to programs that ask for them.
    expect_each({
        {"\x1b[M", keys::fkey(1)},
        {"\x1b[N", keys::fkey(2)},
        {"\x1b[O", keys::fkey(3)},
        {"\x1b[P", keys::fkey(4)},
        {"\x1b[Q", keys::fkey(5)},
        {"\x1b[R", keys::fkey(6)},
        {"\x1b[S", keys::fkey(7)},
        {"\x1b[T", keys::fkey(8)},
        {"\x1b[U", keys::fkey(9)},
        {"\x1b[V", keys::fkey(10)},
        {"\x1b[W", keys::fkey(11)},
        {"\x1b[X", keys::fkey(12)},
        {"\x1b[Y", keys::fkey(1, Mod::Shift)},
        {"\x1b[e", keys::fkey(7, Mod::Shift)},
        {"\x1b[h", keys::fkey(10, Mod::Shift)},
        {"\x1b[j", keys::fkey(12, Mod::Shift)},
        {"\x1b[k", keys::fkey(1, Mod::Ctrl)},
        {"\x1b[t", keys::fkey(10, Mod::Ctrl)},
        {"\x1b[v", keys::fkey(12, Mod::Ctrl)},
        {"\x1b\x1b[V", keys::fkey(10, Mod::Alt)},
        // The forms other families own keep their meaning.
        {"\x1b[Z", keys::kShiftTab},
        {"\x1b[1;2P", keys::fkey(1, Mod::Shift)},
        {"\x1b[1;5S", keys::fkey(4, Mod::Ctrl)},
        {"\x1b[H", kHome},
        {"\x1b[F", kEnd},
    });
    // The z proves that each sequence was swallowed whole and gave nothing. Counting letters on
    // from Y, a and d would be Shift+F3 and Shift+F6, but they are left without a key; w lies just
    // past v, the last Ctrl key; and 2M has a parameter, which the bare form doesn't take.
    for (const char* none : {"\x1b[a", "\x1b[d", "\x1b[w", "\x1b[2M"}) {
        KeyDecoder d;
        EXPECT_EQ(decode(d, {{std::string(none) + "z", 0}}), std::vector<BiosKey>{ch('z')})
            << visible(none);
    }
    // No X10 reports were accepted here, so CSI M is complete at the M. Were it taken as the start
    // of a report, the decoder would hold x back and wait for two more bytes.
    EXPECT_EQ(decode({{"\x1b[Vq\x1b[Mx", 0}}),
              (std::vector<BiosKey>{keys::fkey(10), ch('q'), keys::fkey(1), ch('x')}))
        << "the byte after CSI M is a key of its own";
}

TEST(KeyDecoder, EscDelayComesFromEscdelayWhenItIsANumber) {
    // Text that isn't wholly a number gives the default of 25, and so does a negative one. A large
    // number is held to 10000, but one with too many digits to be read counts as no number, so it
    // gives 25 and not the limit.
    const std::pair<const char*, int> cases[] = {
        {nullptr, 25}, {"", 25},          {"100", 100},
        {"0", 0},      {"abc", 25},       {"-5", 25},
        {"12x", 25},   {"999999", 10000}, {"99999999999999999999", 25},
    };
    for (auto [value, want] : cases)
        EXPECT_EQ(hosts::term::esc_delay_from(value), want) << (value ? value : "unset");
}

using Kind = pc::Click::Kind;

// Reports in, clicks and keys out; the cells count from 0.
TEST(KeyDecoder, MouseReportsBecomeClicksAndNeverKeys) {
    // A row gives clicks and keys separately, so their order relative to each other is not
    // checked.
    struct Report {
        const char* what;
        std::vector<Step> steps;
        std::vector<pc::Click> clicks;
        std::vector<BiosKey> keys;
        // Whether accept_x10_mouse() is called first. Such a report is ESC [ M and three bytes,
        // each 32 more than its value: space is button 0, '*' (42) is column 10 and '%' (37) is
        // row 5. '#' is 3, a release; '0' is 16, Ctrl; and '`' is 64, the wheel.
        bool x10 = false;
    };
    // The fields are kind, button, column and row, so the 10;5 on the wire is column 9, row 4. In
    // the first number 4 is Shift, 8 Alt, 16 Ctrl and 64 the wheel: 28 is all three modifiers, and
    // 80 is the wheel up with Ctrl.
    const pc::Click press{Kind::Press, 0, 9, 4}, release{Kind::Release, 0, 9, 4};
    const auto with = [](pc::Click c, std::uint8_t mods) {
        c.mods = mods;
        return c;
    };
    using pc::Click;
    // Two delays follow each other when a report is cut off. The first 25 ms of silence drop it;
    // for 25 more its rest is still swallowed, and each piece of the rest starts that second wait
    // again. So a rest arriving after 49 ms vanishes, while after 50 the same kind of bytes are
    // typed digits. The swallowing ends at the report's final byte, so the b or 7 right behind it
    // is a key.
    const std::vector<Report> cases = {
        {"press and release", {{"\x1b[<0;10;5M\x1b[<0;10;5m", 0}}, {press, release}, {}},
        {"middle and right",
         {{"\x1b[<1;1;1M\x1b[<2;80;25M", 0}},
         {{Kind::Press, 1, 0, 0}, {Kind::Press, 2, 79, 24}},
         {}},
        {"with Shift, Alt (Meta), Ctrl, all three",
         {{"\x1b[<4;10;5M\x1b[<8;10;5m\x1b[<16;10;5M\x1b[<28;10;5M", 0}},
         {with(press, Click::kShift), with(release, Click::kAlt), with(press, Click::kCtrl),
          with(press, Click::kShift | Click::kAlt | Click::kCtrl)},
         {}},
        {"the wheel with Ctrl",
         {{"\x1b[<80;3;4M", 0}},
         {{Kind::WheelUp, 0, 2, 3, Click::kCtrl}},
         {}},
        {"the wheel",
         {{"\x1b[<64;3;4M\x1b[<65;3;4M", 0}},
         {{Kind::WheelUp, 0, 2, 3}, {Kind::WheelDown, 0, 2, 3}},
         {}},
        {"beyond column 223", {{"\x1b[<0;300;100M", 0}}, {{Kind::Press, 0, 299, 99}}, {}},
        {"motion, sideways wheel, extra buttons",
         {{"\x1b[<32;1;1M\x1b[<66;1;1M\x1b[<128;1;1M", 0}},
         {},
         {}},
        {"a key right behind", {{"\x1b[<0;10;5Mq", 0}}, {press}, {ch('q')}},
        {"an Esc just before", {{"\x1b", 5}, {"\x1b[<0;10;5M", 0}}, {press}, {kEsc}},
        {"split across reads", {{"\x1b[<0;1", 5}, {"0;5", 5}, {"M", 0}}, {press}, {}},
        // A report cut off by the delay is dropped; its rest, coming within
        // the delay again, too; bytes after that are typing.
        {"cut off by the delay", {{"\x1b[<0;10", 30}, {";5M", 0}, {"a", 0}}, {}, {ch('a')}},
        {"cut off after ESC [ <", {{"\x1b[<", 49}, {"0;10;5mb", 0}}, {}, {ch('b')}},
        {"cut off, its rest in pieces",
         {{"\x1b[<0;10", 30}, {";", 20}, {"5", 20}, {"M7", 0}},
         {},
         {ch('7')}},
        {"cut off, then a key", {{"\x1b[<0;1", 60}, {"\x1b[B", 0}}, {}, {kDown}},
        {"cut off, digits typed later", {{"\x1b[<0;10", 50}, {"5;", 0}}, {}, {ch('5'), ch(';')}},
        {"cut off, digits typed much later",
         {{"\x1b[<0;10", 25}, {"", 25}, {"", 5000}, {"42", 0}},
         {},
         {ch('4'), ch('2')}},
        {"its rest late after a pause inside",
         {{"\x1b[<0;10", 30}, {";", 25}, {"5M", 0}},
         {},
         {ch('5'), ch('M')}},
        {"two numbers", {{"\x1b[<0;10M", 0}}, {}, {}},
        {"four numbers", {{"\x1b[<0;10;5;1M", 0}}, {}, {}},
        {"column 0", {{"\x1b[<0;0;5M", 0}}, {}, {}},
        {"another final", {{"\x1b[<0;10;5x", 0}}, {}, {}},
        {"a letter inside", {{"\x1b[<0;1a0;5Mb", 0}}, {}, {ch('b')}},
        {"X10 press and release", {{"\x1b[M *%\x1b[M#*%", 0}}, {press, release}, {}, true},
        {"X10 with Ctrl", {{"\x1b[M0*%", 0}}, {with(press, Click::kCtrl)}, {}, true},
        {"X10 after an Esc", {{"\x1b\x1b[M *%", 0}}, {press}, {kEsc}, true},
        {"X10 split, any bytes",
         {{"\x1b[M", 20}, {"`", 20}, {"!!x", 0}},
         {{Kind::WheelUp, 0, 0, 0}},
         {ch('x')},
         true},
        {"X10 cut off: what comes after the delay is typing",
         {{"\x1b[M ", 25}, {"ab", 0}},
         {},
         {ch('a'), ch('b')},
         true},
        {"X10 form not asked for: CSI M is the SCO console's F1",
         {{"\x1b[M *%", 0}},
         {},
         {keys::fkey(1), ch(' '), ch('*'), ch('%')}},
    };
    for (const Report& c : cases) {
        KeyDecoder d;
        if (c.x10) d.accept_x10_mouse();
        // The decoding has to come first, since it fills the list that take_clicks() hands over in
        // the next check.
        EXPECT_EQ(decode(d, c.steps), c.keys) << c.what;
        EXPECT_EQ(d.take_clicks(), c.clicks) << c.what;
        // Taking the clicks empties the list; otherwise the program would act on the same click
        // again the next time it asks.
        EXPECT_TRUE(d.take_clicks().empty()) << c.what;
        EXPECT_FALSE(d.pending()) << c.what;
    }
}

// The answer to ESC [ 6 n is a report whatever its row and column and
// whenever it comes, never a key; only xterm's F3 with modifiers, ESC [ 1 ;
// 2-16 R, looks like one and is the key.
TEST(KeyDecoder, CursorPositionReportsAreNeverKeys) {
    using Position = KeyDecoder::Position;
    struct Report {
        const char* what;
        std::vector<Step> steps;
        // Row, then column, counted from 1 just as they were sent, unlike the cells of a click.
        std::vector<Position> positions;
        std::vector<BiosKey> keys;
    };
    // Modifiers run from 2 to 16, 1 plus a sum of up to 15, so 1;1 and 1;17 can only be positions.
    // An answer from row 1, columns 2 to 16 is taken as F3, so whoever asks for the position
    // should not do so with the cursor there. ESC ESC before a report is Esc and the report,
    // though ESC ESC [ A is Alt+Up. With one number or three it is neither a position nor a key.
    const std::vector<Report> cases = {
        {"a report", {{"\x1b[3;4R", 0}}, {{3, 4}}, {}},
        {"any row and column",
         {{"\x1b[25;80R\x1b[2;1R\x1b[300;1000R", 0}},
         {{25, 80}, {2, 1}, {300, 1000}},
         {}},
        {"row 1 beyond the modifiers", {{"\x1b[1;1R\x1b[1;17R", 0}}, {{1, 1}, {1, 17}}, {}},
        {"xterm's Shift+F3 and Ctrl+F3",
         {{"\x1b[1;2R\x1b[1;5R", 0}},
         {},
         {keys::fkey(3, Mod::Shift), keys::fkey(3, Mod::Ctrl)}},
        {"between keys, late",
         {{"a", 5000}, {"\x1b[4;4R", 0}, {"b", 0}},
         {{4, 4}},
         {ch('a'), ch('b')}},
        {"split across reads", {{"\x1b[4", 5}, {";", 5}, {"2R", 0}}, {{4, 2}}, {}},
        // An Esc typed just before a report is the key, not Alt with it.
        {"an Esc just before", {{"\x1b", 5}, {"\x1b[3;4R", 0}}, {{3, 4}}, {kEsc}},
        {"an Esc in the same read", {{"\x1b\x1b[3;4R", 0}}, {{3, 4}}, {kEsc}},
        {"three numbers", {{"\x1b[3;4;5R", 0}}, {}, {}},
        {"one number", {{"\x1b[2R", 0}}, {}, {}},
    };
    for (const Report& c : cases) {
        KeyDecoder d;
        // No await_positions() was called, so a report is recognised even when nobody said that
        // one was coming.
        EXPECT_EQ(decode(d, c.steps), c.keys) << c.what;
        EXPECT_EQ(d.take_positions(), c.positions) << c.what;
        EXPECT_TRUE(d.take_positions().empty()) << c.what;
        EXPECT_FALSE(d.pending()) << c.what;
    }
}

// While the terminal's answers are awaited (here two, for half a second)
// the delay cuts no sequence that can still become one: the pieces of an
// answer come together however far apart, an Esc typed before it stays a
// key, and a malformed answer is no key either. Bytes held past the delay
// that turn out to be no answer come out as the delay made them, once the
// next byte shows it or the patience is over.
TEST(KeyDecoder, AwaitedAnswersAreNeverTypedAndNoKeyIsLost) {
    using Position = KeyDecoder::Position;
    // Keys come before positions here, the other way round from the Report above; a row copied
    // from there needs its last two fields swapped.
    struct Answer {
        const char* what;
        std::vector<Step> steps;
        std::vector<BiosKey> keys;
        std::vector<Position> positions;
    };
    // The usual 25 ms still decide what held bytes mean if no answer comes of them: ESC, 30 ms,
    // then x is Esc and x, not Alt+x, and ESC [, 30 ms, then B is Alt+[ and B, not Down. Only the
    // moment they come out is put off, to the next byte that rules out an answer or to the end of
    // the 500 ms. Alt+x in one read is known at once and isn't delayed.
    const std::vector<Answer> cases = {
        {"at once", {{"\x1b[3;4R\x1b[4;2R", 0}}, {}, {{3, 4}, {4, 2}}},
        {"split after ESC", {{"\x1b", 30}, {"[3;4R", 0}}, {}, {{3, 4}}},
        {"split after ESC [", {{"\x1b[", 100}, {"3;4R", 0}}, {}, {{3, 4}}},
        {"split after the row", {{"\x1b[3", 30}, {";4R", 0}}, {}, {{3, 4}}},
        {"split after the ';'", {{"\x1b[3;", 400}, {"4R", 0}}, {}, {{3, 4}}},
        {"split before the R", {{"\x1b[3;4", 60}, {"R", 0}}, {}, {{3, 4}}},
        {"in four pieces", {{"\x1b", 40}, {"[3", 40}, {";4", 40}, {"R", 0}}, {}, {{3, 4}}},
        {"an Esc just before", {{"\x1b", 5}, {"\x1b[3;4R", 0}}, {kEsc}, {{3, 4}}},
        {"an Esc long before", {{"\x1b", 200}, {"\x1b[3;4R", 0}}, {kEsc}, {{3, 4}}},
        {"an Esc before a split answer", {{"\x1b\x1b[3", 30}, {";4R", 0}}, {kEsc}, {{3, 4}}},
        {"an Esc alone: once the patience is over", {{"\x1b", 500}}, {kEsc}, {}},
        {"an Esc, then a letter", {{"\x1b", 30}, {"x", 0}}, {kEsc, ch('x')}, {}},
        {"an Esc, then an arrow", {{"\x1b", 30}, {"\x1b[A", 0}}, {kEsc, kUp}, {}},
        {"Alt+x", {{"\x1bx", 0}}, {keys::alt('x')}, {}},
        {"Alt+[ alone", {{"\x1b[", 500}}, {ext(0x1A)}, {}},
        {"malformed", {{"\x1b[3;x4R", 0}}, {}, {}},
        {"malformed, a key behind it", {{"\x1b[3;x4Ra", 0}}, {ch('a')}, {}},
        {"three numbers", {{"\x1b[3;4;5R", 0}}, {}, {}},
        {"the answer, then a key", {{"\x1b[3;4Ra", 0}}, {ch('a')}, {{3, 4}}},
        {"Ctrl+F3 is a key", {{"\x1b[1;5R", 0}}, {keys::fkey(3, Mod::Ctrl)}, {}},
        {"Down cut by the delay is what it was",
         {{"\x1b[", 30}, {"B", 0}},
         {ext(0x1A), ch('B')},
         {}},
    };
    for (const Answer& c : cases) {
        KeyDecoder d;
        // Has to precede the bytes, as the patience runs from this call. Two answers are expected
        // though most rows bring one or none, so the wait is still on while the later steps are
        // played.
        d.await_positions(2, 500);
        EXPECT_EQ(decode(d, c.steps), c.keys) << c.what;
        EXPECT_EQ(d.take_positions(), c.positions) << c.what;
        EXPECT_FALSE(d.pending()) << c.what;
    }

    // The patience counts from the question; once the answers are in, an Esc
    // takes the delay as ever.
    KeyDecoder d;
    std::vector<BiosKey> out;
    d.await_positions(1, 500);
    d.feed("\x1b", out);
    d.elapse(100, out);
    EXPECT_TRUE(out.empty());
    // 500 less the 100 that passed; without the wait the Esc would have come out after 25.
    EXPECT_EQ(d.time_left(), 400);
    d.elapse(399, out);
    EXPECT_TRUE(out.empty());
    d.elapse(1, out);
    EXPECT_EQ(out, std::vector<BiosKey>{kEsc});
    // The wait ends with the patience even though no answer ever came, so a terminal that doesn't
    // reply can't slow down Esc for good.
    EXPECT_FALSE(d.awaiting_positions());
    KeyDecoder answered;
    out.clear();
    answered.await_positions(1, 500);
    // The one expected answer ends the wait in the middle of this read, so the ESC behind it
    // already falls under the 25 ms delay.
    answered.feed("\x1b[3;4R\x1b", out);
    EXPECT_FALSE(answered.awaiting_positions());
    answered.elapse(25, out);
    EXPECT_EQ(out, std::vector<BiosKey>{kEsc});
}

TEST(KeyDecoder, MouseReportingWhereTerminfoHasItUnlessTurnedOff) {
    using hosts::term::MouseReports;
    // The two key tables differ in what F1 sends. ESC [ M is also how an X10 report starts, so on
    // such a terminal that form has to stay off.
    const std::vector<std::pair<std::string, BiosKey>> sco_f1 = {{"\x1b[M", keys::fkey(1)}};
    const std::vector<std::pair<std::string, BiosKey>> xterm_f1 = {{"\x1bOP", keys::fkey(1)}};
    const struct {
        // The terminal's own prefix for mouse reports. Only ESC [ < and ESC [ M count; an empty
        // one or another, such as ESC M, means no mouse.
        const char* kmous;
        // The user's word, null when unset. 0, off, no and false turn the mouse off in upper or
        // lower case; any other text, even offf, leaves the choice to the terminal. It can't turn
        // on a mouse that the terminal lacks.
        const char* setting;
        std::vector<std::pair<std::string, BiosKey>> keys;
        MouseReports want;
    } cases[] = {
        {"\x1b[<", nullptr, xterm_f1, MouseReports::SgrAndX10},
        {"\x1b[M", "", xterm_f1, MouseReports::SgrAndX10},
        {"\x1b[<", "1", xterm_f1, MouseReports::SgrAndX10},
        {"\x1b[<", "On", xterm_f1, MouseReports::SgrAndX10},
        {"\x1b[<", "TRUE", xterm_f1, MouseReports::SgrAndX10},
        {"\x1b[<", "2", xterm_f1, MouseReports::SgrAndX10},  // no word of ours: as unset
        {"\x1b[<", "0", xterm_f1, MouseReports::None},
        {"\x1b[<", "off", xterm_f1, MouseReports::None},
        {"\x1b[<", "No", xterm_f1, MouseReports::None},
        {"\x1b[<", "FALSE", xterm_f1, MouseReports::None},
        {"\x1b[<", "offf", xterm_f1, MouseReports::SgrAndX10},
        {"", nullptr, xterm_f1, MouseReports::None},
        {"\x1bM", nullptr, xterm_f1, MouseReports::None},
        // F1 is ESC [ M: an X10 report would swallow it and what follows.
        {"\x1b[<", nullptr, sco_f1, MouseReports::Sgr},
        {"\x1b[M", nullptr, sco_f1, MouseReports::None},
        {"\x1b[<", nullptr, {{"\x1b[Mx", keys::fkey(2)}}, MouseReports::Sgr},
    };
    // The two fields set here and the setting decide the result. The key sequence needn't equal
    // ESC [ M: one that merely begins with it, as ESC [ M x, also rules out X10. If ESC [ M is the
    // terminal's only announced form as well, nothing is left and the answer is None.
    for (const auto& c : cases) {
        hosts::term::TermCaps caps;
        caps.kmous = c.kmous;
        caps.keys = c.keys;
        EXPECT_EQ(hosts::term::mouse_reports(caps, c.setting), c.want)
            << visible(c.kmous) << " CFGTOVA_MOUSE=" << (c.setting ? c.setting : "unset")
            << " keys " << c.keys.size();
    }
    std::string error;
    const std::optional<hosts::term::TermCaps> putty_sco =
        hosts::term::load_caps("putty-sco", error);
    // Stops the test here when the entry can't be loaded, since the next line reads through the
    // optional.
    ASSERT_TRUE(putty_sco) << error;
    EXPECT_EQ(hosts::term::mouse_reports(*putty_sco, nullptr), MouseReports::Sgr);
    // 1000 turns on the reports of buttons and 1006 chooses their SGR form; turning off undoes
    // them in reverse order.
    EXPECT_EQ(hosts::term::mouse_on_sequence(MouseReports::Sgr), "\x1b[?1000h\x1b[?1006h");
    EXPECT_EQ(hosts::term::mouse_off_sequence(MouseReports::SgrAndX10), "\x1b[?1006l\x1b[?1000l");
    // Joined, the two are empty only if both are: with no mouse, nothing is sent at the start or
    // at the end.
    EXPECT_EQ(hosts::term::mouse_on_sequence(MouseReports::None) +
                  hosts::term::mouse_off_sequence(MouseReports::None),
              "");
}

}  // namespace
