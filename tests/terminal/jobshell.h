// An interactive bash with job control in a tmux pane, where the program
// runs as its own job, as a user starts it: Ctrl-Z, fg, bg and kill %1 do
// what they do for a user.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

class JobShell {
  public:
    JobShell()
        : pane_(support::start_program(support::Backend::Tmux,
                                       {.argv = {"bash", "--norc", "--noprofile", "-i"},
                                        .term = "tmux-256color",
                                        .stderr_on_screen = true})) {
        line("set -m; ulimit -c 0; PS1='$ '; stty -g > modes.shell");
    }
    support::Terminal& pane() { return *pane_; }
    const std::filesystem::path& dir() const { return pane_->cwd(); }
    void line(const std::string& command) {
        pane_->type(command);
        pane_->keys({"Enter"});
    }
    // The program's command line as a user types it.
    static std::string program() {
        return std::string("TERM=xterm-256color LC_ALL=C.UTF-8 ") + CFGTOVA_BINARY;
    }
    // Starts the program and waits for its form.
    bool start_program() {
        line(program());
        return pane_->wait_shows("(unnamed)");
    }
    // The process of job %1, 0 when there is none.
    pid_t job_pid() {
        const std::filesystem::path file = dir() / "job.pid";
        std::filesystem::remove(file);
        line("jobs -p %1 > job.pid");
        support::eventually([&] { return !support::read_file(file).empty(); }, 5);
        return static_cast<pid_t>(std::atoi(support::read_file(file).c_str()));
    }
    // Once the program has ended: the status the shell saw.
    bool shows_status(int status) {
        line("echo STATUS=$?");
        return pane_->wait_shows("STATUS=" + std::to_string(status));
    }
    // Empty when the terminal's modes are the shell's own.
    std::string modes_changed() {
        const std::filesystem::path now = dir() / "modes.now";
        std::filesystem::remove(now);
        line("stty -g > modes.now");
        support::eventually([&] { return !support::read_file(now).empty(); });
        const std::string shell = support::read_file(dir() / "modes.shell");
        const std::string got = support::read_file(now);
        return got == shell ? "" : "stty -g: " + got + " not " + shell;
    }

  private:
    std::unique_ptr<support::Terminal> pane_;
};
