// Terminal modes and the signals that must give the terminal back. The
// handlers go in first thing in main, before anything can fail or stop the
// program; once the terminal is set up they know how to restore it, with
// async-signal-safe calls only.
#pragma once

#include <string_view>

namespace hosts::term {

// SIGTERM, SIGHUP, SIGQUIT and SIGINT (from kill or the terminal's own
// INTR and QUIT keys), the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT): restore the terminal, remove the temporary files of the current
// directory and of a drive being written, then die of that signal so the
// exit status says which, every other signal held meanwhile (a burst of
// copies waits for the terminal to be back); in the background they leave
// the terminal as the shell has it. SIGTSTP (the SUSP key) gives the terminal back and stops;
// going on, the handler touches nothing, so a signal that came meanwhile
// (bash's kill of a stopped job sends SIGTERM, then SIGCONT) acts at once,
// and the program takes the terminal back itself (take_terminal). SIGCONT
// and SIGWINCH are reported through the pipe below. A signal ignored at
// start (nohup) stays ignored.
void install_signal_handlers();

// Readable after SIGWINCH or SIGCONT; take_signal_events() drains it.
int signal_pipe();
struct SignalEvents {
    bool resized = false;
    bool continued = false;
};
SignalEvents take_signal_events();

// Keeps what taking the terminal on `in_fd` and `out_fd` takes and gives it
// back takes: `enter` is written each time it is taken, `leave` when it is
// given back. Taking it saves its modes and puts it in raw mode: no echo,
// no line editing, no flow control (Ctrl-S and Ctrl-Q arrive as keys), no
// output processing. The user's INTR, QUIT and SUSP characters keep raising
// their signals, as in every terminal program: the driver takes them, so
// they never reach the key decoder. The terminal is taken now when the
// program is in its foreground, else by take_terminal() once it is. False
// when `in_fd` is no terminal or its modes cannot be set.
bool enter_terminal(int in_fd, int out_fd, std::string_view enter, std::string_view leave);

// Whether the terminal is in our modes, and so ours to read and draw on.
// After a stop, or from a start in the background, it is taken again only
// once the program is in the terminal's foreground: its modes are read
// anew (the shell's, with whatever stty changed meanwhile), raw mode is
// derived from them and they are what restore_terminal() puts back.
// Retaken says that what the screen shows is unknown. In the background
// nothing touches the terminal: NotOurs.
enum class TerminalState { Ours, Retaken, NotOurs };
TerminalState take_terminal();
// Whether our modes are on the terminal now; a write checks this before
// each piece, so a frame cut by a stop goes no further.
bool terminal_taken();
// In the background, wanting the terminal: stops the program's process
// group with SIGTTIN, as the kernel stops a background job that reads its
// terminal, so the shell shows it as stopped and fg brings it back. Where
// no stop comes (an orphaned group, SIGTTIN ignored) it waits a second or
// until a signal comes in.
void wait_for_foreground();

// Writes `leave` and puts the saved modes back; does nothing the second
// time, and touches nothing in the background, where the terminal is the
// shell's. Safe in a signal handler.
void restore_terminal();

}  // namespace hosts::term
