// The keyboard module: keys from the keyboard BIOS as 16-bit key codes, the
// ASCII code for a key that has one, else the scan code times 256.
#pragma once

#include <cstdint>

namespace getch {

int GETCHC();
int KBHIT();

struct KeyboardState {
    std::uint8_t pendscan = 0;
    std::uint8_t pending = 0;
    std::uint8_t lastscan = 0;
};
KeyboardState& keyboard();

// Key codes the program reacts to.
inline constexpr int kKeyBackspace = 0x0008;
inline constexpr int kKeyTab = 0x0009;
inline constexpr int kKeyShiftTab = 0x0F00;  // no character: the Tab key's scan code
inline constexpr int kKeyEnter = 0x000D;
inline constexpr int kKeyEsc = 0x001B;
inline constexpr int kKeySpace = 0x0020;
inline constexpr int kKeyF1 = 0x3B00;
inline constexpr int kKeyF5 = 0x3F00;
inline constexpr int kKeyF6 = 0x4000;
inline constexpr int kKeyF10 = 0x4400;
inline constexpr int kKeyUp = 0x4800;
inline constexpr int kKeyLeft = 0x4B00;
inline constexpr int kKeyRight = 0x4D00;
inline constexpr int kKeyDown = 0x5000;

// ---- The rest of the keyboard module's interface ----
// Whole as the design has it; this program does not call it, the tests hold
// it to the design.
int GETCH();
int LASCAN();
void DSAIRP();
void ENAIRP();

}  // namespace getch
