// The ANSI escape interpreter of the output path: ESC [ parameters letter.
//
// `ansiparm` holds 20 parameters: digits of a 21st and later parameter go
// nowhere and `ansicnt` stops at 20. An `m` parameter of 50 or more names no
// attribute and has no effect.
#include <algorithm>
#include <array>
#include <cstdint>

#include "pfwin/engine.h"

namespace pfwin::detail {
namespace {

constexpr std::uint8_t kEscSeen = 0x02;
constexpr std::uint8_t kBracketSeen = 0x04;
constexpr std::uint8_t kInNumber = 0x08;
constexpr std::size_t kParms = std::tuple_size_v<decltype(ConsoleState::ansiparm)>;

struct AttrEffect {
    std::uint8_t and_mask;
    std::uint8_t or_value;
};

constexpr std::array<AttrEffect, 50> kAttrEffects = [] {
    std::array<AttrEffect, 50> t{};
    for (auto& e : t) e = {0xFF, 0x00};
    t[0] = {0x00, kNormalAttr};
    t[1] = {0xFF, 0x08};
    t[2] = {0xF7, 0x00};
    t[4] = {0xF8, 0x01};
    t[5] = t[6] = {0xFF, 0x80};
    t[7] = {0xF8, 0x70};
    t[8] = {0x00, 0x00};
    // ANSI colour order (black, red, green, yellow, blue, magenta, cyan,
    // white) in PC bits, where blue is bit 0 and red bit 2.
    constexpr std::array<std::uint8_t, 8> pc_colour = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < 8; ++i) {
        t[30 + i] = {0xF8, pc_colour[i]};
        t[40 + i] = {0x8F, static_cast<std::uint8_t>(pc_colour[i] << 4)};
    }
    return t;
}();

bool is_digit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

void complete_parameter() {
    ConsoleState& cs = g_state;
    if (cs.ansicnt < kParms) ++cs.ansicnt;
}

void set_parameter(std::uint8_t value) {
    ConsoleState& cs = g_state;
    if (cs.ansicnt < kParms) cs.ansiparm[cs.ansicnt] = value;
}

// Row and column arrive modulo 256 and read as signed bytes, so a move past
// row 0 (or past 255) lands on the near edge of the window.
void move_to(int row, int col) {
    const auto signed_byte = [](int v) {
        return static_cast<int>(static_cast<std::int8_t>(v & 0xFF));
    };
    work.row = std::clamp(signed_byte(row), work.top, work.bot);
    work.col = std::clamp(signed_byte(col), work.left, work.right);
}

void apply_attributes() {
    ConsoleState& cs = g_state;
    const std::size_t count = cs.ansicnt == 0 ? 1 : cs.ansicnt;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t p = cs.ansiparm[i];
        if (p >= kAttrEffects.size()) continue;
        cs.attr = static_cast<std::uint8_t>((cs.attr & kAttrEffects[p].and_mask) |
                                            kAttrEffects[p].or_value);
    }
}

}  // namespace

bool sequence_in_progress() {
    return (g_state.ansiflags & (kEscSeen | kBracketSeen | kInNumber)) != 0;
}

// Parameters 3 to 20 keep their last values: an empty one after the second
// repeats what the previous sequence left there.
void start_sequence() {
    ConsoleState& cs = g_state;
    cs.ansiflags |= kEscSeen;
    cs.ansicnt = 0;
    cs.ansiparm[0] = 1;
    cs.ansiparm[1] = 1;
}

void ANSCHR(std::uint8_t c) {
    ConsoleState& cs = g_state;
    if (cs.ansiflags & kInNumber) {
        if (is_digit(c)) {
            if (cs.ansicnt < kParms)
                cs.ansiparm[cs.ansicnt] =
                    static_cast<std::uint8_t>(cs.ansiparm[cs.ansicnt] * 10 + (c - '0'));
            return;
        }
        complete_parameter();
        if (c == ';') {
            cs.ansiflags &= static_cast<std::uint8_t>(~kInNumber);
            return;
        }
        ANSCMD(c);
        return;
    }
    if (cs.ansiflags & kBracketSeen) {
        if (c == ';') {
            complete_parameter();
        } else if (is_digit(c)) {
            set_parameter(static_cast<std::uint8_t>(c - '0'));
            cs.ansiflags |= kInNumber;
        } else {
            ANSCMD(c);
        }
        return;
    }
    if (c == '[') {
        cs.ansiflags |= kBracketSeen;
        return;
    }
    // A lone ESC shows as its glyph; the character after it is output anew
    // (and may itself be an ESC that starts a sequence).
    PUTRAW(0x1B);
    cs.ansiflags &= 0x01;
    PUTCHR(c);
}

void ANSCMD(std::uint8_t f) {
    ConsoleState& cs = g_state;
    cs.ansiflags &= 0x01;
    const int p0 = cs.ansiparm[0];
    const int p1 = cs.ansiparm[1];
    switch (f & ~0x20) {
        case 'M': apply_attributes(); return;
        case 'A': move_to(work.row - p0, work.col); return;
        case 'B': move_to(work.row + p0, work.col); return;
        case 'C': move_to(work.row, work.col + p0); return;
        case 'D': move_to(work.row, work.col - p0); return;
        case 'S':
            cs.ansisave = {static_cast<std::uint8_t>(work.row),
                           static_cast<std::uint8_t>(work.col)};
            return;
        case 'U': move_to(cs.ansisave.row, cs.ansisave.col); return;
        case 'J':
            if (p0 != 2) break;
            CLRWIN();
            return;
        case 'K': ERAEOL(); return;
        case 'H':
        case 'F': move_to(work.top + p0 - 1, work.left + p1 - 1); return;
        default: break;
    }
    PUTRAW(0x1B);
    PUTRAW('[');
    PUTRAW(f);
}

}  // namespace pfwin::detail
