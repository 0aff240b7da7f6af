#include "hosts/terminal/keydecoder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/utf8.h"
#include "pc/bioskeys.h"
#include "pc/controlkeys.h"
#include "pc/cp437.h"

namespace hosts::term {
namespace {

using pc::keys::extended;

constexpr std::uint8_t kEsc = 0x1B;
// A sequence longer than this without its final byte is junk, not a key.
constexpr std::size_t kLongestSequence = 32;

constexpr pc::BiosKey kNone{};
constexpr pc::BiosKey kEscKey = pc::keys::ascii(kEsc);
constexpr pc::BiosKey kEnter = pc::keys::ascii(0x0D);
constexpr std::uint8_t kCenter = 0x4C;  // keypad 5 without Num Lock

struct Mods {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

// xterm's modifier parameter is 1 + these bits; Meta counts as Alt, the
// PC having no Meta key.
constexpr int kShiftBit = 1;
constexpr int kAltBit = 2;
constexpr int kCtrlBit = 4;
constexpr int kMetaBit = 8;

Mods mods_of(int param) {
    if (param < 2) return {};
    const int bits = param - 1;
    return Mods{(bits & kShiftBit) != 0, (bits & (kAltBit | kMetaBit)) != 0,
                (bits & kCtrlBit) != 0};
}

// The BIOS reports one modifier per key; Ctrl wins over Alt over Shift.
pc::BiosKey cursor_key(std::uint8_t scan, Mods m) {
    if (scan == kCenter) return extended(m.ctrl ? 0x8F : kCenter);
    if (m.ctrl) return pc::keys::ctrl_cursor(scan);
    if (m.alt) return pc::keys::alt_cursor(scan);
    return extended(scan);
}

pc::BiosKey function_key(int n, Mods m) {
    if (m.ctrl) return pc::keys::fkey(n, pc::keys::Mod::Ctrl);
    if (m.alt) return pc::keys::fkey(n, pc::keys::Mod::Alt);
    if (m.shift) return pc::keys::fkey(n, pc::keys::Mod::Shift);
    return pc::keys::fkey(n);
}

// A key typed with nothing before it: for a control byte the host takes
// (pc/controlkeys.h) the key it stands for, for any other byte itself.
pc::BiosKey plain_key(std::uint8_t b) {
    const pc::control::ControlByte* c = pc::control::taken(b);
    return c != nullptr && c->taken == pc::control::Taken::Key ? c->key : pc::keys::ascii(b);
}

// ESC and then byte b within the delay: Alt with that key.
pc::BiosKey alt_key(std::uint8_t b) {
    if (b == 0x09) return pc::keys::kShiftTab;  // some terminals send ESC TAB for Shift+Tab
    // Alt+Enter and Alt+Backspace, whichever byte types them: the key's scan code alone.
    if (const pc::control::ControlByte* c = pc::control::taken(b);
        c != nullptr && c->taken == pc::control::Taken::Key && c->key.ch != 0)
        return extended(c->key.scan);
    if (b == ' ') return pc::keys::ascii(' ');  // the BIOS has no Alt+Space code
    if (b < 0x20) return plain_key(b);          // Alt+Ctrl+letter: the BIOS reports the Ctrl key
    const pc::BiosKey k = pc::keys::alt(b);
    if (k != kNone) return k;
    const std::uint8_t scan = pc::keys::scan_of_ascii(b);  // Alt with punctuation
    return scan != 0 ? extended(scan) : kNone;
}

// The key for a character the terminal sent as Unicode.
pc::BiosKey char_key(char32_t u) {
    const std::optional<std::uint8_t> b = pc::cp437::from_unicode(u);
    if (!b) return kNone;
    // Bytes without a key of their own come as from Alt and the keypad on
    // the PC: the character with scan code 0.
    if (*b >= 0x20 && *b < 0x7F) return pc::keys::ascii(*b);
    return pc::BiosKey{*b, 0};
}

struct Parsed {
    std::array<int, 4> params{};
    int count = 0;
    bool ok = true;
};

// "1;5" -> {1, 5}; an empty parameter is 0. Anything but digits and ';'
// (private markers, intermediates) makes the sequence no key.
Parsed parse_params(std::string_view body) {
    Parsed p;
    if (body.empty()) return p;
    p.count = 1;
    for (char c : body) {
        if (c == ';') {
            if (p.count == static_cast<int>(p.params.size())) return Parsed{{}, 0, false};
            ++p.count;
        } else if (c >= '0' && c <= '9') {
            int& v = p.params[static_cast<std::size_t>(p.count - 1)];
            v = std::min(v * 10 + (c - '0'), 10000);
        } else {
            return Parsed{{}, 0, false};
        }
    }
    return p;
}

// The keys named by final byte after CSI or SS3, with their modifiers.
pc::BiosKey final_key(char final, Mods m) {
    switch (final) {
        case 'A': return cursor_key(pc::keys::kUp, m);
        case 'B': return cursor_key(pc::keys::kDown, m);
        case 'C': return cursor_key(pc::keys::kRight, m);
        case 'D': return cursor_key(pc::keys::kLeft, m);
        case 'H': return cursor_key(pc::keys::kHome, m);
        case 'F': return cursor_key(pc::keys::kEnd, m);
        case 'E':
        case 'G': return cursor_key(kCenter, m);  // keypad 5 (xterm E, Linux console G)
        case 'P': return function_key(1, m);
        case 'Q': return function_key(2, m);
        case 'R': return function_key(3, m);
        case 'S': return function_key(4, m);
        case 'Z': return pc::keys::kShiftTab;
        default: return kNone;
    }
}

// CSI n ~ : the vt220 numbering that xterm, VTE, PuTTY, the Linux console and
// rxvt share; 25-34 are the shifted F3-F10 of the vt220 and rxvt layouts.
pc::BiosKey tilde_key(int n, Mods m) {
    switch (n) {
        case 1:
        case 7: return cursor_key(pc::keys::kHome, m);
        case 2: return cursor_key(pc::keys::kIns, m);
        case 3: return cursor_key(pc::keys::kDel, m);
        case 4:
        case 8: return cursor_key(pc::keys::kEnd, m);
        case 5: return cursor_key(pc::keys::kPgUp, m);
        case 6: return cursor_key(pc::keys::kPgDn, m);
        default: break;
    }
    constexpr std::array<std::pair<int, int>, 14> fkeys = {{{11, 1},
                                                            {12, 2},
                                                            {13, 3},
                                                            {14, 4},
                                                            {15, 5},
                                                            {17, 6},
                                                            {18, 7},
                                                            {19, 8},
                                                            {20, 9},
                                                            {21, 10},
                                                            {23, 11},
                                                            {24, 12},
                                                            {25, -3},
                                                            {26, -4}}};
    for (auto [code, f] : fkeys) {
        if (code != n) continue;
        if (f < 0) return function_key(-f, Mods{true, m.alt, m.ctrl});
        return function_key(f, m);
    }
    constexpr std::array<std::pair<int, int>, 6> shifted = {
        {{28, 5}, {29, 6}, {31, 7}, {32, 8}, {33, 9}, {34, 10}}};
    for (auto [code, f] : shifted)
        if (code == n) return function_key(f, Mods{true, m.alt, m.ctrl});
    return kNone;
}

// SS3 forms: the cursor and F1-F4 keys of xterm's application modes, and
// the keypad in application mode (PuTTY, vt100) as the digits it carries.
pc::BiosKey ss3_key(std::string_view body, char final) {
    const Parsed p = parse_params(body);
    if (!p.ok) return kNone;
    // Old xterm and konsole put the modifier alone: ESC O 5 P.
    const Mods m = p.count > 0 ? mods_of(p.params[static_cast<std::size_t>(p.count - 1)]) : Mods{};
    if (final == 'M') return kEnter;
    if (final >= 'j' && final <= 'y') {
        constexpr std::string_view keypad = "*+,-./0123456789";
        return pc::keys::ascii(
            static_cast<std::uint8_t>(keypad[static_cast<std::size_t>(final - 'j')]));
    }
    if (final == 'X') return pc::keys::ascii('=');
    return final_key(final, m);
}

// The SCO console's function keys (TERM=ansi or scoansi, FreeBSD's
// syscons): a bare CSI and one letter, F1-F12 from M, the same shifted from
// Y, with Ctrl from k. The shifted F2-F6 are left out: CSI Z is Shift+Tab,
// CSI a-d are rxvt's shifted cursor keys. CSI M also starts an X10 mouse
// report, which the mouse decoding takes first once X10 reports are asked
// for (accept_x10_mouse).
pc::BiosKey sco_key(char final) {
    constexpr std::string_view plain = "MNOPQRSTUVWX";
    constexpr std::string_view shifted = "Y     efghij";  // ' ': no key
    constexpr std::string_view ctrl = "klmnopqrstuv";
    const auto at = [final](std::string_view letters) {
        const std::size_t i = letters.find(final);
        return i == std::string_view::npos ? 0 : static_cast<int>(i) + 1;
    };
    if (const int n = at(plain)) return pc::keys::fkey(n);
    if (const int n = at(shifted)) return pc::keys::fkey(n, pc::keys::Mod::Shift);
    if (const int n = at(ctrl)) return pc::keys::fkey(n, pc::keys::Mod::Ctrl);
    return kNone;
}

pc::BiosKey csi_key(std::string_view body, char final) {
    if (body.empty()) {
        if (const pc::BiosKey k = sco_key(final); k != kNone) return k;
    }
    const Parsed p = parse_params(body);
    if (!p.ok) return kNone;
    const Mods m = p.count >= 2 ? mods_of(p.params[1]) : Mods{};
    switch (final) {
        case '~': return p.count >= 1 ? tilde_key(p.params[0], m) : kNone;
        // rxvt: ^ for Ctrl, @ for Ctrl+Shift, on the same numbers.
        case '^':
        case '@': return p.count >= 1 ? tilde_key(p.params[0], Mods{m.shift, m.alt, true}) : kNone;
        default: return final_key(final, m);
    }
}

bool is_body_byte(std::uint8_t b) {
    return b >= 0x20 && b <= 0x3F;
}

constexpr std::string_view kSgrMouse = "\x1b[<";
constexpr std::string_view kX10Mouse = "\x1b[M";

// How far `s` goes as a cursor position report, ESC [ row ; column R,
// with an Esc typed before it or not: Prefix while it can still become one,
// with `digits` set once a number has begun.
enum class Shape { No, Prefix };
Shape position_shape(std::string_view s, bool* digits = nullptr) {
    if (s.starts_with("\x1b\x1b")) s.remove_prefix(1);
    if (s.empty() || s[0] != '\x1b') return Shape::No;
    if (s.size() > 1 && s[1] != '[') return Shape::No;
    bool any = false, number = false, column = false;
    for (char c : s.substr(std::min<std::size_t>(s.size(), 2))) {
        if (c >= '0' && c <= '9') {
            any = number = true;
        } else if (c == ';' && number && !column) {
            column = true;
            number = false;
        } else {
            return Shape::No;
        }
    }
    if (digits != nullptr) *digits = any;
    return Shape::Prefix;
}

// The button byte of both report forms: buttons 0-2 and 3 for "released"
// (X10), +4 Shift, +8 Alt (Meta), +16 Ctrl, +32 motion, +64 the wheel,
// +128 the extra buttons.
std::optional<pc::Click> click_of(int b, int col, int row, bool release) {
    using Kind = pc::Click::Kind;
    using pc::Click;
    if (col < 0 || row < 0 || (b & (32 | 128)) != 0) return std::nullopt;
    const auto mods = static_cast<std::uint8_t>(((b & 4) != 0 ? Click::kShift : 0) |
                                                ((b & 8) != 0 ? Click::kAlt : 0) |
                                                ((b & 16) != 0 ? Click::kCtrl : 0));
    Click c{Kind::Press, 0, col, row, mods};
    if ((b & 64) != 0) {
        if (release || (b & 3) > 1) return std::nullopt;  // no release; sideways
        c.kind = (b & 3) == 0 ? Kind::WheelUp : Kind::WheelDown;
        return c;
    }
    c.button = static_cast<std::uint8_t>(b & 3);
    if (c.button == 3) {
        c.button = 0;  // X10 does not say which button was released
        release = true;
    }
    if (release) c.kind = Kind::Release;
    return c;
}

}  // namespace

std::optional<pc::Click> decode_sgr_mouse(std::string_view seq) {
    if (seq.size() < kSgrMouse.size() + 2 || !seq.starts_with(kSgrMouse)) return std::nullopt;
    const char final = seq.back();
    if (final != 'M' && final != 'm') return std::nullopt;
    const Parsed p = parse_params(seq.substr(kSgrMouse.size(), seq.size() - kSgrMouse.size() - 1));
    if (!p.ok || p.count != 3) return std::nullopt;
    return click_of(p.params[0], p.params[1] - 1, p.params[2] - 1, final == 'm');
}

pc::BiosKey decode_escape(std::string_view seq) {
    if (seq.size() < 2 || seq[0] != '\x1b') return kNone;
    if (seq[1] == '\x1b') {
        // ESC before a whole sequence: Alt with that key (rxvt, older xterm).
        if (seq.size() == 2) return pc::keys::kAltEsc;
        pc::BiosKey k = decode_escape(seq.substr(1));
        if (k.ch != 0) return k;
        if (const int n = pc::keys::fkey_number(k.scan); n != 0)
            return pc::keys::fkey(n, pc::keys::Mod::Alt);
        return pc::keys::alt_cursor(k.scan);
    }
    if (seq.size() == 2) return alt_key(static_cast<std::uint8_t>(seq[1]));
    const char final = seq.back();
    if (seq[1] == 'O') return ss3_key(seq.substr(2, seq.size() - 3), final);
    if (seq[1] != '[') return kNone;
    if (seq.size() == 4 && seq[2] == '[') {
        // The Linux console: ESC [ [ A to E are F1 to F5.
        if (final >= 'A' && final <= 'E') return pc::keys::fkey(final - 'A' + 1);
        return kNone;
    }
    return csi_key(seq.substr(2, seq.size() - 3), final);
}

KeyDecoder::KeyDecoder(int esc_delay_ms, Charset charset)
    : delay_ms_(std::max(0, esc_delay_ms)), charset_(charset) {}

void KeyDecoder::add_sequence(std::string_view seq, pc::BiosKey key) {
    if (seq.size() < 2 || seq[0] != '\x1b' || seq.size() > kLongestSequence) return;
    extra_.emplace_back(std::string(seq), key);
}

int KeyDecoder::time_left() const {
    if (held_.empty()) return 0;
    if (late_ != 0) return patience_ms_;
    return std::max(0, delay_ms_ - idle_ms_);
}

void KeyDecoder::feed(std::string_view bytes, std::vector<pc::BiosKey>& out) {
    if (!bytes.empty()) idle_ms_ = 0;
    for (char c : bytes) step(static_cast<std::uint8_t>(c), out);
}

void KeyDecoder::await_positions(int count, int patience_ms) {
    awaited_ = std::max(0, count);
    patience_ms_ = std::max(0, patience_ms);
}

void KeyDecoder::stop_awaiting(std::vector<pc::BiosKey>& out) {
    awaited_ = 0;
    patience_ms_ = 0;
    if (late_ != 0) release_late(out);
}

// What was held when the delay passed comes out as the delay made it; the
// bytes after it are read anew.
void KeyDecoder::release_late(std::vector<pc::BiosKey>& out) {
    const std::string rest = held_.substr(late_);
    held_.resize(late_);
    late_ = 0;
    resolve_timeout(out);
    for (char c : rest) step(static_cast<std::uint8_t>(c), out);
}

void KeyDecoder::elapse(int ms, std::vector<pc::BiosKey>& out) {
    if (ms <= 0) return;
    if (awaited_ > 0 && (patience_ms_ -= std::min(ms, patience_ms_)) == 0) stop_awaiting(out);
    if (held_.empty() && !tail_ && !x10_open_) return;
    idle_ms_ = static_cast<int>(std::min<long>(static_cast<long>(idle_ms_) + ms, 1 << 30));
    if (!held_.empty() && late_ == 0 && idle_ms_ >= delay_ms_) {
        if (awaited_ > 0 && position_shape(held_) == Shape::Prefix) {
            late_ = held_.size();
        } else {
            resolve_timeout(out);
            // The rest of a report cut off here has as long again to come.
            if (tail_) idle_ms_ -= delay_ms_;
        }
    }
    // The rest of a report comes as fast as its start: what comes after a
    // pause as long as the delay is typing, whatever it looks like.
    if ((tail_ || x10_open_) && idle_ms_ >= delay_ms_) {
        tail_ = 0;
        x10_open_ = false;
    }
}

void KeyDecoder::step(std::uint8_t b, std::vector<pc::BiosKey>& out) {
    if (late_ != 0) {
        // Held past the delay as the start of an answer: on while it still
        // can be one.
        bool digits = false;
        if (position_shape(held_ + static_cast<char>(b)) == Shape::Prefix) {
            held_ += static_cast<char>(b);
            return;
        }
        if (b == 'R' && position_shape(held_, &digits) == Shape::Prefix && digits &&
            held_.back() != ';') {
            held_ += static_cast<char>(b);
            late_ = 0;
            complete_sequence(out);
            return;
        }
        release_late(out);
    }
    if (x10_open_) {
        x10_byte(b);
        return;
    }
    if (tail_ && report_tail(b)) return;
    if (held_.empty())
        ground(b, out);
    else if (static_cast<std::uint8_t>(held_[0]) == kEsc)
        escape_byte(b, out);
    else
        utf8_byte(b, out);
}

void KeyDecoder::ground(std::uint8_t b, std::vector<pc::BiosKey>& out) {
    if (b == kEsc) {
        held_.assign(1, static_cast<char>(b));
        return;
    }
    if (b < 0x80) {
        out.push_back(plain_key(b));
        return;
    }
    if (charset_ == Charset::Latin1) {
        if (pc::BiosKey k = char_key(b); k != kNone) out.push_back(k);
        return;
    }
    // UTF-8 lead bytes; stray continuation bytes and invalid leads are dropped.
    if (const int length = base::utf8::sequence_length(b); length > 1) {
        held_.assign(1, static_cast<char>(b));
        utf8_need_ = length - 1;
    }
}

void KeyDecoder::utf8_byte(std::uint8_t b, std::vector<pc::BiosKey>& out) {
    if (!base::utf8::is_continuation(b)) {
        held_.clear();  // truncated character: dropped
        ground(b, out);
        return;
    }
    held_ += static_cast<char>(b);
    if (--utf8_need_ > 0) return;
    const base::utf8::Decoded d = base::utf8::decode(held_);
    held_.clear();
    if (d.status != base::utf8::Status::Ok) return;
    if (pc::BiosKey k = char_key(d.code_point); k != kNone) out.push_back(k);
}

void KeyDecoder::escape_byte(std::uint8_t b, std::vector<pc::BiosKey>& out) {
    const bool alt_prefix = held_.size() >= 2 && static_cast<std::uint8_t>(held_[1]) == kEsc;
    const std::size_t intro = alt_prefix ? 2 : 1;  // where '[' or 'O' stands
    if (held_.size() == intro) {
        // Right after ESC (or ESC ESC).
        if (b == '[' || b == 'O') {
            held_ += static_cast<char>(b);
            return;
        }
        if (b == kEsc && !alt_prefix) {
            held_ += static_cast<char>(b);
            return;
        }
        if (alt_prefix) {
            held_.clear();
            out.push_back(pc::keys::kAltEsc);  // then b on its own
            ground(b, out);
            return;
        }
        if (b >= 0x80) {
            held_.clear();
            out.push_back(kEscKey);  // the PC has no Alt with these characters
            ground(b, out);
            return;
        }
        held_ += static_cast<char>(b);
        complete_sequence(out);
        return;
    }
    // Inside CSI or SS3.
    if (b < 0x20 || b >= 0x7F) {
        held_.clear();  // broken off: dropped, and b starts afresh
        ground(b, out);
        return;
    }
    if (held_.size() >= kLongestSequence) {
        // Junk: swallowed up to its final byte, so no digit of it leaks out as a key.
        if (b >= 0x40 && b <= 0x7E) held_.clear();
        return;
    }
    const bool linux_fkey = held_.size() == intro + 2 && held_[intro] == '[' && held_.back() == '[';
    if (!linux_fkey && is_body_byte(b)) {
        held_ += static_cast<char>(b);
        return;
    }
    if (b == '[' && held_.size() == intro + 1 && held_[intro] == '[') {
        held_ += static_cast<char>(b);  // ESC [ [: the Linux console's F1-F5 follow
        return;
    }
    held_ += static_cast<char>(b);
    complete_sequence(out);
}

void KeyDecoder::complete_sequence(std::vector<pc::BiosKey>& out) {
    std::string seq;
    seq.swap(held_);
    // An Esc typed just before the terminal reports: the key, then the
    // report; no key is typed with Alt into a report.
    if (seq.size() > 3 && seq.starts_with("\x1b\x1b") && report(seq.substr(1))) {
        out.push_back(kEscKey);
        return;
    }
    if (report(seq)) return;
    for (const auto& [s, key] : extra_) {
        if (s == seq) {
            out.push_back(key);
            return;
        }
    }
    if (pc::BiosKey k = decode_escape(seq); k != kNone) {
        out.push_back(k);
        return;
    }
    // An answer the terminal garbled (ESC [ 3 ; x 4 R): what follows at
    // once up to its R is the answer's too.
    bool digits = false;
    if (awaited_ > 0 &&
        position_shape(std::string_view(seq).substr(0, seq.size() - 1), &digits) == Shape::Prefix &&
        digits)
        tail_ = 'R';
}

bool KeyDecoder::report(const std::string& seq) {
    return mouse_report(seq) || position_report(seq);
}

void KeyDecoder::resolve_timeout(std::vector<pc::BiosKey>& out) {
    // Its rest, coming late, is no typing.
    tail_ = held_.starts_with(kSgrMouse) ? 'M' : 0;
    const std::string seq = std::move(held_);
    held_.clear();
    if (static_cast<std::uint8_t>(seq[0]) != kEsc) return;  // truncated UTF-8: dropped
    if (seq.size() == 1) {
        out.push_back(kEscKey);
    } else if (seq.size() == 2) {
        // ESC [, ESC O or ESC ESC and nothing more: Alt with that key.
        if (pc::BiosKey k = decode_escape(seq); k != kNone) out.push_back(k);
    }
    // A longer sequence that stopped short was a key cut off: dropped.
}

// A report is consumed whole, also when malformed: none of it is a key.
bool KeyDecoder::mouse_report(const std::string& seq) {
    if (seq.starts_with(kSgrMouse)) {
        if (std::optional<pc::Click> c = decode_sgr_mouse(seq)) clicks_.push_back(*c);
        // Ended by a stray byte: the rest of the report is still to come.
        tail_ = seq.back() != 'M' && seq.back() != 'm' ? 'M' : 0;
        return true;
    }
    if (x10_mouse_ && seq == kX10Mouse) {
        x10_open_ = true;
        x10_.clear();
        return true;
    }
    return false;
}

// Numbers and an R: a cursor position report, or one the terminal garbled
// (no key has that form but a modified F3).
bool KeyDecoder::position_report(const std::string& seq) {
    if (seq.size() < 4 || seq[1] != '[' || seq.back() != 'R') return false;
    const std::string_view body = std::string_view(seq).substr(2, seq.size() - 3);
    const Parsed p = parse_params(body);
    if (!p.ok) return false;
    const bool pair = p.count == 2 && body.front() != ';' && body.back() != ';';
    const int row = p.params[0], col = p.params[1];
    if (pair && row == 1 && col >= 2 && col <= 16) return false;  // a modified F3
    if (pair) {
        positions_.push_back({row, col});
        if (awaited_ > 0 && --awaited_ == 0) patience_ms_ = 0;
    }
    return true;
}

// The three bytes of an X10 report are any bytes at all, each 32 more than
// its value.
void KeyDecoder::x10_byte(std::uint8_t b) {
    x10_ += static_cast<char>(b);
    if (x10_.size() < 3) return;
    x10_open_ = false;
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(x10_[i]) - 32; };
    if (std::optional<pc::Click> c = click_of(at(0), at(1) - 1, at(2) - 1, false))
        clicks_.push_back(*c);
}

// The rest of a report cut off or broken: digits and ';' up to its final.
bool KeyDecoder::report_tail(std::uint8_t b) {
    if ((b >= '0' && b <= '9') || b == ';') return true;
    const char end = std::exchange(tail_, 0);
    return b == end || (end == 'M' && b == 'm');
}

}  // namespace hosts::term
