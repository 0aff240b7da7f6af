// Inside VtTerminal: the emulators a stream of bytes is read into. Tests use
// tests/support/terminal.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "hosts/terminal/terminfo.h"
#include "tests/support/terminal.h"

namespace support {

class Emulator {
  public:
    virtual ~Emulator() = default;
    virtual void feed(std::string_view bytes) = 0;
    virtual Cell at(int row, int col) const = 0;
    virtual Cursor cursor() const = 0;
    virtual int scrolls() const = 0;
    virtual const std::string& unknown() const = 0;
    virtual std::string acs_shown(char letter) const = 0;
    virtual void resize(int rows, int cols) = 0;
    // What the terminal has sent back since the last call: its answers to
    // the program's questions (the cursor position). VtScreen answers none.
    virtual std::string take_answers() { return {}; }
};

// libvterm for every terminal it models; our own VtScreen for terminals
// that wrap as soon as the last column is written (am without xenl), since
// libvterm always waits for the next character and cannot show that scroll.
std::unique_ptr<Emulator> make_emulator(const hosts::term::TermCaps& caps, int rows, int cols,
                                        bool utf8);

}  // namespace support
