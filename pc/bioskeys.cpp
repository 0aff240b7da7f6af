/*
 * Names a key by its character byte first and turns to the scan code only when that byte is 0;
 * what neither names is shown as two hex numbers.
 */
#include "pc/bioskeys.h"

#include <cstdio>

namespace pc::keys {

std::string key_name(BiosKey key) {
    char buf[32];
    // Starts at 0x21 so that a blank gets the name "Space" below instead of quotes around nothing
    // visible.
    if (key.ch >= 0x21 && key.ch < 0x7F) {
        std::snprintf(buf, sizeof buf, "'%c'", key.ch);
        return buf;
    }
    switch (key.ch) {
        case 0x0D: return "Enter";
        case 0x1B: return "Esc";
        case 0x08: return "Backspace";
        case 0x09: return "Tab";
        case 0x20: return "Space";
        default: break;
    }
    if (key.ch == 0) {
        if (const int n = fkey_number(key.scan); n != 0) {
            std::snprintf(buf, sizeof buf, "F%d", n);
            return buf;
        }
        switch (key.scan) {
            case kHome: return "Home";
            case kUp: return "Up";
            case kPgUp: return "PgUp";
            case kLeft: return "Left";
            case kRight: return "Right";
            case kEnd: return "End";
            case kDown: return "Down";
            case kPgDn: return "PgDn";
            case kIns: return "Ins";
            case kDel: return "Del";
            case 0x0F: return "Shift+Tab";
            case 0x03: return "Ctrl+2";
            default: break;
        }
    }
    // Ctrl+A, character 0x01 with scan code 0x1E, ends here as "0x01/0x1E".
    std::snprintf(buf, sizeof buf, "0x%02X/0x%02X", key.ch, key.scan);
    return buf;
}

}  // namespace pc::keys
