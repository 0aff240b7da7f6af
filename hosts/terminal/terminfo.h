// What a terminal can do, read once from terminfo into plain strings, with
// every cursor move the renderer may need already expanded. Nothing else of
// ours calls terminfo, so the renderer is pure and tests can hand it the
// capabilities of any terminal type.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/machine.h"

namespace hosts::term {

struct TermCaps {
    std::string name;
    int colors = 0;
    int claimed_rows = 0;  // the size terminfo claims; the tty's own size wins
    int claimed_columns = 0;
    bool am = false;    // writing the last column wraps
    bool xenl = false;  // ... but only at the next character: the corner cell is safe

    // Expanded moves: cup for every cell of the 80 x 25 screen (row-major),
    // hpa and cuf for every column and distance; empty where the terminal
    // has no such capability.
    std::vector<std::string> cup;
    std::array<std::string, pc::kColumns> hpa;
    std::array<std::string, pc::kColumns + 1> cuf;
    std::string cuf1, cub1, cr, cud1;

    std::string sgr0, bold, blink, rev, smso;
    std::array<std::string, 16> setaf;  // only the first `colors` are set
    std::array<std::string, 8> setab;

    std::string smacs, rmacs, enacs;
    std::array<char, 128> acs{};  // vt100 letter -> the terminal's own, 0 if none

    std::string civis, cnorm, smcup, rmcup, clear, bel;
    std::string rmam, smam, ich1, smir, rmir;
    std::string rmkx;   // the keypad in numeric mode
    std::string kmous;  // what a mouse report starts with, if the terminal sends them

    // Key strings terminfo knows, for the decoder.
    std::vector<std::pair<std::string, pc::BiosKey>> keys;

    const std::string& move(int row, int col) const {
        return cup[static_cast<std::size_t>(row * pc::kColumns + col)];
    }
};

// The capabilities of terminal type `term` (the value of TERM), or nullopt
// with a reason in `error` when terminfo has no usable entry (unknown, or no
// cursor addressing). Loading another type later replaces the first.
std::optional<TermCaps> load_caps(const std::string& term, std::string& error);

}  // namespace hosts::term
