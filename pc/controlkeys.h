// The control bytes a keyboard host takes for keys or commands of its own
// instead of passing them on as the characters they are: typed on a
// terminal, none of them ever reaches an answer as itself. The terminal
// host decodes and repaints by this table, and the answers of the scripted
// commands are refused by it, so a script stores no byte the form could
// not have stored typed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/bioskeys.h"
#include "pc/machine.h"

namespace pc::control {

enum class Taken : std::uint8_t {
    Key,        // the PC's key `key`
    Repaint,    // the whole screen drawn anew; no key
    Interrupt,  // the terminal's driver raises SIGINT: the program ends
    Quit,       // SIGQUIT: the program ends
    Suspend,    // SIGTSTP: the program stops until fg
};

struct ControlByte {
    std::uint8_t byte;
    std::string_view name;  // as a message names it
    Taken taken;
    BiosKey key{};  // Taken::Key only
};

inline constexpr std::uint8_t kRepaint = 0x0C;  // Ctrl-L, as in every full-screen program

// The interrupt, quit and suspend characters are whatever stty sets on the
// terminal; these are its defaults, which a script is held to whatever
// terminal it runs from, or none.
inline constexpr std::array<ControlByte, 9> kTakenBytes{{
    {0x00, "NUL", Taken::Key, keys::extended(0x03)},  // Ctrl+2, as the BIOS gives it
    {0x03, "Ctrl-C", Taken::Interrupt},
    {0x08, "Ctrl-H", Taken::Key, keys::ascii(0x08)},
    {0x0A, "line feed", Taken::Key, keys::ascii(0x0D)},
    {kRepaint, "Ctrl-L", Taken::Repaint},
    {0x0D, "carriage return", Taken::Key, keys::ascii(0x0D)},
    {0x1A, "Ctrl-Z", Taken::Suspend},
    {0x1C, "Ctrl-\\", Taken::Quit},
    {0x7F, "DEL", Taken::Key, keys::ascii(0x08)},  // terminals send either for Backspace
}};

// The entry of byte `b`; nullptr for a byte that is typed as itself.
constexpr const ControlByte* taken(std::uint8_t b) {
    for (const ControlByte& c : kTakenBytes)
        if (c.byte == b) return &c;
    return nullptr;
}

}  // namespace pc::control
