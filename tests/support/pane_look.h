// What a pane must show for a display cell: the glyph the terminal host
// draws for a byte, and the colours of an attribute. Inline, for tests that
// link hosts_terminal.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/terminal/cellmap.h"
#include "hosts/terminal/terminfo.h"
#include "tests/support/tmux.h"

namespace support {

// UTF-8 glyphs in a UTF-8 locale; otherwise the terminal's line drawing
// where its entry has the letter, else an ASCII look-alike.
inline std::string pane_glyph(const hosts::term::TermCaps& caps, bool utf8, std::uint8_t b) {
    if (utf8) return std::string(hosts::term::utf8_glyph(b));
    const char letter = hosts::term::acs_glyph(b);
    if (letter != 0 && caps.acs[static_cast<unsigned char>(letter)] != 0) return {letter};
    return {hosts::term::ascii_glyph(b)};
}

// The colour a blank cell shows: its background, or in reverse video its
// foreground (-2 for the terminal's default foreground).
inline int blank_colour(int fg, int bg, bool reverse) {
    if (!reverse) return bg;
    return fg < 0 ? -2 : fg;
}

// A blank shows only its colour, so that is all a blank must match.
inline bool looks_as(const PaneCell& cell, const hosts::term::Style& want) {
    if (cell.glyph == " ")
        return blank_colour(cell.fg, cell.bg, cell.reverse) ==
               blank_colour(want.fg, want.bg, want.reverse);
    return cell.fg == want.fg && cell.bg == want.bg && cell.bold == want.bold &&
           cell.blink == want.blink && cell.reverse == want.reverse;
}

}  // namespace support
