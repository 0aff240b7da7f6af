// The terminals the renderer tests draw on: what a screen shows after a
// stream of bytes, cell by cell, and where its cursor is.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "hosts/terminal/terminfo.h"

struct VtCell {
    std::string glyph = " ";  // UTF-8; a line-drawing letter as the emulator shows it
    int fg = -1;              // -1: the terminal's default
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

class Emulator {
  public:
    virtual ~Emulator() = default;
    virtual void feed(std::string_view bytes) = 0;
    virtual VtCell at(int row, int col) const = 0;
    virtual int row() const = 0;
    virtual int col() const = 0;
    virtual bool cursor_visible() const = 0;
    // Times the whole screen moved up a line.
    virtual int scrolls() const = 0;
    // Sequences and control bytes the emulator does not know.
    virtual const std::string& unknown() const = 0;
    // What the terminal shows for vt100 line-drawing letter `letter` sent in
    // its line-drawing mode.
    virtual std::string acs_shown(char letter) const = 0;
    // Row r's glyphs as text.
    std::string text(int r, int cols) const {
        std::string out;
        for (int c = 0; c < cols; ++c) out += at(r, c).glyph;
        return out;
    }
};

// libvterm for every terminal it models; our own VtScreen for terminals
// that wrap as soon as the last column is written (am without xenl), since
// libvterm always waits for the next character and cannot show that scroll.
std::unique_ptr<Emulator> make_emulator(const hosts::term::TermCaps& caps, int rows, int cols,
                                        bool utf8);
