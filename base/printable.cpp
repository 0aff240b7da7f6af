/*
 * Turns each byte into an escape of one to four characters and appends it whole, remembering the
 * last length that still leaves room for the ellipsis, so a cut never splits an escape.
 */
#include "base/printable.h"

namespace base {
namespace {

std::string escaped(unsigned char b) {
    switch (b) {
        case 0x1B: return "\\e";
        case '\a': return "\\a";
        case '\b': return "\\b";
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\\': return "\\\\";
        default: break;
    }
    if (b >= 0x20 && b < 0x7F) return std::string(1, static_cast<char>(b));
    constexpr std::string_view kHex = "0123456789abcdef";
    return {'\\', 'x', kHex[b >> 4], kHex[b & 0x0F]};
}

}  // namespace

std::string printable(std::string_view value, std::size_t max) {
    constexpr std::string_view kCut = "...";
    std::string out;
    std::size_t whole = 0;  // the pieces that leave room for the ellipsis
    for (char c : value) {
        out += escaped(static_cast<unsigned char>(c));
        // With max 8 and nine plain letters, whole stops at 5; the ninth letter overflows and the
        // result is five letters plus "...".
        if (out.size() + kCut.size() <= max) whole = out.size();
        if (out.size() > max) {
            out.resize(whole);
            return out + std::string(kCut);
        }
    }
    return out;
}

}  // namespace base
