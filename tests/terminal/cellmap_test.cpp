// Glyphs for all 256 bytes and terminal colours for all 256 attributes.
#include "hosts/terminal/cellmap.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "hosts/terminal/host.h"
#include "pc/cp437.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using namespace hosts::term;

// Decodes one UTF-8 character that must fill the whole string.
char32_t one_code_point(std::string_view s) {
    // The caller must pass at least one byte, since the first is read before the length is looked
    // at.
    const auto b0 = static_cast<unsigned char>(s[0]);
    // The lead byte alone gives the length: 0xE2, which starts U+263A, falls below 0xF0 and so
    // means three bytes.
    const std::size_t n = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    // This value lies beyond the last Unicode code point, so a string of the wrong length cannot
    // match a real glyph and the caller's comparison fails.
    if (s.size() != n) return 0xFFFFFFFF;
    // A multi-byte lead keeps only the bits below its length marker. For E2 98 BA the mask is 0x0F
    // and leaves 2; adding six bits from each later byte gives 0x98, then 0x263A.
    char32_t u = n == 1 ? b0 : b0 & (0xFF >> (n + 1));
    for (std::size_t i = 1; i < n; ++i) u = (u << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return u;
}

TEST(CellMap, EveryByteHasItsOwnPrintableGlyph) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const char32_t u = one_code_point(utf8_glyph(byte));
        EXPECT_EQ(u, pc::cp437::glyph(byte)) << b;
        // Both control ranges are barred, 0x00-0x1F and 0x7F-0x9F, because a terminal would act on
        // such a character instead of drawing it.
        EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << "control code for byte " << b;
        // These three bytes all draw as a space, so they are kept out of the uniqueness check
        // below.
        const bool blank = b == 0x00 || b == 0x20 || b == 0xFF;
        EXPECT_EQ(u == U' ', blank) << b;
        if (!blank) {
            EXPECT_TRUE(seen.insert(u).second) << "glyph shared by byte " << b;
        }
        const char a = ascii_glyph(byte);
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << b;
        if ((b > 0x20 && b < 0x7F) || blank) {
            EXPECT_EQ(a, blank ? ' ' : b);
        }
    }
    EXPECT_EQ(utf8_glyph(0x01), "\u263A");
    EXPECT_EQ(utf8_glyph(0x1B), "\u2190");
    EXPECT_EQ(utf8_glyph(0x7F), "\u2302");
    EXPECT_EQ(utf8_glyph(0xDF), "\u2580");
}

// The arms of every box-drawing glyph of code page 437 (U+2500-U+256C), and
// the vt100 line-drawing letter and ASCII look-alike that have those arms.
TEST(CellMap, LinesAndCornersKeepTheirShapeWithoutUtf8) {
    // One bit per arm, so a shape is the sum of its arms: a top left corner is D | R = 10, and a
    // full crossing is 15.
    enum : int { U = 1, D = 2, L = 4, R = 8 };
    // Single, double and mixed lines with the same arms share one value: 0x250C, 0x2553 and 0x2554
    // are all D | R. The line's weight is lost in the fallbacks, its direction is not.
    const std::map<char32_t, int> arms = {
        {0x2500, L | R},     {0x2502, U | D},     {0x250C, D | R},     {0x2510, D | L},
        {0x2514, U | R},     {0x2518, U | L},     {0x251C, U | D | R}, {0x2524, U | D | L},
        {0x252C, D | L | R}, {0x2534, U | L | R}, {0x253C, 15},        {0x2550, L | R},
        {0x2551, U | D},     {0x2552, D | R},     {0x2553, D | R},     {0x2554, D | R},
        {0x2555, D | L},     {0x2556, D | L},     {0x2557, D | L},     {0x2558, U | R},
        {0x2559, U | R},     {0x255A, U | R},     {0x255B, U | L},     {0x255C, U | L},
        {0x255D, U | L},     {0x255E, U | D | R}, {0x255F, U | D | R}, {0x2560, U | D | R},
        {0x2561, U | D | L}, {0x2562, U | D | L}, {0x2563, U | D | L}, {0x2564, D | L | R},
        {0x2565, D | L | R}, {0x2566, D | L | R}, {0x2567, U | L | R}, {0x2568, U | L | R},
        {0x2569, U | L | R}, {0x256A, 15},        {0x256B, 15},        {0x256C, 15},
    };
    const std::map<int, char> letter = {{L | R, 'q'},     {U | D, 'x'},     {D | R, 'l'},
                                        {D | L, 'k'},     {U | R, 'm'},     {U | L, 'j'},
                                        {U | D | R, 't'}, {U | D | L, 'u'}, {U | L | R, 'v'},
                                        {D | L | R, 'w'}, {15, 'n'}};
    int boxes = 0;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        // Each byte goes to its glyph, then to its arms, then to the expected letter. Byte 0xC9 is
        // U+2554, so D | R, which asks for 'l' from acs_glyph and '+' from ascii_glyph.
        const auto it = arms.find(pc::cp437::glyph(byte));
        if (it == arms.end()) continue;
        ++boxes;
        EXPECT_EQ(acs_glyph(byte), letter.at(it->second)) << std::hex << b;
        const char want = it->second == (L | R) ? '-' : it->second == (U | D) ? '|' : '+';
        EXPECT_EQ(ascii_glyph(byte), want) << std::hex << b;
    }
    // The count equals the size of the arms table. Without it, a glyph table that had lost its box
    // characters would skip those checks and still pass.
    EXPECT_EQ(boxes, 40);
    for (int b : {0xB0, 0xB1, 0xB2}) EXPECT_EQ(acs_glyph(static_cast<std::uint8_t>(b)), 'a');
    for (int b : {0xDB, 0xDC, 0xDD, 0xDE, 0xDF}) {
        EXPECT_EQ(acs_glyph(static_cast<std::uint8_t>(b)), '0');
        EXPECT_EQ(ascii_glyph(static_cast<std::uint8_t>(b)), '#');
    }
    // Zero means there is no line-drawing letter, for plain text and accented letters alike.
    EXPECT_EQ(acs_glyph('A'), 0);
    EXPECT_EQ(acs_glyph(0x82), 0);
    EXPECT_EQ(ascii_glyph(0x82), 'e');
}

TEST(CellMap, PcColoursSwapRedAndBlueForAnsi) {
    // PC: 0 black 1 blue 2 green 3 cyan 4 red 5 magenta 6 brown 7 grey.
    // ANSI: 0 black 1 red 2 green 3 yellow 4 blue 5 magenta 6 cyan 7 white.
    constexpr int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // The swap exchanges bits 0 and 2 and keeps the bright bit: 6 (110) becomes 3 (011), and 14
    // becomes 11.
    for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansi_color(pc), ansi[pc]) << pc;
}

TEST(CellMap, AllAttributesInSixteenColours) {
    std::set<std::tuple<int, int, bool>> seen;
    for (int a = 0; a < 256; ++a) {
        // The low four bits are the foreground, the next three the background and the top bit
        // blink, so a background is never one of the bright colours.
        const Style s = style_of(static_cast<std::uint8_t>(a), ColorMode::Colors16);
        EXPECT_EQ(s.fg, ansi_color(a & 15)) << a;
        EXPECT_EQ(s.bg, ansi_color((a >> 4) & 7)) << a;
        EXPECT_EQ(s.blink, (a & 0x80) != 0) << a;
        EXPECT_FALSE(s.bold || s.reverse) << a;
        seen.insert({s.fg, s.bg, s.blink});
    }
    // 16 foregrounds by 8 backgrounds by 2 blink states make 256, so any two attributes that came
    // out alike would lower the count.
    EXPECT_EQ(seen.size(), 256u) << "every attribute looks different";
    // The form's own colours: yellow on blue, white on red, grey on black.
    EXPECT_EQ(style_of(0x1E, ColorMode::Colors16), (Style{11, 4, false, false, false}));
    // 0x4F splits into foreground 15, which the swap leaves alone, and background 4, which becomes
    // 1.
    EXPECT_EQ(style_of(0x4F, ColorMode::Colors16), (Style{15, 1, false, false, false}));
    EXPECT_EQ(style_of(0x07, ColorMode::Colors16), (Style{7, 0, false, false, false}));
}

TEST(CellMap, AllAttributesInEightColours) {
    std::set<std::tuple<int, int, bool, bool>> seen;
    for (int a = 0; a < 256; ++a) {
        // With eight colours the foreground keeps three bits and its bright bit moves to bold:
        // 0x1E gives colour 3 in bold on 4.
        const Style s = style_of(static_cast<std::uint8_t>(a), ColorMode::Colors8);
        EXPECT_EQ(s.fg, ansi_color(a & 7)) << a;
        EXPECT_EQ(s.bg, ansi_color((a >> 4) & 7)) << a;
        EXPECT_EQ(s.bold, (a & 8) != 0) << "bright is bold: " << a;
        EXPECT_EQ(s.blink, (a & 0x80) != 0) << a;
        seen.insert({s.fg, s.bg, s.bold, s.blink});
    }
    // Bold has to be part of the key here, since 8 by 8 colours with blink alone would give only
    // 128 styles.
    EXPECT_EQ(seen.size(), 256u);
}

TEST(CellMap, AllAttributesWithoutColours) {
    for (int a = 0; a < 256; ++a) {
        const Style s = style_of(static_cast<std::uint8_t>(a), ColorMode::Mono);
        const int bg = (a >> 4) & 7;
        // Only grey (7) and cyan (3) backgrounds reverse: 0x70 does, 0x1E with background 1 does
        // not. Different colours can therefore look the same, and no count of distinct styles is
        // made.
        EXPECT_EQ(s.reverse, bg == 7 || bg == 3) << "light backgrounds stand out: " << a;
        EXPECT_EQ(s.fg, -1);
        EXPECT_EQ(s.bg, -1);
        EXPECT_EQ(s.bold, (a & 8) != 0) << a;
        EXPECT_EQ(s.blink, (a & 0x80) != 0) << a;
    }
    EXPECT_EQ(color_mode_for(256), ColorMode::Colors16);
    EXPECT_EQ(color_mode_for(16), ColorMode::Colors16);
    EXPECT_EQ(color_mode_for(8), ColorMode::Colors8);
    EXPECT_EQ(color_mode_for(0), ColorMode::Mono);
    // A negative count is handled like zero.
    EXPECT_EQ(color_mode_for(-1), ColorMode::Mono);
}

// In a locale whose characters are one byte each, a glyph its character set
// has is sent as its own byte, by the C library's conversion: ISO 8859-15
// has no ½ and ¼ where -1 has them (Œ and œ stand there). The lines and
// everything else are left to the caller.
TEST(CellMap, LocaleGlyphsAreTheCharacterSetsOwn) {
    const support::TempDir dir;
    // The skip returns from the test before LOCPATH is set, so there is nothing to undo on that
    // path.
    for (const char* name : {"en_US.ISO-8859-1", "en_US.ISO-8859-15"})
        if (!support::make_locale(name, dir.path().string()))
            GTEST_SKIP() << "localedef or the locale sources are missing";
    ::setenv("LOCPATH", dir.path().c_str(), 1);
    struct Case {
        const char* locale;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> own;  // code page 437 byte, locale's
        // Bytes whose entry must be 0, the sign that the locale's table offers nothing for them.
        std::vector<std::uint8_t> none;
    };
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> both = {
        {0x82, 0xE9}, {0x81, 0xFC}, {0x9C, 0xA3}, {0xF8, 0xB0},
        {0xF1, 0xB1}, {0xE1, 0xDF}, {0xA8, 0xBF}, {0xFA, 0xB7}};
    // Even 'A' and the blanks are expected to give 0, although these character sets have them: the
    // table covers only the upper range.
    const std::vector<std::uint8_t> lines = {0xC4, 0xB3, 0xDB, 0x01, 0x1B, 0xE3, 0x20, 0xFF, 'A'};
    std::vector<Case> cases = {{"en_US.ISO-8859-1", both, lines},
                               {"en_US.ISO-8859-15", both, lines},
                               {"C", {}, {0x82, 0x9C, 0xF8, 0xAB, 0xC4}}};
    // The indexes rely on the order of the list above: 0 is ISO 8859-1, which gains the two
    // fractions, and 1 is ISO 8859-15, which must refuse them.
    cases[0].own.insert(cases[0].own.end(), {{0xAB, 0xBD}, {0xAC, 0xBC}});
    cases[1].none.insert(cases[1].none.end(), {0xAB, 0xAC});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ASSERT_NE(std::setlocale(LC_CTYPE, c.locale), nullptr);
        const NarrowGlyphs glyphs = locale_glyphs();
        // The table is built while the locale is in force and read after the switch back, so its
        // entries must not depend on the current locale.
        std::setlocale(LC_CTYPE, "C");
        for (const auto& [b, own] : c.own) EXPECT_EQ(glyphs[b], own) << int(b);
        for (const std::uint8_t b : c.none) EXPECT_EQ(glyphs[b], 0) << int(b);
        // This sweeps all the entries, not just the listed ones: a byte below 0xA0 would be ASCII
        // or a control code in these sets.
        for (const std::uint8_t g : glyphs) EXPECT_TRUE(g == 0 || g >= 0xA0) << int(g);
    }
    ::unsetenv("LOCPATH");
}

// A locale's name that gives its code set says whether it is UTF-8, and
// the locale is never loaded for it; one without a code set is loaded and
// asked (here locales compiled under such names from UTF-8 and Latin-1).
TEST(Locale, UnicodeOrNotByItsNameOrElseByTheLocaleItself) {
    const struct {
        const char* name;
        // Empty when the name cannot decide. A modifier such as @euro is not a code set, so
        // de_DE@euro stays undecided while de_DE.utf8@euro is UTF-8.
        std::optional<bool> utf8;
    } names[] = {
        {"C", false},
        {"POSIX", false},
        {"C.UTF-8", true},
        {"C.utf8", true},
        {"en_US.UTF-8", true},
        {"de_DE.utf8@euro", true},
        {"en_US.ISO-8859-1", false},
        {"de_DE.ISO-8859-15@euro", false},
        {"ru_RU.KOI8-R", false},
        {"en_US", std::nullopt},
        {"de_DE@euro", std::nullopt},
    };
    for (const auto& n : names) EXPECT_EQ(utf8_by_name(n.name), n.utf8) << n.name;

    const support::TempDir dir;
    for (const char* name : {"en_US.UTF-8", "en_US.ISO-8859-1"})
        if (!support::make_locale(name, dir.path().string()))
            GTEST_SKIP() << "localedef or the locale sources are missing";
    // Renaming takes the code set out of the name but leaves the compiled locale as it was, so the
    // answer can only come from loading it.
    std::filesystem::rename(dir.path() / "en_US.UTF-8", dir.path() / "unnamed");
    std::filesystem::rename(dir.path() / "en_US.ISO-8859-1", dir.path() / "plain");
    const char* saved = std::getenv("LC_ALL");
    // The text is copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string before = saved != nullptr ? saved : "";
    ::setenv("LOCPATH", dir.path().c_str(), 1);
    // LC_ALL overrides the other locale variables, so the result does not depend on the
    // environment the tests run in.
    for (const auto& [name, utf8] : {std::pair{"unnamed", true}, std::pair{"plain", false}}) {
        ::setenv("LC_ALL", name, 1);
        EXPECT_EQ(locale_is_utf8(), utf8) << name;
    }
    // The locale belongs to the whole process, so C is put back for tests that run after this one.
    std::setlocale(LC_CTYPE, "C");
    ::unsetenv("LOCPATH");
    // The copy is empty both for an unset and for an empty variable; only the null pointer tells
    // them apart.
    if (saved != nullptr)
        ::setenv("LC_ALL", before.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

}  // namespace
