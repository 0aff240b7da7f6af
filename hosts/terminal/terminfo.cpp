// The one file that includes the terminfo headers; term.h defines macros for
// every capability name (lines, columns, bell...), so it stays in here.
#include "hosts/terminal/terminfo.h"

#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/printable.h"
#include "pc/bioskeys.h"

// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

namespace hosts::term {
namespace {

// terminfo's delays ("$<5>", "$<2/>") are for tputs on real serial lines;
// we write the strings ourselves, so they go.
std::string strip_padding(const char* s) {
    if (std::strstr(s, "$<") == nullptr) return s;
    std::string out;
    for (const char* p = s; *p != 0; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* q = p + 2;
            while (*q != 0 &&
                   (std::string_view("0123456789.*/").find(*q) != std::string_view::npos))
                ++q;
            if (*q == '>') {
                p = q;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

// A string of the entry read, as term.h names them: null where the
// terminal has none, or its entry cancels it ((char *) -1).
const char* present(const char* s) {
    return s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

std::string copied(const char* s) {
    return present(s) != nullptr ? strip_padding(s) : std::string();
}

// Read through term.h's variables, indexes into the loaded entry: the same
// strings as tigetstr() gives by name, without a lookup (the first builds a
// table of every name) before the start-up's question can go out.
void read_caps(const std::string& term, TermCaps& c) {
    c.name = term;
    c.colors = max_colors;
    c.claimed_rows = lines;
    c.claimed_columns = columns;
    c.am = auto_right_margin > 0;
    c.xenl = eat_newline_glitch > 0;
    c.bce = back_color_erase > 0;

    const std::array<const char*, TermCaps::kParams> formats = {
        cursor_address,   column_address,   row_address,      parm_right_cursor,
        parm_left_cursor, parm_up_cursor,   parm_down_cursor, erase_chars,
        repeat_char,      set_a_foreground, set_a_background};
    for (std::size_t i = 0; i < formats.size(); ++i)
        if (const char* s = present(formats[i]); s != nullptr) c.formats[i] = s;

    const std::pair<const char*, std::string TermCaps::*> strings[] = {
        {cursor_right, &TermCaps::cuf1},
        {cursor_left, &TermCaps::cub1},
        {carriage_return, &TermCaps::cr},
        {cursor_down, &TermCaps::cud1},
        {cursor_up, &TermCaps::cuu1},
        {clr_eol, &TermCaps::el},
        {exit_attribute_mode, &TermCaps::sgr0},
        {enter_bold_mode, &TermCaps::bold},
        {enter_blink_mode, &TermCaps::blink},
        {enter_reverse_mode, &TermCaps::rev},
        {enter_standout_mode, &TermCaps::smso},
        {enter_alt_charset_mode, &TermCaps::smacs},
        {exit_alt_charset_mode, &TermCaps::rmacs},
        {ena_acs, &TermCaps::enacs},
        {cursor_invisible, &TermCaps::civis},
        {cursor_normal, &TermCaps::cnorm},
        {enter_ca_mode, &TermCaps::smcup},
        {exit_ca_mode, &TermCaps::rmcup},
        {clear_screen, &TermCaps::clear},
        {bell, &TermCaps::bel},
        {exit_am_mode, &TermCaps::rmam},
        {enter_am_mode, &TermCaps::smam},
        {insert_character, &TermCaps::ich1},
        {enter_insert_mode, &TermCaps::smir},
        {exit_insert_mode, &TermCaps::rmir},
        {keypad_local, &TermCaps::rmkx},
        {key_mouse, &TermCaps::kmous},
    };
    for (const auto& [value, field] : strings) c.*field = copied(value);
    if (c.ich1.empty() && present(parm_ich) != nullptr) {
        const char* r = tiparm(parm_ich, 1);
        if (r != nullptr) c.ich1 = strip_padding(r);
    }
    if (c.colors < 8 || c.formats[TermCaps::kSetaf].empty() || c.formats[TermCaps::kSetab].empty())
        c.colors = 0;

    if (const char* acsc = present(acs_chars); acsc != nullptr && !c.smacs.empty()) {
        for (const char* p = acsc; p[0] != 0 && p[1] != 0; p += 2) {
            const auto from = static_cast<unsigned char>(p[0]);
            const auto to = static_cast<unsigned char>(p[1]);
            // The ansi entry draws some through PC control bytes (0x04 for
            // the diamond); a control byte never goes out as a glyph.
            if (from < 128 && to >= 0x20 && to != 0x7F) c.acs[from] = p[1];
        }
    }
    if (const char* u6 = present(user6); u6 != nullptr && std::string_view(u6) == "\x1b[%i%d;%dR")
        c.u7 = copied(user7);

    // The keys the decoder takes from terminfo.
    const std::pair<const char*, pc::BiosKey> keys[] = {
        {key_f1, pc::keys::fkey(1)},
        {key_f2, pc::keys::fkey(2)},
        {key_f3, pc::keys::fkey(3)},
        {key_f4, pc::keys::fkey(4)},
        {key_f5, pc::keys::fkey(5)},
        {key_f6, pc::keys::fkey(6)},
        {key_f7, pc::keys::fkey(7)},
        {key_f8, pc::keys::fkey(8)},
        {key_f9, pc::keys::fkey(9)},
        {key_f10, pc::keys::fkey(10)},
        {key_f11, pc::keys::fkey(11)},
        {key_f12, pc::keys::fkey(12)},
        {key_up, pc::keys::extended(pc::keys::kUp)},
        {key_down, pc::keys::extended(pc::keys::kDown)},
        {key_left, pc::keys::extended(pc::keys::kLeft)},
        {key_right, pc::keys::extended(pc::keys::kRight)},
        {key_home, pc::keys::extended(pc::keys::kHome)},
        {key_end, pc::keys::extended(pc::keys::kEnd)},
        {key_ppage, pc::keys::extended(pc::keys::kPgUp)},
        {key_npage, pc::keys::extended(pc::keys::kPgDn)},
        {key_ic, pc::keys::extended(pc::keys::kIns)},
        {key_dc, pc::keys::extended(pc::keys::kDel)},
        {key_btab, pc::keys::kShiftTab},
        {key_enter, pc::keys::ascii(0x0D)},
        {key_backspace, pc::keys::ascii(0x08)},
    };
    for (const auto& [value, key] : keys) {
        std::string s = copied(value);
        if (s.size() >= 2 && s[0] == '\x1b') c.keys.emplace_back(std::move(s), key);
    }
}

}  // namespace

namespace {

// What tiparm gives for the commonest forms, numbers between plain text
// ("\x1b[%p1%dC", "\x1b[%i%p1%d;%p2%dH"), without its interpreter: a first
// frame expands a few hundred. nullopt for anything else.
std::optional<std::string> expand_numbers(const std::string& f, int p1, int p2 = 0) {
    std::string out;
    // With %i, 1 is added to both numbers: "\x1b[%i%p1%d;%p2%dH" with 4 and 9 gives "\x1b[5;10H".
    int plus = 0;
    bool any = false;
    for (std::size_t i = 0; i < f.size();) {
        if (f[i] != '%') {
            out += f[i++];
        } else if (!any && f.compare(i, 2, "%i") == 0) {
            plus = 1;
            i += 2;
        } else if (f.compare(i, 5, "%p1%d") == 0 || f.compare(i, 5, "%p2%d") == 0) {
            out += std::to_string((f[i + 2] == '1' ? p1 : p2) + plus);
            any = true;
            i += 5;
        } else {
            return std::nullopt;
        }
    }
    // A format without a number, an empty one included, or one with a delay goes back to the
    // caller, whose slower path runs strip_padding.
    if (!any || out.find("$<") != std::string::npos) return std::nullopt;
    return out;
}

}  // namespace

std::string TermCaps::move(int row, int col) const {
    const std::string& f = formats[kCup];
    if (std::optional<std::string> plain = expand_numbers(f, row, col)) return *plain;
    const char* r = f.empty() ? nullptr : tiparm(f.c_str(), row, col);
    return r != nullptr ? strip_padding(r) : std::string();
}

const std::string& TermCaps::expand(Param p, int n) const {
    const bool none = n < 0 || n > pc::kColumns;
    const auto i = static_cast<std::size_t>(p);
    const std::size_t key =
        none ? kExpansions : i * (pc::kColumns + 1) + static_cast<std::size_t>(n);
    if (const std::string* known = expanded_.find(key)) return *known;
    const std::string& f = formats[i];
    std::string out;
    if (none || f.empty() || (p == kRep && n < 2)) {
        // none
    } else if (p == kRep) {
        // The glyph, then "repeat the last one n-1 times": only that form
        // lets a UTF-8 glyph go first.
        const char* r = tiparm(f.c_str(), 'X', n);
        if (r != nullptr && r[0] == 'X') out = strip_padding(r + 1);
    } else if (std::optional<std::string> plain = expand_numbers(f, n)) {
        out = std::move(*plain);
    } else if (const char* r = tiparm(f.c_str(), n); r != nullptr) {
        out = strip_padding(r);
    }
    return expanded_.add(key, std::move(out));
}

std::optional<TermCaps> load_caps(const std::string& term, std::string& error) {
    if (term.empty()) {
        error = "TERM is not set";
        return std::nullopt;
    }
    if (cur_term != nullptr) del_curterm(cur_term);
    int status = 0;
    if (setupterm(term.c_str(), STDOUT_FILENO, &status) != OK) {
        error = "terminal type '" + base::printable(term) + "' is not known to terminfo";
        return std::nullopt;
    }
    std::optional<TermCaps> caps;
    if (present(cursor_address) == nullptr || hard_copy > 0) {
        error = "terminal type '" + base::printable(term) + "' cannot place the cursor";
    } else {
        read_caps(term, caps.emplace());
    }
    // Everything is copied out; no terminfo state outlives the call.
    del_curterm(cur_term);
    return caps;
}

}  // namespace hosts::term
