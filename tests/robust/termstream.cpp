/*
 * Checks the bytes a program sent to a terminal against the control strings its terminfo entry can
 * produce. check_stream first builds a Vocabulary of exact strings and SGR parameter groups from
 * the capabilities and the caller's extras, then walks the output once from left to right. Control
 * bytes and DEL are looked up in the vocabulary, other bytes go through the UTF-8 or ASCII test,
 * and the walk stops at the first position neither accepts. The report then holds that position's
 * context and the counts up to it.
 */
#include "tests/robust/termstream.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "base/utf8.h"

namespace robust {
namespace {

using hosts::term::TermCaps;

// Printable ASCII passes through and other bytes become \xNN, so a failure message cannot itself
// send controls to the terminal that shows it.
std::string visible(std::string_view s) {
    std::string out;
    char hex[8];
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

std::vector<std::string> split(std::string_view params) {
    std::vector<std::string> groups;
    std::size_t from = 0;
    for (;;) {
        // At the last group semi is npos, so the length passed to substr is far too large and is
        // clamped to the end of the text.
        const std::size_t semi = params.find(';', from);
        std::string g(params.substr(from, semi - from));
        // SGR reads a missing parameter as 0, so "\x1b[m" and "\x1b[0m" must compare equal. Empty
        // params give the one group "0", and "0;36;" gives "0", "36", "0".
        groups.push_back(g.empty() ? "0" : g);
        if (semi == std::string_view::npos) return groups;
        from = semi + 1;
    }
}

// "\x1b[<digits and ;>m": its parameters.
bool sgr_params(std::string_view s, std::string_view& params) {
    if (s.size() < 3 || s.substr(0, 2) != "\x1b[" || s.back() != 'm') return false;
    params = s.substr(2, s.size() - 3);
    return std::all_of(params.begin(), params.end(),
                       [](char c) { return c == ';' || (c >= '0' && c <= '9'); });
}

struct Vocabulary {
    // The transparent comparator lets check_stream look up a string_view without building a string
    // for each length it tries.
    std::set<std::string, std::less<>> exact;
    std::size_t longest = 0;
    std::vector<std::vector<std::string>> sgr_pieces;

    void add(const std::string& s) {
        if (s.empty()) return;
        exact.insert(s);
        longest = std::max(longest, s.size());
    }
    void add_sgr(const std::string& cap) {
        add(cap);
        // The SGR at the end of a capability ("\x1b(B\x1b[m") is a piece of
        // a merged one.
        const std::size_t at = cap.rfind("\x1b[");
        std::string_view params;
        if (at != std::string::npos && sgr_params(std::string_view(cap).substr(at), params))
            sgr_pieces.push_back(split(params));
    }
    // A merged SGR: its parameters, group by group, are pieces one after another.
    bool merged_sgr(std::string_view seq) const {
        std::string_view params;
        if (!sgr_params(seq, params)) return false;
        const std::vector<std::string> groups = split(params);
        // reach[i] means the first i groups can be cut into whole pieces. With pieces {0}, {36}
        // and {44}, "0;36;44" marks 1, 2 and 3 in turn and is accepted; "0;5" stops at 1 and is
        // refused unless a piece {5} exists.
        std::vector<bool> reach(groups.size() + 1, false);
        reach[0] = true;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            if (!reach[i]) continue;
            for (const auto& piece : sgr_pieces)
                if (i + piece.size() <= groups.size() &&
                    std::equal(piece.begin(), piece.end(), groups.begin() + static_cast<long>(i)))
                    reach[i + piece.size()] = true;
        }
        return reach.back();
    }
};

Vocabulary vocabulary(const TermCaps& caps, const std::vector<std::string>& extra) {
    Vocabulary v;
    for (int r = 0; r < pc::kRows; ++r)
        for (int c = 0; c < pc::kColumns; ++c) v.add(caps.move(r, c));
    // n includes kColumns because a count may span the full width. The remainders bring n back
    // into range: 0 to kRows - 1 for a row, 0 to kRows for a vertical count.
    for (int n = 0; n <= pc::kColumns; ++n)
        for (const std::string* s : {&caps.hpa(n % pc::kColumns), &caps.vpa(n % pc::kRows),
                                     &caps.cuf(n), &caps.cub(n), &caps.cuu(n % (pc::kRows + 1)),
                                     &caps.cud(n % (pc::kRows + 1)), &caps.ech(n), &caps.rep(n)})
            v.add(*s);
    for (const std::string* s :
         {&caps.cuf1,  &caps.cub1,  &caps.cr,    &caps.cud1,  &caps.cuu1,  &caps.el,    &caps.smacs,
          &caps.rmacs, &caps.enacs, &caps.civis, &caps.cnorm, &caps.smcup, &caps.rmcup, &caps.clear,
          &caps.bel,   &caps.rmam,  &caps.smam,  &caps.ich1,  &caps.smir,  &caps.rmir,  &caps.rmkx})
        v.add(*s);
    for (const std::string* s : {&caps.sgr0, &caps.bold, &caps.blink, &caps.rev, &caps.smso})
        v.add_sgr(*s);
    for (int i = 0; i < 16; ++i) v.add_sgr(caps.setaf(i));
    for (int i = 0; i < 8; ++i) v.add_sgr(caps.setab(i));
    // Extras match only as whole strings; an SGR among them does not become a piece of merged
    // ones.
    for (const std::string& s : extra) v.add(s);
    return v;
}

// The length of the CSI sequence at the start of `s`, 0 if it is none.
std::size_t csi_length(std::string_view s) {
    if (s.size() < 3 || s.substr(0, 2) != "\x1b[") return 0;
    std::size_t k = 2;
    while (k < s.size() && s[k] >= 0x20 && s[k] <= 0x3f) ++k;
    // A sequence cut off before its final byte yields 0, as does one with a byte outside the
    // parameter and intermediate range.
    return k < s.size() && s[k] >= 0x40 && s[k] <= 0x7e ? k + 1 : 0;
}

// The length of the UTF-8 character at the start of `s` and its code point;
// 0 when malformed.
std::size_t utf8_length(std::string_view s, char32_t& cp) {
    const base::utf8::Decoded d = base::utf8::decode(s);
    if (d.status != base::utf8::Status::Ok) return 0;
    cp = d.code_point;
    return d.length;
}

}  // namespace

StreamReport check_stream(std::string_view out, const TermCaps& caps,
                          const std::vector<std::string>& extra, bool utf8) {
    const Vocabulary v = vocabulary(caps, extra);
    StreamReport r;
    const auto fail = [&](std::size_t at, const std::string& what) {
        const std::size_t from = at < 20 ? 0 : at - 20;
        r.problem = what + " at byte " + std::to_string(at) + ": ..." +
                    visible(out.substr(from, at - from)) + " >>" + visible(out.substr(at, 24));
    };
    for (std::size_t i = 0; i < out.size();) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (b < 0x20 || b == 0x7f) {
            // The longest candidate is tried first. If a short entry won over a longer one that
            // begins with it, the rest of the long one would be read as text.
            std::size_t n = std::min(v.longest, out.size() - i);
            for (; n > 0; --n)
                if (v.exact.count(out.substr(i, n)) != 0) break;
            const std::size_t csi = b == 0x1b ? csi_length(out.substr(i)) : 0;
            // The merged reading wins only when it covers more than the exact match.
            // "\x1b[0;36;44m" with no exact entry moves n from 0 to 10.
            if (csi > n && v.merged_sgr(out.substr(i, csi))) n = csi;
            if (n == 0) {
                fail(i, "a control byte or sequence the terminal's entry does not have");
                return r;
            }
            ++r.sequences;
            i += n;
            continue;
        }
        char32_t cp = b;
        const std::size_t n = utf8 ? utf8_length(out.substr(i), cp) : (b < 0x80 ? 1 : 0);
        // A well-formed character can still be a control: the bytes C2 9B decode to U+009B, the
        // one-character form of CSI.
        if (n == 0 || (cp >= 0x80 && cp <= 0x9f)) {
            fail(i, utf8 ? "malformed UTF-8 or a C1 control" : "a byte outside printable ASCII");
            return r;
        }
        ++r.glyphs;
        i += n;
    }
    return r;
}

}  // namespace robust
