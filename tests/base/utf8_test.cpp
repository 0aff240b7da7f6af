// The UTF-8 codec: what each kind of malformed input gives, and that every
// code point at the edges of the encoding lengths survives a round trip.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pc/cp437.h"

namespace {

using base::utf8::Status;

// The codec runs in constant expressions (the screen images are built so).
static_assert(base::utf8::decode("\xE2\x96\x88").code_point == U'\u2588');
static_assert(base::utf8::encode(U'\u2588').view() == "\xE2\x96\x88");

TEST(Utf8, DecodeTellsValidIncompleteAndInvalidApart) {
    struct Case {
        const char* what;
        std::string_view text;
        Status status;
        char32_t code_point;
        std::size_t length;
    };
    const Case cases[] = {
        {"ASCII", "A", Status::Ok, U'A', 1},
        {"NUL is a character", std::string_view("\0x", 2), Status::Ok, 0, 1},
        {"two bytes, then more text", "\xC3\xA9x", Status::Ok, 0xE9, 2},
        {"three bytes", "\xE2\x94\x80", Status::Ok, 0x2500, 3},
        {"four bytes", "\xF0\x9F\x98\x80", Status::Ok, 0x1F600, 4},
        {"last code point", "\xF4\x8F\xBF\xBF", Status::Ok, 0x10FFFF, 4},
        {"nothing", "", Status::Incomplete, 0, 0},
        {"lead alone", "\xE2", Status::Incomplete, 0, 1},
        {"one of three bytes missing", "\xE2\x94", Status::Incomplete, 0, 2},
        {"stray continuation", "\x80", Status::Invalid, 0, 1},
        {"C0 starts only overlong forms", "\xC0\x80", Status::Invalid, 0, 1},
        {"C1 too", "\xC1\xBF", Status::Invalid, 0, 1},
        {"F5 and up is past U+10FFFF", "\xF5\x80\x80\x80", Status::Invalid, 0, 1},
        {"FF", "\xFF", Status::Invalid, 0, 1},
        {"overlong three-byte", "\xE0\x80\xAF", Status::Invalid, 0, 3},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", Status::Invalid, 0, 4},
        {"surrogate", "\xED\xA0\x80", Status::Invalid, 0, 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", Status::Invalid, 0, 4},
        // The breaking byte is not consumed: it may start the next character.
        {"broken by ASCII", "\xE2\x94x", Status::Invalid, 0, 2},
        {"broken by a lead", "\xC3\xC3\xA9", Status::Invalid, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const base::utf8::Decoded d = base::utf8::decode(c.text);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.length, c.length);
        if (c.status == Status::Ok) {
            EXPECT_EQ(d.code_point, c.code_point);
        }
    }
}

TEST(Utf8, EveryLengthEdgeRoundTrips) {
    for (const char32_t u : {0x00u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu,
                             0xFFFFu, 0x10000u, 0x10FFFFu}) {
        SCOPED_TRACE(static_cast<unsigned>(u));
        const base::utf8::Encoded e = base::utf8::encode(u);
        const std::size_t want = u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
        EXPECT_EQ(e.size, want);
        const base::utf8::Decoded d = base::utf8::decode(e.view());
        EXPECT_EQ(d.status, Status::Ok);
        EXPECT_EQ(d.code_point, u);
        EXPECT_EQ(d.length, want);
    }
}

TEST(Utf8, WhatUtf8CannotCarryIsEncodedAsTheReplacementCharacter) {
    for (const char32_t u : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu})
        EXPECT_EQ(base::utf8::encode(u).view(), "\xEF\xBF\xBD") << static_cast<unsigned>(u);
}

// The display's glyphs go out through the codec and come back as their bytes.
TEST(Utf8, EveryCodePage437GlyphComesBackAsItsByte) {
    for (int b = 1; b < 256; ++b) {
        if (b == 0x20 || b == 0xFF) continue;  // the blanks share U+0020
        const auto byte = static_cast<std::uint8_t>(b);
        const base::utf8::Decoded d =
            base::utf8::decode(base::utf8::encode(pc::cp437::glyph(byte)).view());
        ASSERT_EQ(d.status, Status::Ok) << b;
        EXPECT_EQ(pc::cp437::from_unicode(d.code_point), byte) << b;
    }
}

}  // namespace
