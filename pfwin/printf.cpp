// The window printf engine: the PRINTF frame, the format walk with its
// conversions, number texts and field output, and CLREOL.
#include <array>
#include <cstring>
#include <string_view>

#include "pfwin/engine.h"

namespace pfwin {
namespace {

using detail::PUTCHR;
using detail::PUTRAW;

// What the characters between % and the conversion character set.
struct Conversion {
    int number = 0;
    int width = 0;  // the number kept at the point
    bool digit = false;
    bool left = false;
    bool zero = false;
    bool point = false;
    bool any_flag() const { return digit || left || zero || point; }
};

// Arguments in the order of the conversions that take one. A conversion that
// finds none, or one of the other kind, gets 0 or the empty string.
class ArgList {
  public:
    explicit ArgList(std::span<const PfArg> args) : args_(args) {}
    const PfArg* next() { return used_ < args_.size() ? &args_[used_++] : nullptr; }

  private:
    std::span<const PfArg> args_;
    std::size_t used_ = 0;
};

std::uint16_t as_int(const PfArg* a) {
    return a != nullptr && a->kind == PfArg::Kind::Int ? a->num : 0;
}

const char* as_str(const PfArg* a) {
    if (a == nullptr || a->kind != PfArg::Kind::Str || a->str == nullptr) return "";
    return a->str;
}

bool is_raw(const PfArg* a) {
    return a != nullptr && a->raw;
}

// Room for "-32768" or "FFFF" and the terminator.
using NumberText = std::array<char, 8>;

void decimal(std::uint16_t magnitude, bool negative, NumberText& out) {
    std::size_t n = 0;
    if (negative) out[n++] = '-';
    bool started = false;
    for (std::uint16_t div : {10000, 1000, 100, 10}) {
        const auto digit = static_cast<char>(magnitude / div);
        magnitude = static_cast<std::uint16_t>(magnitude % div);
        if (digit != 0 || started) {
            out[n++] = static_cast<char>('0' + digit);
            started = true;
        }
    }
    out[n++] = static_cast<char>('0' + magnitude);
    out[n] = '\0';
}

void hexadecimal(std::uint16_t v, NumberText& out) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::size_t n = 0;
    for (int shift = 12; shift > 0; shift -= 4) {
        const int group = (v >> shift) & 0xF;
        if (group != 0 || n != 0) out[n++] = digits[static_cast<std::size_t>(group)];
    }
    out[n++] = digits[v & 0xF];
    out[n] = '\0';
}

// Field output. Fill always goes through PUTCHR; the text does too, unless it
// is raw data, whose bytes are written as cells showing their glyphs.
void PUTFLD(const char* text, const Conversion& conv, bool raw) {
    const auto put_text = [raw](std::string_view s) {
        for (char ch : s) {
            const auto c = static_cast<std::uint8_t>(ch);
            if (raw) {
                PUTRAW(c);
            } else {
                PUTCHR(c);
            }
        }
    };
    const int n = conv.number;
    std::string_view s = text;
    if (n == 0) {
        put_text(s);
        return;
    }
    int field = n;
    if (conv.point) {
        if (s.size() > static_cast<std::size_t>(n)) s = s.substr(0, static_cast<std::size_t>(n));
        field = conv.width;
    }
    const std::size_t fill =
        static_cast<std::size_t>(field) > s.size() ? static_cast<std::size_t>(field) - s.size() : 0;
    if (conv.left) {
        put_text(s);
        for (std::size_t i = 0; i < fill; ++i) PUTCHR(' ');
        return;
    }
    const std::uint8_t fill_char = conv.zero ? '0' : ' ';
    for (std::size_t i = 0; i < fill; ++i) PUTCHR(fill_char);
    put_text(s);
}

// One conversion, p just past the %. Returns where the walk resumes: after
// the conversion character, or right after the % when it is abandoned.
const char* convert(const char* p, ArgList& args) {
    Conversion conv;
    for (const char* q = p;; ++q) {
        const auto ch = static_cast<std::uint8_t>(*q);
        NumberText number{};
        const char* text = nullptr;
        const PfArg* arg = nullptr;
        switch (ch) {
            case 'd': {
                arg = args.next();
                const auto v = static_cast<std::int16_t>(as_int(arg));
                decimal(static_cast<std::uint16_t>(v < 0 ? -v : v), v < 0, number);
                text = number.data();
                break;
            }
            case 'u':
                arg = args.next();
                decimal(as_int(arg), false, number);
                text = number.data();
                break;
            case 'x':
                arg = args.next();
                hexadecimal(as_int(arg), number);
                text = number.data();
                break;
            case 'c':
                arg = args.next();
                number[0] = static_cast<char>(as_int(arg) & 0xFF);
                text = number.data();
                break;
            case 's':
                arg = args.next();
                text = as_str(arg);
                break;
            case '-':
                if (conv.any_flag()) return nullptr;
                conv.left = true;
                continue;
            case '.':
                conv.point = true;
                conv.width = conv.number;
                conv.number = 0;
                continue;
            case '\0': return nullptr;
            default:
                if (ch >= '0' && ch <= '9') {
                    conv.number = (conv.number * 10 + (ch - '0')) & 0xFF;
                    if (conv.number == 0) {
                        conv.zero = true;
                    } else {
                        conv.digit = true;
                    }
                    continue;
                }
                PUTRAW(ch);
                return q + 1;
        }
        PUTFLD(text, conv, is_raw(arg));
        return q + 1;
    }
}

}  // namespace

void vprint(const char* format, std::span<const PfArg> args) {
    detail::begin_frame();
    ArgList list(args);
    const char* p = format != nullptr ? format : "";
    while (*p != '\0') {
        if (*p != '%') {
            PUTCHR(static_cast<std::uint8_t>(*p++));
            continue;
        }
        const char* resume = convert(p + 1, list);
        if (resume == nullptr) {
            // Abandoned: the % is printed, and the flags and digits after it
            // follow as plain text.
            PUTCHR('%');
            resume = p + 1;
        }
        p = resume;
    }
    PUTCUR(
        {static_cast<std::uint8_t>(detail::work.row), static_cast<std::uint8_t>(detail::work.col)});
    UNFREZ();
}

void CLREOL() {
    detail::begin_frame();
    detail::ERAEOL();
    UNFREZ();
}

}  // namespace pfwin
