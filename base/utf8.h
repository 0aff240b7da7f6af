// UTF-8, one codec for the whole tree: the terminal's keys and glyphs, the
// screen maps compiled into the images, the text dumps of the tests. It is
// constexpr so that the images can be built from UTF-8 maps by the compiler;
// the C library's mbrtowc cannot run there and depends on the locale.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace base::utf8 {

inline constexpr char32_t kMaxCodePoint = 0x10FFFF;
inline constexpr char32_t kReplacement = 0xFFFD;

constexpr bool is_surrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

constexpr bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The length of the sequence that byte b starts, 1 to 4; 0 for a byte that
// starts none: a continuation byte, 0xC0 and 0xC1 (only overlong forms) and
// 0xF5 up (past U+10FFFF).
constexpr int sequence_length(unsigned char b) {
    if (b < 0x80) return 1;
    if (b < 0xC2) return 0;
    if (b < 0xE0) return 2;
    if (b < 0xF0) return 3;
    if (b < 0xF5) return 4;
    return 0;
}

enum class Status { Ok, Incomplete, Invalid };

struct Decoded {
    Status status = Status::Invalid;
    char32_t code_point = 0;  // when Ok
    // Ok: the sequence's length. Invalid: the bytes to skip, at least 1 (a
    // byte that breaks a sequence is not among them: it may start the next).
    // Incomplete: all of the text, a start that more bytes may complete.
    std::size_t length = 0;
};

// Decodes the sequence at the start of `text`. Overlong forms, surrogates
// and code points past U+10FFFF are invalid.
constexpr Decoded decode(std::string_view text) {
    if (text.empty()) return {Status::Incomplete, 0, 0};
    const auto lead = static_cast<unsigned char>(text[0]);
    const int n = sequence_length(lead);
    if (n == 0) return {Status::Invalid, 0, 1};
    if (n == 1) return {Status::Ok, lead, 1};
    char32_t u = lead & (0x7Fu >> n);
    for (std::size_t i = 1; i < static_cast<std::size_t>(n); ++i) {
        if (i >= text.size()) return {Status::Incomplete, 0, text.size()};
        const auto b = static_cast<unsigned char>(text[i]);
        if (!is_continuation(b)) return {Status::Invalid, 0, i};
        u = (u << 6) | (b & 0x3Fu);
    }
    constexpr std::array<char32_t, 5> kShortest = {0, 0, 0x80, 0x800, 0x10000};
    const auto len = static_cast<std::size_t>(n);
    if (u < kShortest[len] || u > kMaxCodePoint || is_surrogate(u))
        return {Status::Invalid, 0, len};
    return {Status::Ok, u, len};
}

struct Encoded {
    std::array<char, 4> bytes{};
    std::size_t size = 0;
    constexpr std::string_view view() const { return {bytes.data(), size}; }
};

// The UTF-8 of code point u; a surrogate or a value past U+10FFFF, which
// UTF-8 cannot carry, gives U+FFFD instead.
constexpr Encoded encode(char32_t u) {
    if (u > kMaxCodePoint || is_surrogate(u)) u = kReplacement;
    Encoded e;
    const auto put = [&e](char32_t v) { e.bytes[e.size++] = static_cast<char>(v); };
    if (u < 0x80) {
        put(u);
    } else if (u < 0x800) {
        put(0xC0 | (u >> 6));
        put(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        put(0xE0 | (u >> 12));
        put(0x80 | ((u >> 6) & 0x3F));
        put(0x80 | (u & 0x3F));
    } else {
        put(0xF0 | (u >> 18));
        put(0x80 | ((u >> 12) & 0x3F));
        put(0x80 | ((u >> 6) & 0x3F));
        put(0x80 | (u & 0x3F));
    }
    return e;
}

}  // namespace base::utf8
