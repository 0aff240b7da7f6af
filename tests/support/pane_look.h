// What a pane must show for a display cell: the glyph the terminal host
// draws for a byte, and the colours of an attribute. Inline, for tests that
// link virtualpc_terminal.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/tmux.h"
#include "virtualpc/terminal/cellmap.h"
#include "virtualpc/terminal/terminfo.h"

namespace support {

// UTF-8 glyphs in a UTF-8 locale; otherwise the terminal's line drawing
// where its entry has the letter, else an ASCII look-alike.
inline std::string pane_glyph(const vpc::term::TermCaps& caps, bool utf8, std::uint8_t b) {
    if (utf8) return std::string(vpc::term::utf8_glyph(b));
    const char letter = vpc::term::acs_glyph(b);
    if (letter != 0 && caps.acs[static_cast<unsigned char>(letter)] != 0) return {letter};
    return {vpc::term::ascii_glyph(b)};
}

inline bool looks_as(const PaneCell& cell, const vpc::term::Style& want) {
    return cell.fg == want.fg && cell.bg == want.bg && cell.bold == want.bold &&
           cell.blink == want.blink && cell.reverse == want.reverse;
}

}  // namespace support
