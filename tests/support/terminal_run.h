// A program in a real terminal: a tmux pane whose shell records the
// terminal's modes before and after the program, the program's pid, its
// standard error and exit status, and, when asked, every byte the pane
// receives. The shell prints BEFORE-RUN before the program and AFTER-RUN
// after it, and then stays.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/tmux.h"

namespace support {

struct RunOptions {
    int cols = 80;
    int rows = 25;
    bool record = false;          // everything the pane receives goes to output()
    std::filesystem::path cwd{};  // the program's current directory; empty: cwd() of its own
};

class TerminalRun {
  public:
    // `env`: "NAME=value" each, on top of the test's environment.
    TerminalRun(const std::string& program, std::vector<std::string> env, RunOptions options = {});
    // Before start().
    void add_env(const std::string& assignment) { env_.push_back(assignment); }
    const std::filesystem::path& cwd() const { return cwd_; }
    // The folder of the shell's records, apart from cwd().
    const std::filesystem::path& scratch() const { return scratch_.path(); }
    Tmux& pane() { return *pane_; }
    const Tmux& pane() const { return *pane_; }

    // Starts the pane; the program runs once recording has begun.
    Tmux& start();
    bool wait_shows(const std::string& what, double seconds = 10) const {
        return pane_->wait_shows(what, seconds);
    }
    // Waits for the program's pid to be known.
    pid_t pid() const;
    bool ended() const;
    // The program's exit status once it has ended (within `seconds`), else -1.
    int status(double seconds = 10) const;
    std::string stderr_text() const { return read_file(scratch() / "stderr"); }
    std::string output() const { return read_file(scratch() / "output"); }
    // Empty when the modes that `stty -a` shows are as the shell had them
    // before the program; otherwise both.
    std::string modes_changed() const;
    // Empty when the terminal is as the shell had it: the same modes, the
    // primary screen with the shell's earlier output, a visible cursor, the
    // keypad in numeric mode, no mouse reporting, the shell going on after
    // the program.
    std::string terminal_given_back() const;

  private:
    TempDir scratch_;
    std::filesystem::path cwd_;
    std::string program_;
    std::vector<std::string> env_;
    RunOptions options_;
    std::unique_ptr<Tmux> pane_;
};

}  // namespace support
