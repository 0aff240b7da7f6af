// libFuzzer target of the console engine. The input picks a window (any
// values), a cursor, ANSION, CURSACT and an attribute, four arguments and a
// format; the format runs through PRINTF and CLREOL into a 4,000-byte heap
// buffer named by SETWIN, so AddressSanitizer sees any write past it, and
// then into the display, continuing the ANSI state of the first pass.
//
// Input: 18 header bytes, then the format and up to four strings, each
// ended by a NUL byte.
//   0-4 left, top, right, bottom, scroll   5-6 column, row
//   7   bit 0 ANSION 0, bit 1 CURSACT 0, bit 2 CLREOL after each PRINTF
//   8   attribute   9 argument kinds, 2 bits each: int, string, raw string, raw int
//   10-17 four 16-bit integers, low byte first
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pc/machine.h"
#include "pfwin/pfwin.h"

namespace {

constexpr std::size_t kHeader = 18;

struct Window {
    int left, top, right, bot;
};

Window clipped(const std::uint8_t* h) {
    const int left = std::min<int>(h[0], pc::kLastColumn);
    const int top = std::min<int>(h[1], pc::kLastRow);
    return {left, top, std::max(left, std::min<int>(h[2], pc::kLastColumn)),
            std::max(top, std::min<int>(h[3], pc::kLastRow))};
}

// The engine's promise: a call that moved the position leaves it inside the
// clipped window; one that did not leaves the cursor where it was.
void check_cursor(pfwin::Position before, const Window& w) {
    const pfwin::Position after = pfwin::GETCUR();
    const bool inside =
        after.col >= w.left && after.col <= w.right && after.row >= w.top && after.row <= w.bot;
    if (!(after == before) && !inside) __builtin_trap();
    if (pfwin::console().ansicnt > 20) __builtin_trap();
}

void run(const char* format, std::span<const pfwin::PfArg> args, bool clreol, const Window& w) {
    const pfwin::Position before = pfwin::GETCUR();
    pfwin::vprint(format, args);
    check_cursor(before, w);
    if (clreol) {
        const pfwin::Position at = pfwin::GETCUR();
        pfwin::CLREOL();
        if (!(pfwin::GETCUR() == at)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    const std::uint8_t* h = data;
    std::array<std::string, 5> parts;  // format, then the strings
    std::size_t part = 0;
    for (std::size_t i = kHeader; i < size && part < parts.size(); ++i) {
        if (data[i] == 0) {
            ++part;
        } else {
            parts[part] += static_cast<char>(data[i]);
        }
    }

    std::array<pfwin::PfArg, 4> args{};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto num = static_cast<std::uint16_t>(h[10 + 2 * i] | (h[11 + 2 * i] << 8));
        const char* str = parts[i + 1].c_str();
        switch ((h[9] >> (2 * i)) & 3) {
            case 0: args[i] = pfwin::pfarg(static_cast<int>(num)); break;
            case 1: args[i] = pfwin::pfarg(str); break;
            case 2: args[i] = pfwin::pfraw(str); break;
            default: args[i] = pfwin::pfraw(static_cast<int>(num)); break;
        }
    }
    // Fewer arguments than conversions is part of what is fuzzed.
    const std::size_t given = h[7] >> 5;

    const pc::Machine machine;
    pfwin::reset_console();
    const auto buffer = std::make_unique<std::uint8_t[]>(pc::kDisplayBytes);
    const Window w = clipped(h);
    pfwin::SETWIN(buffer.get(), h[0], h[1], h[2], h[3], h[4]);
    pfwin::SETATR(h[8]);
    if (h[7] & 0x01) pfwin::ANSION(0);
    if (h[7] & 0x02) pfwin::CURSACT(0);
    pfwin::LOCATE(h[5], h[6]);
    const bool clreol = (h[7] & 0x04) != 0;
    const std::span<const pfwin::PfArg> list(args.data(), std::min(given, args.size()));

    run(parts[0].c_str(), list, clreol, w);
    pfwin::SETWIN(nullptr, h[0], h[1], h[2], h[3], h[4]);
    run(parts[0].c_str(), list, clreol, w);
    pfwin::CURSACT(1);
    return 0;
}
