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
// exit status says which. SIGTSTP (the SUSP key) gives the terminal back
// while stopped; SIGCONT and SIGWINCH are reported through the pipe below.
// A signal ignored at start (nohup) stays ignored.
void install_signal_handlers();

// Readable after SIGWINCH or SIGCONT; take_signal_events() drains it.
int signal_pipe();
struct SignalEvents {
    bool resized = false;
    bool continued = false;
};
SignalEvents take_signal_events();

// Saves the terminal's modes on `fd` and puts it in raw mode: no echo, no
// line editing, no flow control (Ctrl-S and Ctrl-Q arrive as keys), no
// output processing. The user's INTR, QUIT and SUSP characters keep
// raising their signals, as in every terminal program: the driver takes
// them, so they never reach the key decoder.
// `enter` is written now and again after a stop; `leave` at restore.
bool enter_terminal(int in_fd, int out_fd, std::string_view enter, std::string_view leave);
// Writes `leave` and puts the saved modes back; does nothing the second
// time. Safe in a signal handler.
void restore_terminal();

}  // namespace hosts::term
