// The cell writer: the frame start, the working position and every routine
// that stores cells into the output buffer.
//
// Bounds. Wrapping and scrolling test the window's edges only by equality,
// so a cursor or window outside them would run the text past the buffer.
// The window of a call is therefore clipped to the screen (an inverted one
// narrows to its left column or top row), and the first write or move of a
// call pulls a position that lies outside it onto the nearest window cell. A
// call that writes nothing leaves the cursor where it was, so printing
// nothing from the hiding place below the screen keeps the cursor hidden.
#include <algorithm>
#include <cstring>

#include "pc/machine.h"
#include "pfwin/engine.h"

namespace pfwin::detail {
namespace {

constexpr int kRowBytes = pc::kColumns * 2;

void blank_cells(std::uint8_t* cell, int count) {
    const std::uint8_t attr = g_state.attr;
    for (int i = 0; i < count; ++i) {
        cell[2 * i] = ' ';
        cell[2 * i + 1] = attr;
    }
}

// Destructive backspace: at the window's top-left cell nothing happens, not
// even the blank.
void backspace() {
    into_window();
    if (work.col == work.left) {
        if (work.row == work.top) return;
        --work.row;
        work.col = work.right;
    } else {
        --work.col;
    }
    blank_cells(CELADR(work.row, work.col), 1);
}

}  // namespace

void SELBUF() {
    ConsoleState& cs = g_state;
    std::uint8_t* display = FRZSEG();
    cs.outbuf = cs.winbuf != nullptr ? cs.winbuf : display;
    work.out = cs.outbuf;
}

void begin_frame() {
    SELBUF();
    const ConsoleState& cs = g_state;
    work.left = std::min<int>(cs.winleft, pc::kLastColumn);
    work.right = std::max(work.left, std::min<int>(cs.winright, pc::kLastColumn));
    work.top = std::min<int>(cs.wintop, pc::kLastRow);
    work.bot = std::max(work.top, std::min<int>(cs.winbot, pc::kLastRow));
    work.scroll = cs.winscrl != 0;
    const Position pos = GETCUR();
    work.row = pos.row;
    work.col = pos.col;
}

std::uint8_t* CELADR(int row, int col) {
    return work.out + row * kRowBytes + col * 2;
}

void into_window() {
    work.row = std::clamp(work.row, work.top, work.bot);
    work.col = std::clamp(work.col, work.left, work.right);
}

void PUTRAW(std::uint8_t c) {
    into_window();
    std::uint8_t* cell = CELADR(work.row, work.col);
    cell[0] = c;
    cell[1] = g_state.attr;
    if (work.col == work.right) {
        NEWLIN();
    } else {
        ++work.col;
    }
}

void NEWLIN() {
    into_window();
    work.col = work.left;
    if (work.row != work.bot) {
        ++work.row;
        return;
    }
    if (!work.scroll) return;
    const auto width = static_cast<std::size_t>(work.right - work.left + 1);
    for (int r = work.top; r < work.bot; ++r)
        std::memmove(CELADR(r, work.left), CELADR(r + 1, work.left), width * 2);
    blank_cells(CELADR(work.bot, work.left), static_cast<int>(width));
}

void CLRWIN() {
    const int width = work.right - work.left + 1;
    for (int r = work.top; r <= work.bot; ++r) blank_cells(CELADR(r, work.left), width);
    work.row = work.top;
    work.col = work.left;
}

// From the position through the window's right edge. A position below the
// screen or right of the window erases nothing; one on a screen row outside
// the window's rows erases there, as the cursor's line is meant.
void ERAEOL() {
    if (work.row > pc::kLastRow || work.col > work.right) return;
    blank_cells(CELADR(work.row, work.col), work.right + 1 - work.col);
}

void RNGBEL() {
    const std::uint16_t divisor = g_state.belldiv;
    if (divisor != 0) pc::ring_bell(divisor);
}

void PUTCHR(std::uint8_t c) {
    pc::pause_chars(g_state.chrdelay);
    const bool ansi_on = (g_state.ansiflags & 0x01) == 0;
    if (ansi_on && sequence_in_progress()) {
        ANSCHR(c);
        return;
    }
    if (ansi_on && c == 0x1B) {
        start_sequence();
        return;
    }
    switch (c) {
        case 0x0A: NEWLIN(); return;
        case 0x07: RNGBEL(); return;
        case 0x0D:
            into_window();
            work.col = work.left;
            return;
        case 0x0C: CLRWIN(); return;
        case 0x08: backspace(); return;
        default: PUTRAW(c); return;
    }
}

}  // namespace pfwin::detail
