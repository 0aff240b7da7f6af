// Terminal input to keyboard BIOS keys and mouse clicks. A pure function of the bytes read
// and of the time that passes between them: no terminal, no clock, no sleep,
// so tests and the fuzzer drive it with byte strings and time steps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/clicks.h"
#include "pc/machine.h"

namespace hosts::term {

// How long a lone Esc is held back before it counts as the Esc key: ncurses
// waits a whole second, which makes Esc feel broken.
inline constexpr int kDefaultEscDelayMs = 25;

class KeyDecoder {
  public:
    // Bytes above 0x7F: UTF-8, or one byte a character (ISO 8859-1) in a
    // locale that is not UTF-8.
    enum class Charset { Utf8, Latin1 };

    explicit KeyDecoder(int esc_delay_ms = kDefaultEscDelayMs, Charset charset = Charset::Utf8);

    // A terminal's own sequence for a key (from terminfo); it wins over the
    // built-in forms. Only sequences that start with ESC are taken.
    void add_sequence(std::string_view seq, pc::BiosKey key);

    // Bytes that have just arrived; every key they complete goes to `out`.
    void feed(std::string_view bytes, std::vector<pc::BiosKey>& out);
    // `ms` milliseconds have passed since the last feed() or elapse(); a held
    // sequence that has waited the delay is resolved into `out`. A mouse
    // report cut off by the delay is no key: its rest is dropped if it comes
    // within the delay again, and bytes after a pause of the delay inside a
    // report are keys again.
    void elapse(int ms, std::vector<pc::BiosKey>& out);

    // Whether an incomplete sequence is held, and how many milliseconds are
    // left before it is resolved (0 when none is held).
    bool pending() const { return !held_.empty(); }
    int time_left() const;

    // Mouse reports become clicks, never keys: the SGR form (ESC [ < b ; x ; y
    // and M for a press, m for a release) always, and the X10 form (ESC [ M
    // and three bytes) once this is called, as ESC [ M is a function key of
    // some terminals that report no mouse.
    void accept_x10_mouse() { x10_mouse_ = true; }
    // The clicks decoded since the last call, in the terminal's cells counted
    // from 0; wheel reports are WheelUp and WheelDown, motion is dropped.
    std::vector<pc::Click> take_clicks() { return std::exchange(clicks_, {}); }

    // The terminal's answers to ESC [ 6 n, ESC [ row ; column R counted from
    // 1, since the last call. Such a report is never a key, whenever it
    // comes, save ESC [ 1 ; m R with m from 2 to 16: xterm's F3 with
    // modifiers, which the question never gets as its row is not 1.
    struct Position {
        int row, col;
        friend bool operator==(const Position&, const Position&) = default;
    };
    std::vector<Position> take_positions() { return std::exchange(positions_, {}); }

    // `count` answers to ESC [ 6 n are on their way: for the next
    // `patience_ms` milliseconds, or until they are in, the delay cuts no
    // sequence that can still become one (the pieces of an answer that a
    // slow link splits come together), and the rest of a malformed one that
    // comes at once is no key either. An Esc typed then is held until it
    // shows that it is no answer's, at most for the patience; what is held
    // past the delay that turns out to be no answer comes out as the delay
    // made it.
    void await_positions(int count, int patience_ms);
    bool awaiting_positions() const { return awaited_ > 0; }

  private:
    void step(std::uint8_t b, std::vector<pc::BiosKey>& out);
    void ground(std::uint8_t b, std::vector<pc::BiosKey>& out);
    void escape_byte(std::uint8_t b, std::vector<pc::BiosKey>& out);
    void utf8_byte(std::uint8_t b, std::vector<pc::BiosKey>& out);
    void complete_sequence(std::vector<pc::BiosKey>& out);
    void resolve_timeout(std::vector<pc::BiosKey>& out);
    bool mouse_report(const std::string& seq);
    bool position_report(const std::string& seq);
    bool report(const std::string& seq);
    void x10_byte(std::uint8_t b);
    bool report_tail(std::uint8_t b);
    void stop_awaiting(std::vector<pc::BiosKey>& out);
    void release_late(std::vector<pc::BiosKey>& out);

    int delay_ms_;
    Charset charset_;
    std::string held_;  // the bytes of the incomplete sequence
    int utf8_need_ = 0;
    int idle_ms_ = 0;
    std::vector<std::pair<std::string, pc::BiosKey>> extra_;
    std::vector<pc::Click> clicks_;
    std::vector<Position> positions_;
    bool x10_mouse_ = false;
    std::string x10_;  // the bytes after ESC [ M so far
    bool x10_open_ = false;
    // The final byte of a report cut off or broken ('M' for an SGR mouse
    // report, M or m; 'R' for a cursor position): its rest, coming at once,
    // is swallowed. 0 for none.
    char tail_ = 0;
    int awaited_ = 0;  // answers to ESC [ 6 n still to come
    int patience_ms_ = 0;
    // held_ has waited past the delay while an answer was awaited: its
    // first `late_` bytes were held then.
    std::size_t late_ = 0;
};

// The click of a complete SGR mouse report ("\x1b[<0;10;5M"), or nullopt
// for a malformed one or a report that is no click (motion, sideways wheel).
std::optional<pc::Click> decode_sgr_mouse(std::string_view seq);

// The key of a complete ESC sequence ("\x1b[A", "\x1bOP", "\x1b[1;5P"...)
// by the built-in forms, or {0, 0} for one that is no key.
pc::BiosKey decode_escape(std::string_view seq);

}  // namespace hosts::term
