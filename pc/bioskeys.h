// What a PC keyboard BIOS (INT 16h function 00h) reports for the keys of a US
// keyboard: character byte and scan code. The terminal decoder and the tests
// both build keys from here, so that LASCAN sees real scan codes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace pc::keys {

// Scan codes of keys without a character.
inline constexpr std::uint8_t kF1 = 0x3B;  // F1-F10 are 0x3B-0x44
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;

enum class Mod : std::uint8_t { None, Shift, Ctrl, Alt };

// Scan code of the key that types ASCII character c on a US keyboard
// (shifted or not), 0 when no key types it.
constexpr std::uint8_t scan_of_ascii(std::uint8_t c) {
    constexpr std::array<std::uint8_t, 128> table = [] {
        std::array<std::uint8_t, 128> t{};
        auto row = [&t](const char* chars, const char* shifted, std::uint8_t first) {
            for (std::uint8_t i = 0; chars[i] != 0; ++i) {
                t[static_cast<std::uint8_t>(chars[i])] = static_cast<std::uint8_t>(first + i);
                t[static_cast<std::uint8_t>(shifted[i])] = static_cast<std::uint8_t>(first + i);
            }
        };
        row("1234567890-=", "!@#$%^&*()_+", 0x02);
        row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
        row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
        row("zxcvbnm,./", "ZXCVBNM<>?", 0x2C);
        t['\\'] = t['|'] = 0x2B;
        t[' '] = 0x39;
        t[0x1B] = 0x01;  // Esc
        t[0x08] = 0x0E;  // Backspace
        t[0x09] = 0x0F;  // Tab
        t[0x0D] = 0x1C;  // Enter
        t[0x7F] = 0x0E;  // Ctrl+Backspace
        t[0x0A] = 0x1C;  // Ctrl+Enter
        // Ctrl with letters and the few punctuation keys that have a control code.
        for (std::uint8_t l = 'A'; l <= 'Z'; ++l) {
            std::uint8_t cc = static_cast<std::uint8_t>(l - 0x40);
            if (cc != 0x08 && cc != 0x09 && cc != 0x0D && cc != 0x0A && cc != 0x1B) t[cc] = t[l];
        }
        t[0x1C] = 0x2B;  // Ctrl+Backslash
        t[0x1D] = 0x1B;  // Ctrl+]
        t[0x1E] = 0x07;  // Ctrl+6
        t[0x1F] = 0x0C;  // Ctrl+-
        return t;
    }();
    return c < 128 ? table[c] : 0;
}

// The key that types character byte c. Bytes above 0x7F (entered on a PC with
// Alt and the keypad) arrive with scan code 0, as the BIOS reports them.
constexpr BiosKey ascii(std::uint8_t c) {
    return BiosKey{c, scan_of_ascii(c)};
}

// A key without a character (arrows, Home, F-keys, Alt combinations).
constexpr BiosKey extended(std::uint8_t scan) {
    return BiosKey{0, scan};
}

// F1-F12 with a modifier: F1-F10 plain 0x3B, Shift 0x54, Ctrl 0x5E, Alt 0x68;
// F11/F12 plain 0x85, Shift 0x87, Ctrl 0x89, Alt 0x8B.
constexpr BiosKey fkey(int n, Mod mod = Mod::None) {
    constexpr std::uint8_t low[] = {0x3B, 0x54, 0x5E, 0x68};
    constexpr std::uint8_t high[] = {0x85, 0x87, 0x89, 0x8B};
    const auto m = static_cast<std::uint8_t>(mod);
    if (n >= 1 && n <= 10) return extended(static_cast<std::uint8_t>(low[m] + n - 1));
    if (n == 11 || n == 12) return extended(static_cast<std::uint8_t>(high[m] + n - 11));
    return BiosKey{};
}

// Alt with a letter or a digit: character 0, the key's scan code (letters) or
// 0x78-0x81 (digits 1-9, 0). Returns {0, 0} for other characters.
constexpr BiosKey alt(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 0x20);
    if (c >= 'A' && c <= 'Z') return extended(scan_of_ascii(c));
    if (c >= '1' && c <= '9') return extended(static_cast<std::uint8_t>(0x78 + c - '1'));
    if (c == '0') return extended(0x81);
    if (c == '-') return extended(0x82);
    if (c == '=') return extended(0x83);
    return BiosKey{};
}

// Ctrl with a cursor key, as function 00h reports them.
constexpr BiosKey ctrl_cursor(std::uint8_t scan) {
    switch (scan) {
        case kLeft: return extended(0x73);
        case kRight: return extended(0x74);
        case kEnd: return extended(0x75);
        case kPgDn: return extended(0x76);
        case kHome: return extended(0x77);
        case kPgUp: return extended(0x84);
        case kUp: return extended(0x8D);
        case kDown: return extended(0x91);
        case kIns: return extended(0x92);
        case kDel: return extended(0x93);
        default: return extended(scan);
    }
}

// Alt with a cursor key, as function 10h of an enhanced keyboard reports
// them (function 00h drops them; terminals send them all the same).
constexpr BiosKey alt_cursor(std::uint8_t scan) {
    switch (scan) {
        case kHome: return extended(0x97);
        case kUp: return extended(0x98);
        case kPgUp: return extended(0x99);
        case kLeft: return extended(0x9B);
        case kRight: return extended(0x9D);
        case kEnd: return extended(0x9F);
        case kDown: return extended(0xA0);
        case kPgDn: return extended(0xA1);
        case kIns: return extended(0xA2);
        case kDel: return extended(0xA3);
        default: return extended(scan);
    }
}

// The F-key number 1-12 of a plain F-key's scan code, 0 for any other.
constexpr int fkey_number(std::uint8_t scan) {
    if (scan >= kF1 && scan < kF1 + 10) return scan - kF1 + 1;
    if (scan == kF11 || scan == kF12) return scan - kF11 + 11;
    return 0;
}

inline constexpr BiosKey kAltEsc = extended(scan_of_ascii(0x1B));
inline constexpr BiosKey kShiftTab = extended(0x0F);

// Readable name of a key for test messages: "'a'", "F1", "Up", "0x3B00".
std::string key_name(BiosKey key);

}  // namespace pc::keys
