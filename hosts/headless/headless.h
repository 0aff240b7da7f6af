// The virtual PC without a terminal: keys come from a script, the display
// stays in memory. Tests drive the whole program through this.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "pc/clicks.h"
#include "pc/machine.h"

namespace hosts {

class HeadlessHost : public pc::Host {
  public:
    // Attaches itself to the installed machine (pc::Host detaches it when
    // it goes); a fresh machine's queues are already empty.
    HeadlessHost();

    void feed(pc::BiosKey key) { script_.push_back(key); }
    void feed(std::initializer_list<pc::BiosKey> keys);
    // Each byte typed as its US-keyboard key ("\r" is Enter, "\x1b" Esc).
    void type(std::string_view text);
    // A click of the mouse, in its turn among the keys.
    void click(const pc::Click& click) { script_.push_back(click); }

    // Moves the next scripted key into the BIOS queue, or the next click into
    // the mouse's; with the script exhausted it throws NoInput, which ends a
    // headless run.
    void wait_for_input() override;
    void bell(std::uint16_t divisor) override;

    int bells() const { return bells_; }
    std::uint16_t last_bell_divisor() const { return last_divisor_; }
    std::size_t script_left() const { return script_.size(); }
    int waits() const { return waits_; }

  private:
    std::deque<std::variant<pc::BiosKey, pc::Click>> script_;
    int bells_ = 0;
    int waits_ = 0;
    std::uint16_t last_divisor_ = 0;
};

// The display as 25 lines of text (code page 437 as UTF-8), each followed by
// " | " and its 80 attributes as two hex digits a cell.
std::string dump_screen(const pc::DisplayBuffer& buf);
// Only the text, 25 lines.
std::string dump_text(const pc::DisplayBuffer& buf);
// One row's text (UTF-8), columns [from, to].
std::string row_text(const pc::DisplayBuffer& buf, int row, int from = 0,
                     int to = pc::kColumns - 1);

// Cell access for tests.
inline std::uint8_t char_at(const pc::DisplayBuffer& buf, int col, int row) {
    return buf[static_cast<std::size_t>((row * pc::kColumns + col) * 2)];
}
inline std::uint8_t attr_at(const pc::DisplayBuffer& buf, int col, int row) {
    return buf[static_cast<std::size_t>((row * pc::kColumns + col) * 2 + 1)];
}

}  // namespace hosts
