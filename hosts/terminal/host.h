// The virtual PC on a real terminal: the display buffer drawn on the
// alternate screen, terminal input decoded into BIOS keys and mouse clicks,
// the bell as BEL.
// Waiting for a key costs nothing: the host blocks in poll() on the terminal
// and the signal pipe, with a timeout only while an Esc sequence is open
// (or the first frame waits for the terminal's answer).
// In the background it is stopped until the shell gives the terminal back
// (a look a second where no stop can come, in an orphaned process group).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/terminal/keydecoder.h"
#include "hosts/terminal/renderer.h"
#include "hosts/terminal/signals.h"
#include "hosts/terminal/terminfo.h"
#include "pc/machine.h"

namespace hosts::term {

// Which mouse reports the terminal is asked for and the host takes.
enum class MouseReports { None, Sgr, SgrAndX10 };

// Which repeats the terminal draws right, asked once at start-up: on the
// rows the first frame draws over, an ASCII glyph and then a line glyph (in
// UTF-8, else of the line-drawing set), each with the terminal's repeat
// (rep) and a question for the cursor position (u7) after it. Where the
// answer puts the cursor tells whether the repeat was drawn. Rows 3 and 4
// (counted from 1), as an answer on row 1 could be a key (F3 with
// modifiers). Until the answers are in, no glyph is repeated.
class RepeatProbe {
  public:
    // Nothing to ask without rep or u7; nothing of the line glyph without
    // UTF-8 and without a line-drawing set.
    RepeatProbe(const TermCaps& caps, bool utf8);
    // The bytes to write once; empty when there is nothing to ask.
    const std::string& question() const { return question_; }
    // Some answer is still to come; how many.
    bool waiting() const { return ascii_waiting_ || others_waiting_; }
    int answers() const { return int{ascii_waiting_} + int{others_waiting_}; }
    // A cursor position report: when it answers the question, what it shows
    // goes into `repeats` and the result is true. Each kind is repeated
    // only where its glyph was drawn right; an ASCII repeat dropped
    // altogether also says that the terminal is not the one TERM names
    // (GNU screen, which has no repeat): dropped(). Each part takes its
    // first answer.
    bool take(KeyDecoder::Position answer, Repeats& repeats);
    bool dropped() const { return dropped_; }
    // No answer came in time: the ASCII repeat as on any terminal that has
    // it, the others not.
    void silence(Repeats& repeats);

  private:
    std::string question_;
    bool ascii_waiting_ = false;
    bool others_waiting_ = false;
    bool dropped_ = false;
};

// How long the first frame waits for the probe's answers, counted from the
// question, which goes out as soon as the terminal is in raw mode: a local
// terminal answers in well under a millisecond, while the rest of start-up
// goes on, and a slow link must not wait.
inline constexpr std::chrono::microseconds kProbeBudget{1000};
// How long the answers are awaited at all: the pieces of one that a slow
// link splits come together (KeyDecoder::await_positions), and a terminal
// silent that long gets the ASCII repeat.
inline constexpr int kAnswerPatienceMs = 500;

class TerminalHost : public pc::Host {
  public:
    // Takes over the terminal on standard input and output: raw mode, the
    // alternate screen, the numeric keypad, Alt as an ESC prefix (xterm).
    // nullptr and a one-line reason when there is no usable terminal: not a
    // tty, TERM unset or unknown to terminfo, no cursor addressing.
    // NO_COLOR and ESCDELAY are read here. `spare_row` is a row the program
    // keeps blank on every screen, left out on a terminal one row short.
    // install_signal_handlers() must have run.
    static std::unique_ptr<TerminalHost> open(std::string& error, int spare_row = pc::kLastRow);
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    // Presents the frame unless more input is already waiting, then blocks
    // until a key, a resize or a stop and continue. Ctrl-L draws the whole
    // frame anew and is no key. It reads no further
    // than that one key, so what is typed behind the last key the program
    // takes is the shell's. When the terminal has gone (end of input,
    // hang-up) it throws NoInput, which ends the run.
    void wait_for_input() override;
    void bell(std::uint16_t divisor) override;
    void present() override;

    // Gives the terminal back as it was; the destructor does it too.
    void close();

  private:
    TerminalHost(TermCaps&& caps, bool utf8, MouseReports mouse, int esc_delay_ms,
                 RepeatProbe&& probe);
    // One wait for a key as far as it has gone, and what woke it.
    struct Waiting {
        bool presented = false;  // the frame has gone out in this wait
        bool repaint = false;    // the program is to draw anew
        std::vector<pc::BiosKey> keys;
    };
    struct Woken {
        bool for_nothing, by_input, by_signal;
    };
    // The steps of wait_for_input(), in their order.
    bool terminal_ours(Waiting& w);
    Woken sleep(const Waiting& w);
    void pass_time(Waiting& w);
    bool take_signals(Waiting& w);
    void read_bytes(Waiting& w);
    void take_repaint_key(Waiting& w);
    bool hand_over(Waiting& w);

    void update_size();
    bool take_answers();
    void ask_repeats();
    void probe_asked(std::chrono::steady_clock::time_point at);
    std::chrono::microseconds first_frame_wait() const;
    void write_out(const std::string& bytes);
    // take_terminal(), and after a stop the terminal's size anew and all
    // of the screen drawn again.
    TerminalState take_back();
    void draft_first_frame();
    void drop_draft();

    TermCaps caps_;
    Renderer renderer_;
    KeyDecoder decoder_;
    int in_fd_;
    int out_fd_;
    MouseReports mouse_;
    std::chrono::steady_clock::time_point decoder_told_;  // the time the decoder knows of
    RepeatProbe probe_;
    std::chrono::steady_clock::time_point probe_asked_at_;
    bool probe_asked_ = false;
    bool presented_ = false;  // a frame has gone out
    // The first frame, drawn while the probe's answers travel as a terminal
    // that repeats every glyph right (most do) would have it; it goes out if
    // they say so, else the frame is drawn anew, which takes about as long
    // as the draft took.
    std::string draft_;
    std::chrono::steady_clock::duration draw_time_{};
};

// The Esc delay in milliseconds: ESCDELAY when it holds a number, as with
// ncurses, else kDefaultEscDelayMs.
int esc_delay_from(const char* escdelay);

// Whether the user's locale (LC_ALL, LC_CTYPE or LANG, the first set) has
// UTF-8 characters; else the terminal's bytes are taken one a character, as
// ISO 8859-1. A name that gives the code set decides without the locale
// being loaded (a UTF-8 one is shown as such even where it is not
// installed); for a name without one (en_US, de_DE@euro) LC_CTYPE is set
// from the environment and asked.
bool locale_is_utf8();
// What the name of a locale says: UTF-8 or not, nullopt where only the
// locale itself knows.
std::optional<bool> utf8_by_name(std::string_view locale);

// NO_COLOR set and not empty asks for no colours (no-color.org): the look
// of a terminal that has none.
bool no_color_from(const char* no_color);

// Which mouse reports are asked for and taken: where terminfo knows the
// terminal's xterm-style reports (kmous), unless CFGTOVA_MOUSE (`setting`)
// turns them off (0, off, no, false in any case; every other value, as
// 1, on, yes and true, leaves the choice to the terminal). The SGR form is
// always asked for; the X10 form (ESC [ M and three bytes), which a
// terminal without the SGR form sends instead, is taken only where no key
// of the terminal starts as it does (F1 of the SCO console types), and
// where the terminal reports in that form alone, none are asked for.
MouseReports mouse_reports(const TermCaps& caps, const char* setting);
// The bytes that turn mouse reporting on and off again.
std::string mouse_on_sequence(MouseReports mouse);
std::string mouse_off_sequence(MouseReports mouse);

}  // namespace hosts::term
