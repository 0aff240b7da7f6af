// The PC's mouse clicks, beside its keyboard: a small queue of them in the cells
// of the 80 x 25 display, which the host fills, and the program's handler,
// which turns a click into keys of the BIOS queue, as a DOS program's mouse
// event handler did. The key queue itself never holds a click. Both are
// part of the installed pc::Machine (pc/machine.h), and the functions here
// act on it as the keyboard's do.
#pragma once

#include <cstdint>

namespace pc {

struct Click {
    enum class Kind : std::uint8_t { Press, Release, WheelUp, WheelDown };
    // The modifier keys held, as bits of `mods`.
    static constexpr std::uint8_t kShift = 1, kAlt = 2, kCtrl = 4;
    Kind kind = Kind::Press;
    std::uint8_t button = 0;  // 0 left, 1 middle, 2 right; 0 for the wheel
    // The display's cell, from 0; the terminal's cell as a decoder reads it
    // from a report, before the host places it on the display.
    int col = 0;
    int row = 0;
    std::uint8_t mods = 0;
    friend bool operator==(const Click&, const Click&) = default;
};

// The most clicks kept; more are dropped, as a mouse driver's queue does.
inline constexpr int kClickQueue = 16;

void push_click(const Click& click);
int queued_clicks();

// The program's handler; nullptr (the default) drops clicks unread.
using ClickHandler = void (*)(const Click& click);
void set_click_handler(ClickHandler handler);

// While no key is queued, hands the waiting clicks one by one to the
// handler, which may push keys. The BIOS calls this before it reports or
// reads a key.
void serve_clicks();

}  // namespace pc
