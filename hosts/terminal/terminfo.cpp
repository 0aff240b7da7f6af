// The one file that includes the terminfo headers; term.h defines macros for
// every capability name (lines, columns, bell...), so it stays in here.
#include "hosts/terminal/terminfo.h"

#include <unistd.h>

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

const char* raw_cap(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
    return s;
}

std::string cap(const char* name) {
    const char* s = raw_cap(name);
    return s != nullptr ? strip_padding(s) : std::string();
}

std::string cap1(const char* name, int a) {
    const char* s = raw_cap(name);
    if (s == nullptr) return {};
    const char* r = tiparm(s, a);
    return r != nullptr ? strip_padding(r) : std::string();
}

// The plain strings, by their terminfo names.
constexpr std::pair<const char*, std::string TermCaps::*> kStrings[] = {
    {"cuf1", &TermCaps::cuf1},   {"cub1", &TermCaps::cub1},   {"cr", &TermCaps::cr},
    {"cud1", &TermCaps::cud1},   {"cuu1", &TermCaps::cuu1},   {"el", &TermCaps::el},
    {"sgr0", &TermCaps::sgr0},   {"bold", &TermCaps::bold},   {"blink", &TermCaps::blink},
    {"rev", &TermCaps::rev},     {"smso", &TermCaps::smso},   {"smacs", &TermCaps::smacs},
    {"rmacs", &TermCaps::rmacs}, {"enacs", &TermCaps::enacs}, {"civis", &TermCaps::civis},
    {"cnorm", &TermCaps::cnorm}, {"smcup", &TermCaps::smcup}, {"rmcup", &TermCaps::rmcup},
    {"clear", &TermCaps::clear}, {"bel", &TermCaps::bel},     {"rmam", &TermCaps::rmam},
    {"smam", &TermCaps::smam},   {"ich1", &TermCaps::ich1},   {"smir", &TermCaps::smir},
    {"rmir", &TermCaps::rmir},   {"rmkx", &TermCaps::rmkx},   {"kmous", &TermCaps::kmous},
};

// The keys the decoder takes from terminfo.
constexpr std::pair<const char*, pc::BiosKey> kKeys[] = {
    {"kf1", pc::keys::fkey(1)},
    {"kf2", pc::keys::fkey(2)},
    {"kf3", pc::keys::fkey(3)},
    {"kf4", pc::keys::fkey(4)},
    {"kf5", pc::keys::fkey(5)},
    {"kf6", pc::keys::fkey(6)},
    {"kf7", pc::keys::fkey(7)},
    {"kf8", pc::keys::fkey(8)},
    {"kf9", pc::keys::fkey(9)},
    {"kf10", pc::keys::fkey(10)},
    {"kf11", pc::keys::fkey(11)},
    {"kf12", pc::keys::fkey(12)},
    {"kcuu1", pc::keys::extended(pc::keys::kUp)},
    {"kcud1", pc::keys::extended(pc::keys::kDown)},
    {"kcub1", pc::keys::extended(pc::keys::kLeft)},
    {"kcuf1", pc::keys::extended(pc::keys::kRight)},
    {"khome", pc::keys::extended(pc::keys::kHome)},
    {"kend", pc::keys::extended(pc::keys::kEnd)},
    {"kpp", pc::keys::extended(pc::keys::kPgUp)},
    {"knp", pc::keys::extended(pc::keys::kPgDn)},
    {"kich1", pc::keys::extended(pc::keys::kIns)},
    {"kdch1", pc::keys::extended(pc::keys::kDel)},
    {"kcbt", pc::keys::kShiftTab},
    {"kent", pc::keys::ascii(0x0D)},
    {"kbs", pc::keys::ascii(0x08)},
};

void read_caps(const std::string& term, TermCaps& c) {
    c.name = term;
    c.colors = tigetnum("colors");
    c.claimed_rows = tigetnum("lines");
    c.claimed_columns = tigetnum("cols");
    c.am = tigetflag("am") > 0;
    c.xenl = tigetflag("xenl") > 0;
    c.bce = tigetflag("bce") > 0;

    constexpr std::array<const char*, TermCaps::kParams> kParamNames = {
        "cup", "hpa", "vpa", "cuf", "cub", "cuu", "cud", "ech", "rep"};
    for (std::size_t i = 0; i < kParamNames.size(); ++i)
        if (const char* s = raw_cap(kParamNames[i]); s != nullptr) c.formats[i] = s;
    for (const auto& [name, field] : kStrings) c.*field = cap(name);
    if (c.ich1.empty()) c.ich1 = cap1("ich", 1);

    if (c.colors < 8 || raw_cap("setaf") == nullptr || raw_cap("setab") == nullptr) c.colors = 0;
    for (int i = 0; i < 16 && i < c.colors; ++i)
        c.setaf[static_cast<std::size_t>(i)] = cap1("setaf", i);
    for (int i = 0; i < 8 && i < c.colors; ++i)
        c.setab[static_cast<std::size_t>(i)] = cap1("setab", i);

    if (const char* acsc = raw_cap("acsc"); acsc != nullptr && !c.smacs.empty()) {
        for (const char* p = acsc; p[0] != 0 && p[1] != 0; p += 2) {
            const auto from = static_cast<unsigned char>(p[0]);
            const auto to = static_cast<unsigned char>(p[1]);
            // The ansi entry draws some through PC control bytes (0x04 for
            // the diamond); a control byte never goes out as a glyph.
            if (from < 128 && to >= 0x20 && to != 0x7F) c.acs[from] = p[1];
        }
    }
    if (const char* u6 = raw_cap("u6"); u6 != nullptr && std::string_view(u6) == "\x1b[%i%d;%dR")
        c.u7 = cap("u7");
    for (const auto& [name, key] : kKeys) {
        std::string s = cap(name);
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
    if (raw_cap("cup") == nullptr || tigetflag("hc") > 0) {
        error = "terminal type '" + base::printable(term) + "' cannot place the cursor";
    } else {
        read_caps(term, caps.emplace());
    }
    // Everything is copied out; no terminfo state outlives the call.
    del_curterm(cur_term);
    return caps;
}

}  // namespace hosts::term
