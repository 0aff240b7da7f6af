// The console library: a window printf engine that stores character and
// attribute cells straight into the display buffer, the console state with
// cursor, window and attribute control, access to the display buffer, and
// the ANSI escape interpreter of the output path.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <type_traits>

#include "pc/machine.h"

namespace pfwin {

// Grey on black: what DOS leaves on the screen, the attribute the console
// starts with and that ESC [ 0 m gives back.
inline constexpr std::uint8_t kNormalAttr = 0x07;

// One argument of PRINTF. Integers are taken as 16-bit values, strings as
// pointers; a conversion that finds the other kind, or no argument at all,
// gets 0 or the empty string. A raw argument (pfraw) is data: its bytes are
// written as cells showing their glyphs, with no control-character or ANSI
// handling, but with the field's width and precision.
struct PfArg {
    enum class Kind : std::uint8_t { Int, Str };
    Kind kind = Kind::Int;
    bool raw = false;
    std::uint16_t num = 0;
    const char* str = nullptr;
};

// Any integer: its low 16 bits; a char is its byte, whatever char's sign.
template <std::integral T>
constexpr PfArg pfarg(T v) {
    if constexpr (std::is_same_v<T, char>)
        return {PfArg::Kind::Int, false, static_cast<unsigned char>(v), nullptr};
    else
        return {PfArg::Kind::Int, false, static_cast<std::uint16_t>(v), nullptr};
}
constexpr PfArg pfarg(const char* s) {
    return {PfArg::Kind::Str, false, 0, s};
}
inline PfArg pfarg(const unsigned char* s) {
    return pfarg(reinterpret_cast<const char*>(s));
}
constexpr PfArg pfarg(std::nullptr_t) {
    return {PfArg::Kind::Str, false, 0, nullptr};
}
constexpr PfArg pfarg(PfArg a) {
    return a;
}

// Data shown as it is: for answers, names and help texts.
constexpr PfArg pfraw(const char* s) {
    return {PfArg::Kind::Str, true, 0, s};
}
constexpr PfArg pfraw(int c) {
    return {PfArg::Kind::Int, true, static_cast<std::uint16_t>(c), nullptr};
}

void vprint(const char* format, std::span<const PfArg> args);

template <typename... Args>
void PRINTF(const char* format, const Args&... args) {
    const std::array<PfArg, sizeof...(Args)> list{pfarg(args)...};
    vprint(format, std::span<const PfArg>(list.data(), list.size()));
}

// Cursor, window and attribute control.
void SETATR(int attribute);
void LOCATE(int x, int y);
// buffer: a buffer laid out like the display, or nullptr for the display.
void SETWIN(std::uint8_t* buffer, int left, int top, int right, int bottom, int scroll);

// The display buffer, for whole-screen and rectangle copies; on this machine
// the freeze it stands for has nothing to stop.
std::uint8_t* FRZSEG();

// The console state, one instance, with its values at program start.
struct Position {
    std::uint8_t row = 0;
    std::uint8_t col = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

struct ConsoleState {
    std::uint8_t attr = kNormalAttr;
    std::uint16_t chrdelay = 1;
    Position locsave{};
    std::uint8_t* winbuf = nullptr;
    std::uint8_t* oldbuf = nullptr;
    std::uint8_t* outbuf = nullptr;
    std::uint8_t frzdone = 0;
    std::uint8_t ansiflags = 0;
    std::uint8_t curson = 1;
    Position vcurpos{};
    Position offpos{};
    std::uint16_t belldiv = 0x0700;
    std::uint16_t ansicnt = 0;
    std::array<std::uint8_t, 20> ansiparm{};
    Position ansisave{};
    std::uint8_t ansiattr = kNormalAttr;
    std::uint8_t winleft = 0, wintop = 0, winright = pc::kLastColumn, winbot = pc::kLastRow;
    std::uint8_t winscrl = 1;
    std::uint8_t oldleft = 0, oldtop = 0, oldright = pc::kLastColumn, oldbot = pc::kLastRow,
                 oldscrl = 1;
    // The design's own; nothing on this machine reads them.
    std::uint16_t vidseg = 0;
    std::uint8_t ddoschk = 0;
};

ConsoleState& console();
// Back to the start values (tests only; the program never resets it).
void reset_console();

// Cursor primitives used inside the library.
Position GETCUR();
void PUTCUR(Position pos);

// ---- The rest of the console library's interface ----
// Whole as the design has it; this program does not call it, the tests hold
// it to the design.
template <typename... Args>
void CPRINTF(const char* format, const Args&... args) {
    PRINTF(format, args...);
}
void CLREOL();
void RSTLOC();
int CURCURX();
int CURCURY();
void RSTWIN();
void CURSACT(int flag);
void PRFSPD(int count);
void BELPER(int count);
void ANSION(int flag);
void UNFREZ();
void CKDDOS(int flag);

}  // namespace pfwin
