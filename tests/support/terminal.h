// A terminal in a test, one interface whatever runs it: start a program in
// a terminal of a given type, size, environment and folder, or feed bytes to
// a terminal with no program; send it bytes, keys and text; read the screen
// as text rows or as cells with their colours, the cursor, the modes and
// title the program set and the bytes it wrote; wait until text shows;
// resize; hang up; and see how the program ended.
//
// Backend::Tmux  a real terminal: a pane of a tmux server of the test's own.
//                A shell runs the program there and records its pid,
//                standard error, exit status and CPU time, and the
//                terminal's modes (stty -a) before and after it; it prints
//                BEFORE-RUN before the program and AFTER-RUN after it, and
//                then stays.
// Backend::Pty   in process: the program on a pseudo-terminal of the test's
//                own, its output read into an emulator. It shows what tmux
//                hides, such as an end of input with SIGHUP ignored or
//                blocked.
// VtTerminal     that same emulator; made from a terminfo entry, it is fed
//                bytes by the test and runs no program.
// The emulator is libvterm, or VtScreen (ours) for terminals that wrap as
// soon as the last column is written (am without xenl), which libvterm
// cannot show.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/terminal/cellmap.h"
#include "hosts/terminal/terminfo.h"

namespace support {

// One cell as the terminal shows it.
struct Cell {
    std::string glyph = " ";  // UTF-8; a line-drawing letter as the emulator shows it
    int fg = -1;              // palette index; -1: the terminal's default
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const Cell&) const = default;
};
using Grid = std::vector<std::vector<Cell>>;  // rows of cells

struct Cursor {
    int row = 0;
    int col = 0;
    bool visible = true;
    bool operator==(const Cursor&) const = default;
};

// The modes a program sets and must take back; all off in a fresh terminal.
struct Modes {
    bool alternate_screen = false;
    bool keypad_application = false;  // ESC =
    bool mouse_clicks = false;        // 1000: presses and releases reported
    bool mouse_any = false;           // any mouse reporting (1000, 1002 or 1003)
    bool mouse_sgr = false;           // 1006: reports in the SGR form
    bool operator==(const Modes&) const = default;
};

void PrintTo(const Cursor& c, std::ostream* os);
void PrintTo(const Modes& m, std::ostream* os);

enum class Backend { Tmux, Pty };
enum class Hangup { Sent, Ignored, Blocked };

struct Program {
    std::vector<std::string> argv;  // the program and its arguments
    std::string term = "xterm-256color";
    std::string locale = "C.UTF-8";  // LC_ALL
    int cols = 80;
    int rows = 25;
    std::vector<std::string> env{};  // "NAME=value" each, on top of the test's environment
    std::filesystem::path cwd{};     // empty: a fresh folder, Terminal::cwd()
    // How the program takes the end of its terminal: SIGHUP sent, or
    // ignored or blocked from the start (Pty; a tmux pane sends it).
    Hangup hangup = Hangup::Sent;
    // Else standard error is kept apart, in stderr_text().
    bool stderr_on_screen = false;
    // Pty: the emulator (libvterm) answers the program's questions, such as
    // the cursor position, at once; else it never answers. A tmux pane
    // always answers.
    bool answers = false;
};

struct Exit {
    int status = -1;  // as a shell gives it: 128 + N after signal N
    double cpu_seconds = 0;
};

class Terminal {
  public:
    virtual ~Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Bytes exactly as a terminal sends them.
    virtual void send(std::string_view bytes) = 0;
    // Text as typed.
    virtual void type(const std::string& text) { send(text); }
    // Keys by tmux's names ("Enter", "Tab", "BTab", "Up", "F10"; a single
    // character is itself), as the terminal sends them.
    virtual void keys(const std::vector<std::string>& names);

    // The screen: rows of cells, and their text, trailing blanks cut.
    virtual Grid cells() = 0;
    virtual std::vector<std::string> text();
    std::string screen();  // the rows joined by newlines, for searches and messages
    bool shows(const std::string& what);
    bool wait_shows(const std::string& what, double seconds = 10);
    virtual Cursor cursor() = 0;
    virtual Modes modes() = 0;
    virtual std::string title() = 0;

    // Every byte the program has written to the terminal.
    virtual std::string output() = 0;
    // Returns once the program has written nothing for `quiet` (10 s at most).
    void settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));

    virtual void resize(int cols, int rows) = 0;
    // The terminal goes away: the program's end of input, and SIGHUP.
    virtual void hang_up() = 0;
    // The device the program has as its terminal.
    virtual std::string tty() = 0;
    // The program's current directory.
    const std::filesystem::path& cwd() const { return cwd_; }

    // Waits for the program's pid to be known; -1 without a program.
    virtual pid_t pid() = 0;
    // The program's end within `seconds`; nullopt while it still runs.
    virtual std::optional<Exit> wait_exit(double seconds = 10) = 0;
    // Its exit status within `seconds`, else -1.
    int status(double seconds = 10);
    bool ended() { return wait_exit(0).has_value(); }
    virtual std::string stderr_text() = 0;
    // Once the program has ended: empty when the terminal's modes (stty)
    // are as they were before it; otherwise how they differ.
    virtual std::string modes_changed() = 0;
    // Empty when the terminal is as before the program: the same modes, the
    // primary screen, a visible cursor, the keypad in numeric mode, no mouse
    // reporting, and with tmux the shell's lines before and after it.
    std::string terminal_given_back();

  protected:
    Terminal() = default;
    virtual std::string shell_lines_back() { return {}; }
    std::filesystem::path cwd_;
};

// Starts `program` in a terminal of that backend.
std::unique_ptr<Terminal> start_program(Backend backend, Program program);

class Emulator;

// The in-process terminal: the Pty backend, or made from a terminfo entry
// and fed bytes by the test.
class VtTerminal final : public Terminal {
  public:
    VtTerminal(const hosts::term::TermCaps& caps, int rows, int cols, bool utf8);
    explicit VtTerminal(Program program);
    ~VtTerminal() override;

    // Bytes as if the program had written them.
    void feed(std::string_view bytes);
    // One cell and one row's glyphs, without a copy of the whole screen.
    Cell at(int row, int col) const;
    std::string row_text(int row) const;
    // Times the whole screen moved up a line.
    int scrolls() const;
    // Sequences and control bytes the emulator does not know.
    const std::string& unknown() const;
    // What the emulator has answered to the bytes fed since the last call.
    std::string take_answers();
    // What it shows for vt100 line-drawing letter `letter` sent in its
    // line-drawing mode.
    std::string acs_shown(char letter) const;

    void send(std::string_view bytes) override;  // nowhere without a program
    Grid cells() override;
    Cursor cursor() override;
    Modes modes() override;
    std::string title() override;
    std::string output() override;
    void resize(int cols, int rows) override;
    void hang_up() override;
    std::string tty() override;
    pid_t pid() override;
    std::optional<Exit> wait_exit(double seconds = 10) override;
    std::string stderr_text() override;
    std::string modes_changed() override;

  private:
    void read_output();  // whatever the program has written so far
    void track(std::string_view bytes);

    std::unique_ptr<Emulator> screen_;
    int rows_, cols_;
    std::string output_;
    Modes modes_;
    bool mouse_drags_ = false;  // 1002 and 1003, for Modes::mouse_any
    bool mouse_moves_ = false;
    std::string title_;
    std::string sequence_;  // an escape sequence begun, for the modes and title
    bool answers_ = false;
    struct Pty;
    std::unique_ptr<Pty> pty_;  // the program's, when there is one
};

// Rows shown beside the rows expected, the differing ones marked '*'.
std::string side_by_side(const std::vector<std::string>& got, const std::vector<std::string>& want);

// What a terminal must show for a display cell: the glyph the terminal host
// draws for byte `b` (UTF-8 glyphs in a UTF-8 locale; otherwise the
// terminal's line drawing where its entry has the letter for a line or
// block, the glyph itself where the locale's character set has it in
// `narrow`, the line drawing for the other symbols, else an ASCII
// look-alike), and whether a cell shows the colours of a style.
std::string host_glyph(const hosts::term::TermCaps& caps, bool utf8, std::uint8_t b,
                       const hosts::term::NarrowGlyphs& narrow = {});
// The colour a blank cell shows: its background, or in reverse video its
// foreground (-2 for the terminal's default foreground).
int blank_colour(int fg, int bg, bool reverse);
// A blank shows only its colour, so that is all a blank must match.
bool looks_as(const Cell& cell, const hosts::term::Style& want);

// tmux's capture of a pane ends each row at the last cell written to it:
// the blanks an erase left after that come back as Cell{} whatever their
// colour. Whether cell `col` of `row` is one of those (or a default blank).
bool past_written(const std::vector<Cell>& row, std::size_t col);

// The cells of `grid` that do not show display `d` as the terminal host
// draws it (host_glyph, and the colours of each attribute), one a line and
// at most ten; empty when all do. A grid of 24 rows leaves out the spare
// row, and the rows below it show a row higher. `tmux`: a blank
// past_written() is taken as right.
std::string display_differences(const Grid& grid, const pc::DisplayBuffer& d,
                                const hosts::term::TermCaps& caps, bool utf8, bool tmux,
                                const hosts::term::NarrowGlyphs& narrow = {});

}  // namespace support
