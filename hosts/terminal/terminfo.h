// What a terminal can do, read once from terminfo into plain strings, with
// every cursor move the renderer may need already expanded. Nothing else of
// ours calls terminfo, so the renderer is pure and tests can hand it the
// capabilities of any terminal type.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/machine.h"

namespace hosts::term {

// Strings made when first asked for and kept, each under a number below
// `Size`: a table of where each is (two bytes a number) and the strings
// themselves, only those made, where a reference stays good as more come.
template <std::size_t Size>
class Expansions {
  public:
    const std::string* find(std::size_t key) const {
        return slot_[key] == 0 ? nullptr : &strings_[slot_[key] - 1u];
    }
    const std::string& add(std::size_t key, std::string s) {
        strings_.push_back(std::move(s));
        slot_[key] = static_cast<std::uint16_t>(strings_.size());
        return strings_.back();
    }

  private:
    static_assert(Size < 65536);
    std::array<std::uint16_t, Size> slot_{};
    std::deque<std::string> strings_;
};

struct TermCaps {
    std::string name;
    int colors = 0;
    int claimed_rows = 0;  // the size terminfo claims; the tty's own size wins
    int claimed_columns = 0;
    bool am = false;    // writing the last column wraps
    bool xenl = false;  // ... but only at the next character: the corner cell is safe
    bool bce = false;   // erasing fills with the current background colour

    std::string cuf1, cub1, cr, cud1, cuu1;
    std::string el;  // erase to the end of the line

    // The parameterised moves and erases, by raw terminfo string, each
    // expanded when first asked for (a frame needs only a few of them):
    // cup, hpa and vpa to a cell, column or row; cuf, cub, cuu and cud by a
    // distance; ech for n cells; rep for what follows a glyph to show it n
    // times in all. Empty where the terminal has no such capability, and
    // rep also where it does not take the glyph first, as xterm's does.
    // setaf and setab are the colours, below.
    enum Param { kCup, kHpa, kVpa, kCuf, kCub, kCuu, kCud, kEch, kRep, kSetaf, kSetab, kParams };
    std::array<std::string, kParams> formats;

    std::string move(int row, int col) const;
    const std::string& hpa(int col) const { return expand(kHpa, col); }
    const std::string& vpa(int row) const { return expand(kVpa, row); }
    const std::string& cuf(int n) const { return expand(kCuf, n); }
    const std::string& cub(int n) const { return expand(kCub, n); }
    const std::string& cuu(int n) const { return expand(kCuu, n); }
    const std::string& cud(int n) const { return expand(kCud, n); }
    const std::string& ech(int n) const { return expand(kEch, n); }
    const std::string& rep(int n) const { return expand(kRep, n); }

    std::string sgr0, bold, blink, rev, smso;
    // Foregrounds 0-15 and backgrounds 0-7, expanded when first drawn;
    // empty past the first `colors`.
    const std::string& setaf(int i) const { return expand(kSetaf, i < colors && i < 16 ? i : -1); }
    const std::string& setab(int i) const { return expand(kSetab, i < colors && i < 8 ? i : -1); }

    std::string smacs, rmacs, enacs;
    std::array<char, 128> acs{};  // vt100 letter -> the terminal's own, 0 if none

    std::string civis, cnorm, smcup, rmcup, clear, bel;
    std::string rmam, smam, ich1, smir, rmir;
    std::string rmkx;   // the keypad in numeric mode
    std::string kmous;  // what a mouse report starts with, if the terminal sends them
    // Asks for the cursor position, where the answer is ESC [ row ; col R.
    std::string u7;

    // Key strings terminfo knows, for the decoder.
    std::vector<std::pair<std::string, pc::BiosKey>> keys;

  private:
    // Each parameterised capability but cup for 0 to 80, expanded when first
    // asked for; so a format changes before its first expansion only. Any
    // other number gives the empty string kept last.
    const std::string& expand(Param p, int n) const;
    static constexpr std::size_t kExpansions = kParams * (pc::kColumns + 1);
    mutable Expansions<kExpansions + 1> expanded_;
};

// The capabilities of terminal type `term` (the value of TERM), or nullopt
// with a reason in `error` when terminfo has no usable entry (unknown, or no
// cursor addressing). Loading another type later replaces the first.
std::optional<TermCaps> load_caps(const std::string& term, std::string& error);

}  // namespace hosts::term
