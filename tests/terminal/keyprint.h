// Readable keys and bytes in test messages.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "pc/bioskeys.h"
#include "pc/clicks.h"
#include "pc/machine.h"

namespace pc {
inline void PrintTo(const BiosKey& k, std::ostream* os) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "{%02X,%02X}", k.ch, k.scan);
    *os << keys::key_name(k) << buf;
}
}  // namespace pc

// "\x1b[A" as "ESC [ A", other control bytes and high bytes in hex.
inline std::string visible(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        if (c == 0x1B) {
            out += "ESC";
        } else if (c > 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%02X", c);
            out += buf;
        }
    }
    return out;
}

namespace pc {
inline void PrintTo(const Click& c, std::ostream* os) {
    constexpr const char* kinds[] = {"press", "release", "wheel up", "wheel down"};
    *os << kinds[static_cast<int>(c.kind)] << " button " << int(c.button) << " at (" << c.col
        << ", " << c.row << ")";
}
}  // namespace pc
