// The format language: conversions, abandoned conversions, number texts,
// field width and precision, argument rules and raw data.
#include <string>
#include <vector>

#include "console_fixture.h"

using namespace pfwin;

namespace {

// Every integer type is taken as its low 16 bits; a char as its byte even
// where char is signed; strings of either char type and null as strings.
static_assert(pfarg('\xE9').num == 0xE9);
static_assert(pfarg(static_cast<signed char>(-1)).num == 0xFFFF);
static_assert(pfarg(static_cast<unsigned char>(0xE9)).num == 0xE9);
static_assert(pfarg(static_cast<short>(-2)).num == 0xFFFE);
static_assert(pfarg(0x12345UL).num == 0x2345);
static_assert(pfarg(-3LL).num == 0xFFFD);
static_assert(pfarg(true).num == 1 && pfarg(true).kind == PfArg::Kind::Int);
static_assert(pfarg("ab").kind == PfArg::Kind::Str && !pfarg("ab").raw);
static_assert(pfarg(nullptr).kind == PfArg::Kind::Str && pfarg(nullptr).str == nullptr);
static_assert(pfarg(pfraw(7)).raw);

struct Case {
    const char* format;
    std::vector<PfArg> args;
    const char* shown;
};

class Format : public ConsoleTest {
  protected:
    // Prints at (0, 0) and returns the cells written: up to the cursor, which
    // must not have left row 0.
    std::string print(const char* format, const std::vector<PfArg>& args) {
        SetUp();
        vprint(format, args);
        const auto [col, row] = hw_cursor();
        EXPECT_EQ(row, 0) << format;
        EXPECT_EQ(ch(col, 0), kUntouchedChar) << format << ": written past the cursor";
        return col == 0 ? std::string() : text(0, 0, col - 1);
    }

    void run(const std::vector<Case>& cases) {
        for (const auto& c : cases)
            EXPECT_EQ(print(c.format, c.args), c.shown) << '"' << c.format << '"';
    }
};

TEST_F(Format, PercentAndAbandonedConversions) {
    run({
        {"%%", {}, "%"},
        {"100%", {}, "100%"},
        {"%-5", {}, "%-5"},
        {"%5-d%d", {pfarg(7)}, "%5-d7"},  // abandoned: takes no argument
        {"%0-3d", {pfarg(7)}, "%0-3d"},   // '-' after the zero flag
        {"%--d", {pfarg(7)}, "%--d"},
        {"%.-2s", {pfarg("ab")}, "%.-2s"},
        {"%ld%d", {pfarg(5)}, "ld5"},   // no length modifier
        {"%X%i%d", {pfarg(9)}, "Xi9"},  // unknown: itself, no argument
        {"a%", {}, "a%"},
    });
}

TEST_F(Format, UnknownConversionCharacterIsARawCell) {
    print("%\n%\x1b", {});
    EXPECT_EQ(ch(0, 0), 0x0A);
    EXPECT_EQ(ch(1, 0), 0x1B);
    EXPECT_EQ(hw_cursor(), std::make_pair(2, 0));
    EXPECT_EQ(console().ansiflags, 0);
}

TEST_F(Format, NumberTexts) {
    run({
        {"%d", {pfarg(-32768)}, "-32768"},
        {"%d", {pfarg(32767)}, "32767"},
        {"%d", {pfarg(0)}, "0"},
        {"%d", {pfarg(-1)}, "-1"},
        {"%d", {pfarg(1000)}, "1000"},
        {"%d", {pfarg(0x8000u)}, "-32768"},
        {"%u", {pfarg(0xFFFF)}, "65535"},
        {"%u", {pfarg(-1)}, "65535"},
        {"%u", {pfarg(70000)}, "4464"},  // 16-bit arguments
        {"%u", {pfarg(10)}, "10"},
        {"%x", {pfarg(0x00AF)}, "AF"},
        {"%x", {pfarg(0)}, "0"},
        {"%x", {pfarg(0x1000)}, "1000"},
        {"%x", {pfarg(0xFFFF)}, "FFFF"},
        {"%x", {pfarg(-2)}, "FFFE"},
        {"%c", {pfarg(0x41)}, "A"},
        {"%c", {pfarg(0)}, ""},
        {"%c", {pfarg(0x142)}, "B"},  // low byte
        {"%c%c", {pfarg('o'), pfarg('k')}, "ok"},
    });
}

TEST_F(Format, FieldWidthAndPrecision) {
    run({
        {"%3c", {pfarg(0x41)}, "  A"},
        {"%3c", {pfarg(0)}, "   "},
        {"%-6s|", {pfarg("ab")}, "ab    |"},
        {"%6.1s", {pfarg("abc")}, "     a"},
        {"%.2s", {pfarg("abc")}, "ab"},
        {"%.0s", {pfarg("abc")}, "abc"},
        {"%5.0s", {pfarg("abc")}, "abc"},  // precision 0: whole, no width
        {"%3.5s", {pfarg("ab")}, " ab"},
        {"%5.3s", {pfarg("abcdef")}, "  abc"},
        {"%2s", {pfarg("abcdef")}, "abcdef"},
        {"%05d", {pfarg(-42)}, "00-42"},  // fill goes before the sign
        {"%05d", {pfarg(42)}, "00042"},
        {"%5d", {pfarg(42)}, "   42"},
        {"%-05d|", {pfarg(42)}, "42   |"},
        {"%04x", {pfarg(0xAF)}, "00AF"},
        {"%-4u|", {pfarg(7)}, "7   |"},
        {"%08.3s", {pfarg("abcdef")}, "00000abc"},
        {"%5.2.1s", {pfarg("abc")}, " a"},  // a second point makes 2 the width
        {"%258d", {pfarg(7)}, " 7"},        // widths are 8-bit
        {"%256d", {pfarg(7)}, "7"},
    });
}

TEST_F(Format, MissingAndMistypedArguments) {
    run({
        {"%d|%s|%c|%x|%u", {}, "0|||0|0"},
        {"%d", {pfarg("12")}, "0"},
        {"%s|", {pfarg(65)}, "|"},
        {"%s|", {pfarg(nullptr)}, "|"},
        {"%3s|", {pfarg(nullptr)}, "   |"},
        {"%d %d", {pfarg(1)}, "1 0"},
        {"%s%d", {pfarg(5), pfarg(6)}, "6"},  // a mistyped argument is still taken
    });
    SetUp();
    PRINTF(nullptr);
    EXPECT_EQ(hw_cursor(), std::make_pair(0, 0));
}

TEST_F(Format, StringArgumentsObeyControlsAndAnsi) {
    PRINTF("%s", "ab\rc");
    EXPECT_EQ(text(0, 0, 2), "cb.");
    EXPECT_EQ(hw_cursor(), std::make_pair(1, 0));
    print("%s", {pfarg("\x1b[1mX")});
    EXPECT_EQ(ch(0, 0), 'X');
    EXPECT_EQ(at(0, 0), 0x0F);
}

TEST_F(Format, TypeSafeTemplateConvertsEachArgument) {
    const char name[] = "BBS";
    const unsigned char* uname = reinterpret_cast<const unsigned char*>("u");
    std::string owned = "str";
    PRINTF("%s %s %s %d %c %u", name, uname, owned.c_str(), static_cast<short>(-3), 'Z', 40000u);
    EXPECT_EQ(text(0, 0, 19), "BBS u str -3 Z 40000");
    EXPECT_EQ(hw_cursor(), std::make_pair(20, 0));
}

TEST_F(Format, RawArgumentsShowTheirBytesAsGlyphs) {
    print("%s|", {pfraw("a\x1b[1mb\rc\x07\x08")});
    EXPECT_EQ(text(0, 0, 10), "a←[1mb♪c•◘|");
    EXPECT_EQ(at(0, 0), 0x07);
    EXPECT_EQ(at(9, 0), 0x07);  // no ESC sequence was obeyed
    EXPECT_EQ(console().ansiflags, 0);

    hosts::HeadlessHost host;
    EXPECT_EQ(print("%c%c%c|", {pfraw(0x07), pfraw(0x0A), pfraw(0)}), "•◙|");
    EXPECT_EQ(host.bells(), 0);
}

TEST_F(Format, RawFieldsKeepWidthPrecisionAndPlainFill) {
    EXPECT_EQ(print("%6s|", {pfraw("\x1b"
                                   "x")}),
              "    ←x|");
    EXPECT_EQ(print("%-4.2s|", {pfraw("abc")}), "ab  |");
    EXPECT_EQ(print("%3c", {pfraw('q')}), "  q");
}

TEST_F(Format, RawDataInsideAnOpenSequenceIsNotPartOfIt) {
    // The format opens a sequence; the raw argument is shown, and the
    // format's own "m" completes the sequence.
    print("\x1b[1%sm", {pfraw("2;")});
    EXPECT_EQ(text(0, 0, 1), "2;");
    EXPECT_EQ(console().attr, 0x0F);
}

}  // namespace
