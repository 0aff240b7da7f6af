// The virtual PC on a real terminal: the display buffer drawn on the
// alternate screen, terminal input decoded into BIOS keys and mouse clicks,
// the bell as BEL.
// Waiting for a key costs nothing: the host blocks in poll() on the terminal
// and the signal pipe, with a timeout only while an Esc sequence is open.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "hosts/terminal/keydecoder.h"
#include "hosts/terminal/renderer.h"
#include "hosts/terminal/signals.h"
#include "hosts/terminal/terminfo.h"
#include "pc/machine.h"

namespace hosts::term {

// Which repeats the terminal draws right, asked once at start-up: on the
// rows the first frame draws over, an ASCII glyph and then a line glyph (in
// UTF-8, else of the line-drawing set), each with the terminal's repeat
// (rep) and a question for the cursor position (u7) after it. Where the
// answer puts the cursor tells whether the repeat was drawn. Rows 3 and 4
// (counted from 1), as an answer on row 1 could be a key (F3 with
// modifiers).
class RepeatProbe {
  public:
    // Nothing to ask without rep or u7; nothing of the line glyph without
    // UTF-8 and without a line-drawing set.
    RepeatProbe(const TermCaps& caps, bool utf8);
    // The bytes to write once; empty when there is nothing to ask.
    const std::string& question() const { return question_; }
    // Some answer is still to come.
    bool waiting() const { return ascii_waiting_ || others_waiting_; }
    // A cursor position report: when it answers the question, what it shows
    // goes into `repeats` and the result is true. An ASCII repeat the
    // terminal dropped turns those off (GNU screen has none); a line glyph's
    // drawn right turns the others on. Each part takes its first answer.
    bool take(KeyDecoder::Position answer, Repeats& repeats);

  private:
    std::string question_;
    bool ascii_waiting_ = false;
    bool others_waiting_ = false;
};

// How long the first frame waits for the probe's answer: a local terminal
// answers in well under a millisecond, and a slow link must not wait.
inline constexpr int kProbeWaitMs = 5;

class TerminalHost : public pc::Host {
  public:
    // Takes over the terminal on standard input and output: raw mode, the
    // alternate screen, the numeric keypad, Alt as an ESC prefix (xterm).
    // nullptr and a one-line reason when there is no usable terminal: not a
    // tty, TERM unset or unknown to terminfo, no cursor addressing.
    // NO_COLOR and ESCDELAY are read here.
    // install_signal_handlers() must have run.
    static std::unique_ptr<TerminalHost> open(std::string& error);
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    // Presents the frame unless more input is already waiting, then blocks
    // until a key, a resize or a stop and continue. It reads no further
    // than that one key, so what is typed behind the last key the program
    // takes is the shell's. When the terminal has gone (end of input,
    // hang-up) it throws NoInput, which ends the run.
    void wait_for_input() override;
    void bell(std::uint16_t divisor) override;
    void present() override;

    // Gives the terminal back as it was; the destructor does it too.
    void close();

  private:
    TerminalHost(TermCaps&& caps, bool utf8, int esc_delay_ms);
    bool start();
    void update_size();
    void deliver(const std::vector<pc::BiosKey>& keys);
    bool deliver_clicks();
    bool take_answers();
    int first_frame_wait_ms() const;
    void write_out(const std::string& bytes);

    TermCaps caps_;
    bool utf8_;
    Renderer renderer_;
    KeyDecoder decoder_;
    int in_fd_;
    int out_fd_;
    bool mouse_ = false;
    std::chrono::steady_clock::time_point last_input_;
    RepeatProbe probe_;
    std::chrono::steady_clock::time_point probe_until_;
    bool presented_ = false;  // a frame has gone out
};

// The Esc delay in milliseconds: ESCDELAY when it holds a number, as with
// ncurses, else kDefaultEscDelayMs.
int esc_delay_from(const char* escdelay);

// NO_COLOR set and not empty asks for no colours (no-color.org): the look
// of a terminal that has none.
bool no_color_from(const char* no_color);

// Whether mouse reports are asked for: where terminfo knows the terminal's
// xterm-style reports (kmous), unless CFGTOVA_MOUSE (`setting`) is "0".
bool mouse_wanted(const TermCaps& caps, const char* setting);
// The bytes that turn mouse reporting on and off again.
std::string mouse_on_sequence(bool mouse);
std::string mouse_off_sequence(bool mouse);

}  // namespace hosts::term
