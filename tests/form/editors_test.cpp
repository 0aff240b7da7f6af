// The yes/no, number and text editors: accepted and refused keys, length
// limits, Backspace, the echo, and answers loaded longer than their bar.
#include "cfgtova/editors.h"

#include <cstring>

#include "cfgtova/navigate.h"
#include "form_fixture.h"

namespace {

using getch::key_code;
namespace keys = pc::keys;
constexpr int HOME = key_code(keys::extended(keys::kHome));
constexpr int END = key_code(keys::extended(keys::kEnd));
constexpr int DEL = key_code(keys::extended(keys::kDel));
constexpr int F2 = key_code(keys::fkey(2));

const tmpopt& opt_row(int opt) {
    return TMPOPTS[static_cast<std::size_t>(opt)];
}

}  // namespace

class EditorsTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        start();
        all_in_force();
    }
    static void make_current(int opt) {
        CUROPT = opt;
        CRSPOS();
    }
};

TEST_F(EditorsTest, EachEditorTakesItsCharactersUpToTheLimit) {
    struct Case {
        int opt;
        std::string keys;
        std::string answer;
    };
    const Case cases[] = {
        {0, std::string(28, 'n'), std::string(27, 'n')},
        {2, std::string(21, '5'), std::string(20, '5')},
        {8, "abcdefghij", "abcdefghi"},
        {9, "0123456789", "012345678"},
        {12, "123", "12"},
        {14, std::string(35, 'z'), std::string(34, 'z')},
        // The number editor's set: digits, space and # ( ) * - /.
        {2, "(212) 555-1234", "(212) 555-1234"},
        {4, "1-212/555 1234", "1-212/555 1234"},
        {5, "*70#", "*70#"},
        {6, "a+,.?x5A\x80\xE9", "5"},
        // White space: stored on 0, 3 and 14, refused on 8 and 9.
        {0, "a b\tc", "a b\tc"},
        {3, "Elm City,\tST", "Elm City,\tST"},
        {14, "AT Z\x0B", "AT Z\x0B"},
        {8, "a b\tc\x0B\x0C", "abc"},
        {9, "p\x0Aw d", "pwd"},
        // A line feed is never stored; control and high bytes are.
        {3, "x\ny", "xy"},
        {14, "A\x0C\x1B[2J", "A\x0C\x1B[2J"},
        {0, "\x80\xE9\xFF", "\x80\xE9\xFF"},
        {8, "\x80\xE9\xFF", "\x80\xE9\xFF"},
        {12, "\x80\xE9", ""},
        // Ctrl-Z would end the file for every DOS reader: never stored,
        // whether typed or pasted as the arrow it shows as.
        {0,
         "a\x1A"
         "b",
         "ab"},
        {14, "ATZ\x1A", "ATZ"},
        {8, "\x1Ax", "x"},
        {2, "5\x1A", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "option " << c.opt << " keys \"" << c.keys << "\"");
        make_current(c.opt);
        press(typed(c.keys));
        const tmpopt& o = opt_row(c.opt);
        EXPECT_EQ(std::string(o.ansptr), c.answer);
        EXPECT_EQ(OPTIDX, static_cast<int>(c.answer.size()));
        EXPECT_EQ(hw_cursor(), std::make_pair(o.ax + OPTIDX, o.ay));
        // Echoed in the bar, each byte as its own cell.
        for (std::size_t i = 0; i < c.answer.size(); ++i) {
            EXPECT_EQ(ch(o.ax + static_cast<int>(i), o.ay), static_cast<std::uint8_t>(c.answer[i]));
            EXPECT_EQ(at(o.ax + static_cast<int>(i), o.ay), 0x70);
        }
        // Start the next case on an empty answer.
        press(repeat(BKSP, 40));
        EXPECT_EQ(o.ansptr[0], 0);
    }
}

// A typed ESC sequence, CR or FF is part of the answer, never a command to
// the console: the rest of the form stays as it was.
TEST_F(EditorsTest, TypedControlCharactersShowAsGlyphs) {
    make_current(0);
    const pc::DisplayBuffer before = screen();
    press(typed("\x1b[2J\x0c\x07"));
    EXPECT_EQ(text(1, 22, 27), "←[2J♀•");
    EXPECT_EQ(host.bells(), 0);
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col)
            if (row != 1 || col < 22 || col > 27) {
                ASSERT_EQ(std::make_pair(ch(col, row), at(col, row)),
                          std::make_pair(hosts::char_at(before, col, row),
                                         hosts::attr_at(before, col, row)))
                    << col << "," << row;
            }
}

TEST_F(EditorsTest, BackspaceTakesBackTheLastCharacter) {
    make_current(0);
    const pc::DisplayBuffer empty = screen();
    dispatch_key(BKSP);
    EXPECT_EQ(screen(), empty);
    EXPECT_EQ(OPTIDX, 0);
    EXPECT_EQ(hw_cursor(), std::make_pair(22, 1));

    press(typed("ab"));
    dispatch_key(BKSP);
    EXPECT_STREQ(TEMPLATE.bbsname, "a");
    EXPECT_EQ(OPTIDX, 1);
    EXPECT_EQ(hw_cursor(), std::make_pair(23, 1));
    EXPECT_EQ(ch(23, 1), ' ');
    EXPECT_EQ(at(23, 1), 0x70);
    dispatch_key(BKSP);
    EXPECT_EQ(screen(), empty);

    // At the limit Backspace still works, and the freed place takes a key.
    make_current(12);
    press(typed("123") + std::vector<int>{BKSP} + typed("45"));
    EXPECT_STREQ(TEMPLATE.prefix, "14");
}

TEST_F(EditorsTest, KeysWithoutACharacterChangeNothing) {
    for (int opt : {0, 2, 8}) {
        SCOPED_TRACE(opt);
        make_current(opt);
        press(typed("12"));
        const pc::DisplayBuffer before = screen();
        const auto where = hw_cursor();
        press(
            {LEFT, RIGHT, HOME, END, DEL, F2, key_code(keys::fkey(11)), key_code(keys::alt('a'))});
        EXPECT_EQ(screen(), before);
        EXPECT_EQ(hw_cursor(), where);
        EXPECT_EQ(std::string(opt_row(opt).ansptr), "12");
        EXPECT_EQ(OPTIDX, 2);
        press(repeat(BKSP, 2));
    }
}

TEST_F(EditorsTest, YesNoKeysAnswerAndOthersAreIgnored) {
    struct Case {
        int key;
        int before;
        int result;
        int after;
    };
    const Case cases[] = {
        {'y', 0, 1, 1},  {'Y', 0, 1, 1},  {'n', 1, 1, 0},  {'N', 1, 1, 0},  {'Y', 1, 1, 1},
        {'N', 0, 1, 0},  {' ', 1, 1, 0},  {' ', 0, 1, 1},  {LEFT, 1, 1, 0}, {RIGHT, 0, 1, 1},
        {LEFT, 0, 1, 1}, {'1', 1, 0, 1},  {BKSP, 0, 0, 0}, {0x1B, 1, 0, 1}, {'x', 0, 0, 0},
        {F2, 1, 0, 1},   {HOME, 0, 0, 0}, {'\t', 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key 0x" << std::hex << c.key << " on " << c.before);
        make_current(11);
        TMPQUES[11].yesno = c.before;
        EXPECT_EQ(GETYON(c.key), c.result);
        EXPECT_EQ(TMPQUES[11].yesno, c.after);
        EXPECT_EQ(hw_cursor().second, c.result != 0 ? 15 : 25);
    }
}

// "No" blanks all three cells of a "Yes" first; the main loop then moves on
// and draws the option as not current.
TEST_F(EditorsTest, YesNoEchoCoversTheOldAnswer) {
    make_current(13);
    GETYON('n');
    EXPECT_EQ(text(18, 35, 37), "No ");
    EXPECT_TRUE(attrs_are(18, 35, 36, 0x70));
    EXPECT_EQ(at(37, 18), 0x17);
    GETYON('y');
    EXPECT_EQ(text(18, 35, 37), "Yes");
    EXPECT_TRUE(attrs_are(18, 35, 37, 0x70));

    make_current(13);
    dispatch_key('N');
    EXPECT_EQ(CUROPT, 14);
    EXPECT_EQ(text(18, 35, 37), "No ");
    EXPECT_TRUE(attrs_are(18, 35, 36, 0x1A));
    EXPECT_EQ(hw_cursor(), std::make_pair(15, 19));
}

// A value loaded from a file can be longer than its bar. The bar shows its
// first maxlen characters, the cursor waits right after the bar (never in
// the help window, never off the screen), and Backspace echoes only once
// the erased character is one the bar shows.
TEST_F(EditorsTest, AnAnswerLongerThanItsBarKeepsTheCursorOnTheRow) {
    struct Case {
        int opt;
        int length;  // fills the field but its terminating zero
    };
    for (const Case c :
         {Case{14, 79}, Case{0, 39}, Case{3, 39}, Case{2, 29}, Case{8, 9}, Case{12, 3}}) {
        SCOPED_TRACE(c.opt);
        const tmpopt& o = opt_row(c.opt);
        const int maxlen = TMPQUES[static_cast<std::size_t>(c.opt)].maxlen;
        std::string value;
        for (int i = 0; i < c.length; ++i) value += static_cast<char>('0' + i % 10);
        std::strcpy(o.ansptr, value.c_str());
        make_current(c.opt);
        const int bar_end = o.ax + std::min(c.length, maxlen);
        EXPECT_EQ(hw_cursor(), std::make_pair(bar_end, o.ay));
        EXPECT_EQ(OPTIDX, c.length);
        std::string shown = value.substr(0, static_cast<std::size_t>(maxlen));
        shown.resize(static_cast<std::size_t>(maxlen), ' ');
        EXPECT_EQ(text(o.ay, o.ax, o.ax + maxlen - 1), shown);
        EXPECT_TRUE(attrs_are(o.ay, o.ax + maxlen, 50, 0x17));

        const pc::DisplayBuffer before = screen();
        dispatch_key('7');
        while (OPTIDX > maxlen) {
            dispatch_key(BKSP);
            ASSERT_EQ(screen(), before) << "OPTIDX " << OPTIDX;
            ASSERT_EQ(hw_cursor(), std::make_pair(bar_end, o.ay));
        }
        EXPECT_EQ(std::string(o.ansptr), value.substr(0, static_cast<std::size_t>(OPTIDX)));
        dispatch_key(BKSP);
        EXPECT_EQ(OPTIDX, std::min(c.length, maxlen) - 1);
        EXPECT_EQ(hw_cursor(), std::make_pair(o.ax + OPTIDX, o.ay));
        EXPECT_EQ(ch(o.ax + OPTIDX, o.ay), ' ');
        EXPECT_EQ(std::strlen(o.ansptr), static_cast<std::size_t>(OPTIDX));
        // Still at maxlen - 1 characters: no room until one more goes.
        dispatch_key('7');
        EXPECT_EQ(OPTIDX, maxlen - 1);
        press({BKSP, '7'});
        EXPECT_EQ(OPTIDX, maxlen - 1);
        EXPECT_EQ(o.ansptr[OPTIDX - 1], '7');
        press(repeat(BKSP, 80));
    }
}

// editor_takes, which the command line's answers are judged by, is the test
// the editors apply: for every key code, a key is stored exactly when it
// says so, on a number option and on text options with and without spaces.
TEST_F(EditorsTest, EditorTakesIsWhatTheEditorsStore) {
    std::vector<int> codes;
    for (int c = 0; c <= 0x1FF; ++c) codes.push_back(c);
    for (int c : {LEFT, RIGHT, HOME, END, DEL, F2}) codes.push_back(c);
    for (int opt : {0, 2, 8, 12, 14}) {
        const tmpque& q = TMPQUES[static_cast<std::size_t>(opt)];
        for (int c : codes) {
            make_current(opt);
            opt_row(opt).ansptr[0] = 0;
            OPTIDX = 0;
            if (kEditorOf[static_cast<std::size_t>(opt)] == kNumberAnswer)
                GETNUM(c);
            else
                GETTXT(c);
            EXPECT_EQ(OPTIDX == 1, cfgtova::editor_takes(q.type, q.spaces, c))
                << "option " << opt << ", key 0x" << std::hex << c;
        }
    }
}
