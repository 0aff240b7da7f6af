// What a program wrote to a terminal, taken apart: every byte must be text
// (UTF-8 glyphs, or printable ASCII where the locale has no UTF-8) or a
// control sequence of the terminal's own terminfo entry. A byte of a loaded
// file that reached the terminal as it was shows up here as a sequence the
// entry does not have, a raw control byte or a malformed character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/terminal/terminfo.h"

namespace robust {

struct StreamReport {
    std::string problem;  // empty when every byte is accounted for
    std::size_t sequences = 0;
    std::size_t glyphs = 0;
};

// `extra`: sequences of the program's own beyond terminfo (xterm's private
// modes). SGR capabilities may come merged into one sequence ("\x1b[0;36;44m").
StreamReport check_stream(std::string_view out, const hosts::term::TermCaps& caps,
                          const std::vector<std::string>& extra, bool utf8);

}  // namespace robust
