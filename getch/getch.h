// The keyboard module: keys from the keyboard BIOS as 16-bit key codes, the
// ASCII code for a key that has one, else the scan code times 256.
#pragma once

#include <cstdint>

#include "pc/bioskeys.h"

namespace getch {

// The key code of a key as the BIOS reports it: its character, or for a key
// without one its scan code times 256. Every key code is made by this from
// the keys of pc/bioskeys.h, so the program and its tests name a key one way.
constexpr int key_code(pc::BiosKey key) {
    return key.ch != 0 ? key.ch : key.scan * 256;
}

int GETCHC();
int KBHIT();

struct KeyboardState {
    std::uint8_t pendscan = 0;
    std::uint8_t pending = 0;
    std::uint8_t lastscan = 0;
};
KeyboardState& keyboard();

// Key codes the program reacts to.
inline constexpr int kKeyBackspace = key_code(pc::keys::ascii(0x08));
inline constexpr int kKeyTab = key_code(pc::keys::ascii(0x09));
inline constexpr int kKeyShiftTab = key_code(pc::keys::kShiftTab);
inline constexpr int kKeyEnter = key_code(pc::keys::ascii(0x0D));
inline constexpr int kKeyEsc = key_code(pc::keys::ascii(0x1B));
inline constexpr int kKeySpace = key_code(pc::keys::ascii(' '));
inline constexpr int kKeyF1 = key_code(pc::keys::fkey(1));
inline constexpr int kKeyF5 = key_code(pc::keys::fkey(5));
inline constexpr int kKeyF6 = key_code(pc::keys::fkey(6));
inline constexpr int kKeyF10 = key_code(pc::keys::fkey(10));
inline constexpr int kKeyUp = key_code(pc::keys::extended(pc::keys::kUp));
inline constexpr int kKeyLeft = key_code(pc::keys::extended(pc::keys::kLeft));
inline constexpr int kKeyRight = key_code(pc::keys::extended(pc::keys::kRight));
inline constexpr int kKeyDown = key_code(pc::keys::extended(pc::keys::kDown));

// ---- The rest of the keyboard module's interface ----
// Whole as the design has it; this program does not call it, the tests hold
// it to the design.
int GETCH();
int LASCAN();
void DSAIRP();
void ENAIRP();

}  // namespace getch
