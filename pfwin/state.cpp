// The console state and the operations that set it: attribute, cursor,
// window and output buffer, and the knobs of the output engine.
#include "pc/machine.h"
#include "pfwin/engine.h"

namespace pfwin {

using detail::g_state;

namespace {

std::uint8_t low_byte(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

}  // namespace

ConsoleState& console() {
    return g_state;
}

void reset_console() {
    g_state = ConsoleState{};
    detail::work = detail::Work{};
}

// Two ways: the virtual cursor while the cursor is off, else the video BIOS
// (the machine's cursor). The CRT controller's registers serve only displays
// at segment 0xF000 and up, and this machine's display is at 0xB800.
Position GETCUR() {
    if (g_state.curson == 0) return g_state.vcurpos;
    const pc::CursorPos pos = pc::cursor();
    return {pos.row, pos.col};
}

void PUTCUR(Position pos) {
    if (g_state.curson == 0) {
        g_state.vcurpos = pos;
        return;
    }
    pc::set_cursor({pos.row, pos.col});
}

void SETATR(int attribute) {
    g_state.attr = low_byte(attribute);
}

void LOCATE(int x, int y) {
    g_state.locsave = GETCUR();
    PUTCUR({low_byte(y), low_byte(x)});
}

void RSTLOC() {
    PUTCUR(g_state.locsave);
}

int CURCURX() {
    return GETCUR().col;
}
int CURCURY() {
    return GETCUR().row;
}

void SETWIN(std::uint8_t* buffer, int left, int top, int right, int bottom, int scroll) {
    ConsoleState& cs = g_state;
    cs.oldbuf = cs.winbuf;
    cs.oldleft = cs.winleft;
    cs.oldtop = cs.wintop;
    cs.oldright = cs.winright;
    cs.oldbot = cs.winbot;
    cs.oldscrl = cs.winscrl;
    cs.winbuf = buffer;
    cs.winleft = low_byte(left);
    cs.wintop = low_byte(top);
    cs.winright = low_byte(right);
    cs.winbot = low_byte(bottom);
    cs.winscrl = low_byte(scroll);
}

void RSTWIN() {
    ConsoleState& cs = g_state;
    cs.winbuf = cs.oldbuf;
    cs.winleft = cs.oldleft;
    cs.wintop = cs.oldtop;
    cs.winright = cs.oldright;
    cs.winbot = cs.oldbot;
    cs.winscrl = cs.oldscrl;
}

// Any nonzero flag means active: a stray 2 must not take the "switch on"
// path again while already on and move the cursor to a stale virtual one.
void CURSACT(int flag) {
    ConsoleState& cs = g_state;
    const std::uint8_t want = flag != 0 ? 1 : 0;
    if (want == cs.curson) return;
    if (want == 0) {
        const Position pos = GETCUR();
        cs.vcurpos = pos;
        cs.offpos = pos;
        cs.curson = 0;
        return;
    }
    cs.curson = 1;
    if (!(cs.vcurpos == cs.offpos)) PUTCUR(cs.vcurpos);
}

void PRFSPD(int count) {
    g_state.chrdelay = static_cast<std::uint16_t>(count);
}
void BELPER(int count) {
    g_state.belldiv = static_cast<std::uint16_t>(count);
}

// The attribute in force when interpretation goes off is put aside and
// comes back when it goes on again, even if it was already on.
void ANSION(int flag) {
    ConsoleState& cs = g_state;
    if ((flag & 0xFFFF) != 0) {
        cs.ansiflags &= static_cast<std::uint8_t>(~0x01);
        cs.attr = cs.ansiattr;
    } else {
        cs.ansiflags |= 0x01;
        cs.ansiattr = cs.attr;
    }
}

}  // namespace pfwin
