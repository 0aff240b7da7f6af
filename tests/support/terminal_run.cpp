/*
 * Runs a program under a shell in a tmux pane and judges it by the files the shell leaves in the
 * scratch folder. start() builds the shell's command, opens the pane and then writes "go", for
 * which the shell waits. The other methods poll the files in the order they appear: pid, status,
 * stty.after. start() has to come before terminal_given_back(), which also questions the pane.
 */
#include "tests/support/terminal_run.h"

#include <cstdlib>

#include "tests/support/process.h"

namespace support {

TerminalRun::TerminalRun(const std::string& program, std::vector<std::string> env,
                         RunOptions options)
    : cwd_(options.cwd.empty() ? scratch_.path() / "cwd" : options.cwd),
      program_(program),
      env_(std::move(env)),
      options_(std::move(options)) {
    std::filesystem::create_directories(cwd_);
}

Tmux& TerminalRun::start() {
    const auto at = [&](const char* name) { return sh_quoted((scratch() / name).string()); };
    std::string assignments;
    for (const std::string& e : env_) assignments += " " + sh_quoted(e);
    // exec keeps the process id, so the $$ written by this inner shell is the program's own pid.
    const std::string inner = "echo $$ > " + at("pid") + "; exec " + sh_quoted(program_);
    // No core files from the signals tests; the program waits for "go" so
    // that recording has begun before its first byte.
    const std::string command =
        "ulimit -c 0; stty -a > " + at("stty.before") + "; echo BEFORE-RUN; while [ ! -e " +
        at("go") + " ]; do sleep 0.02; done; env" + assignments + " sh -c " + sh_quoted(inner) +
        " 2> " + at("stderr") + "; echo $? > " + at("status") + "; stty -a > " + at("stty.after") +
        "; echo AFTER-RUN; exec sleep 600";
    pane_ = std::make_unique<Tmux>(options_.cols, options_.rows, command, cwd_);
    if (options_.record) pane_->record_to(scratch() / "output");
    // Has to stay after record_to(), since this file lets the program start.
    write_file(scratch() / "go", "");
    return *pane_;
}

pid_t TerminalRun::pid() const {
    std::string text;
    // If no pid turns up in time, text stays empty and atoi gives 0.
    eventually([&] { return !(text = read_file(scratch() / "pid")).empty(); });
    return static_cast<pid_t>(std::atoi(text.c_str()));
}

bool TerminalRun::ended() const {
    return !read_file(scratch() / "status").empty();
}

int TerminalRun::status(double seconds) const {
    if (!eventually([&] { return ended(); }, seconds)) return -1;
    return std::atoi(read_file(scratch() / "status").c_str());
}

std::string TerminalRun::modes_changed() const {
    if (!eventually([&] { return !read_file(scratch() / "stty.after").empty(); }))
        return "the shell never went on after the program";
    const std::string before = read_file(scratch() / "stty.before");
    const std::string after = read_file(scratch() / "stty.after");
    if (before == after) return {};
    return "stty -a differs:\n" + before + "\nafter:\n" + after + "\n";
}

std::string TerminalRun::terminal_given_back() const {
    // Waits until the shell has gone on after the program, so the flags below are read after its
    // end. Each failed check adds its own phrase, so one call names them all.
    std::string why = modes_changed();
    if (pane_->format("#{alternate_on}") != "0") why += "still on the alternate screen; ";
    if (pane_->format("#{cursor_flag}") != "1") why += "the cursor is hidden; ";
    if (pane_->format("#{keypad_flag}") != "0") why += "the keypad is in application mode; ";
    if (pane_->format("#{mouse_any_flag}#{mouse_sgr_flag}") != "00")
        why += "mouse reporting is still on; ";
    if (!wait_shows("BEFORE-RUN")) why += "the shell's screen from before is not back; ";
    if (!wait_shows("AFTER-RUN")) why += "the shell's output after the program is not shown; ";
    return why;
}

}  // namespace support
