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
            // Scans from just past "$<" over digits, '.', '*' and '/'. Unless that ends on '>',
            // the '$' is plain text and is copied like any other character: "\x1b[H$<5>" gives
            // "\x1b[H", while "$<a>" stays whole.
            const char* q = p + 2;
            while (*q != 0 &&
                   (std::string_view("0123456789.*/").find(*q) != std::string_view::npos))
                ++q;
            if (*q == '>') {
                // Leaves p on the '>', and the loop's own ++p steps past it.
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
    // tigetstr has two failures: null for a capability the entry lacks, and -1 cast to a pointer
    // for a name that is no string capability. Both become null here, so callers need one test.
    // The string belongs to the current terminfo entry and must be copied before del_curterm.
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
    return s;
}

// An absent capability comes back as an empty string, which is what read_caps tests for with
// empty().
std::string cap(const char* name) {
    const char* s = raw_cap(name);
    return s != nullptr ? strip_padding(s) : std::string();
}

std::string cap1(const char* name, int a) {
    const char* s = raw_cap(name);
    if (s == nullptr) return {};
    // tiparm's result lives in a buffer the library reuses, so strip_padding copies it out before
    // another expansion can overwrite it.
    const char* r = tiparm(s, a);
    return r != nullptr ? strip_padding(r) : std::string();
}

void add_key(TermCaps& caps, const char* name, pc::BiosKey key) {
    std::string s = cap(name);
    // Only a sequence of at least two bytes starting with ESC is kept. A kbs or kent that is a
    // single control byte therefore adds no entry.
    if (s.size() >= 2 && s[0] == '\x1b') caps.keys.emplace_back(std::move(s), key);
}

void read_keys(TermCaps& caps) {
    constexpr const char* fnames[] = {"kf1", "kf2", "kf3", "kf4",  "kf5",  "kf6",
                                      "kf7", "kf8", "kf9", "kf10", "kf11", "kf12"};
    for (int i = 0; i < 12; ++i) add_key(caps, fnames[i], pc::keys::fkey(i + 1));
    add_key(caps, "kcuu1", pc::keys::extended(pc::keys::kUp));
    add_key(caps, "kcud1", pc::keys::extended(pc::keys::kDown));
    add_key(caps, "kcub1", pc::keys::extended(pc::keys::kLeft));
    add_key(caps, "kcuf1", pc::keys::extended(pc::keys::kRight));
    add_key(caps, "khome", pc::keys::extended(pc::keys::kHome));
    add_key(caps, "kend", pc::keys::extended(pc::keys::kEnd));
    add_key(caps, "kpp", pc::keys::extended(pc::keys::kPgUp));
    add_key(caps, "knp", pc::keys::extended(pc::keys::kPgDn));
    add_key(caps, "kich1", pc::keys::extended(pc::keys::kIns));
    add_key(caps, "kdch1", pc::keys::extended(pc::keys::kDel));
    add_key(caps, "kcbt", pc::keys::kShiftTab);
    add_key(caps, "kent", pc::keys::ascii(0x0D));
    add_key(caps, "kbs", pc::keys::ascii(0x08));
}

// Reads from the terminfo entry that is current, so it has to run between setupterm and
// del_curterm in load_caps.
TermCaps read_caps(const std::string& term) {
    TermCaps c;
    c.name = term;
    c.colors = tigetnum("colors");
    c.claimed_rows = tigetnum("lines");
    c.claimed_columns = tigetnum("cols");
    // tigetflag gives 0 for an absent flag and -1 for a name that is no flag; testing for > 0
    // makes both false.
    c.am = tigetflag("am") > 0;
    c.xenl = tigetflag("xenl") > 0;
    c.bce = tigetflag("bce") > 0;

    constexpr std::array<const char*, TermCaps::kParams> kParamNames = {
        "cup", "hpa", "vpa", "cuf", "cub", "cuu", "cud", "ech", "rep"};
    // Formats are indexed by TermCaps::Param in move() and expand(), so the names above must keep
    // that enum's order. They are stored unexpanded with their delays, which go after expansion;
    // an absent one leaves its format empty.
    for (std::size_t i = 0; i < kParamNames.size(); ++i)
        if (const char* s = raw_cap(kParamNames[i]); s != nullptr) c.formats[i] = s;
    c.cuf1 = cap("cuf1");
    c.cub1 = cap("cub1");
    c.cr = cap("cr");
    c.cud1 = cap("cud1");
    c.cuu1 = cap("cuu1");
    c.el = cap("el");

    c.sgr0 = cap("sgr0");
    c.bold = cap("bold");
    c.blink = cap("blink");
    c.rev = cap("rev");
    c.smso = cap("smso");
    // Colour counts only with at least 8 colours and both setters. tigetnum's negative answers
    // also end up as 0, and then the two loops below store nothing.
    if (c.colors < 8 || raw_cap("setaf") == nullptr || raw_cap("setab") == nullptr) c.colors = 0;
    // Foregrounds go up to 16, backgrounds to 8: a 256-colour entry fills 16 and 8, an 8-colour
    // one 8 and 8.
    for (int i = 0; i < 16 && i < c.colors; ++i)
        c.setaf[static_cast<std::size_t>(i)] = cap1("setaf", i);
    for (int i = 0; i < 8 && i < c.colors; ++i)
        c.setab[static_cast<std::size_t>(i)] = cap1("setab", i);

    c.smacs = cap("smacs");
    c.rmacs = cap("rmacs");
    c.enacs = cap("enacs");
    if (const char* acsc = raw_cap("acsc"); acsc != nullptr && !c.smacs.empty()) {
        // acsc is a list of pairs, the line-drawing code and then the byte that draws it here.
        // Testing both bytes stops the loop before an unpaired last one.
        for (const char* p = acsc; p[0] != 0 && p[1] != 0; p += 2) {
            const auto from = static_cast<unsigned char>(p[0]);
            const auto to = static_cast<unsigned char>(p[1]);
            // The ansi entry draws some through PC control bytes (0x04 for
            // the diamond); a control byte never goes out as a glyph.
            if (from < 128 && to >= 0x20 && to != 0x7F) c.acs[from] = p[1];
        }
    }

    c.civis = cap("civis");
    c.cnorm = cap("cnorm");
    c.smcup = cap("smcup");
    c.rmcup = cap("rmcup");
    c.clear = cap("clear");
    c.bel = cap("bel");
    c.rmam = cap("rmam");
    c.smam = cap("smam");
    c.ich1 = cap("ich1");
    // Inserting one character can also be given as ich with a count of 1.
    if (c.ich1.empty()) c.ich1 = cap1("ich", 1);
    c.smir = cap("smir");
    c.rmir = cap("rmir");
    c.rmkx = cap("rmkx");
    c.kmous = cap("kmous");
    // u7 asks for the cursor's position and u6 describes the reply. The request is kept only if
    // the reply has exactly this row;column form; otherwise u7 stays as it was.
    if (const char* u6 = raw_cap("u6"); u6 != nullptr && std::string_view(u6) == "\x1b[%i%d;%dR")
        c.u7 = cap("u7");
    read_keys(c);
    return c;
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
    static const std::string kNone;
    // n indexes the cache below, so anything outside 0 to kColumns is turned away first. kNone is
    // static because the result is a reference.
    if (n < 0 || n > pc::kColumns) return kNone;
    const auto i = static_cast<std::size_t>(p);
    const auto at = static_cast<std::size_t>(n);
    std::string& out = expanded_[i][at];
    if (known_[i][at]) return out;
    // Marked before the work, so a capability that is absent or cannot be expanded is remembered
    // as empty and not tried again.
    known_[i][at] = true;
    const std::string& f = formats[i];
    if (f.empty() || (p == kRep && n < 2)) return out;
    if (p == kRep) {
        // The glyph, then "repeat the last one n-1 times": only that form
        // lets a UTF-8 glyph go first.
        const char* r = tiparm(f.c_str(), 'X', n);
        // 'X' stands in for the glyph and is cut off again: "%p1%c\x1b[%p2%{1}%-%db" with n = 5
        // expands to "X\x1b[4b", and "\x1b[4b" is cached. A result that does not begin with X
        // leaves the entry empty.
        if (r != nullptr && r[0] == 'X') out = strip_padding(r + 1);
        return out;
    }
    if (std::optional<std::string> plain = expand_numbers(f, n)) {
        out = std::move(*plain);
        return out;
    }
    const char* r = tiparm(f.c_str(), n);
    if (r != nullptr) out = strip_padding(r);
    return out;
}

std::optional<TermCaps> load_caps(const std::string& term, std::string& error) {
    if (term.empty()) {
        error = "TERM is not set";
        return std::nullopt;
    }
    // setupterm puts its new entry in cur_term, so one still held there is freed first.
    if (cur_term != nullptr) del_curterm(cur_term);
    int status = 0;
    // Because a status pointer is passed, setupterm returns an error for an unknown type instead
    // of printing a message and ending the program.
    if (setupterm(term.c_str(), STDOUT_FILENO, &status) != OK) {
        error = "terminal type '" + base::printable(term) + "' is not known to terminfo";
        return std::nullopt;
    }
    std::optional<TermCaps> caps;
    // A hard-copy terminal (hc) is refused even if it has cup. In either case caps stays empty and
    // error says why.
    if (raw_cap("cup") == nullptr || tigetflag("hc") > 0) {
        error = "terminal type '" + base::printable(term) + "' cannot place the cursor";
    } else {
        caps = read_caps(term);
    }
    // Everything is copied out; no terminfo state outlives the call.
    del_curterm(cur_term);
    return caps;
}

}  // namespace hosts::term
