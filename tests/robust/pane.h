// The real program in a real terminal: a tmux server of the test's own
// with one 80 x 25 pane, whose shell records the terminal's modes before
// and after the program, the program's pid and exit status, and, when
// asked, every byte the pane receives.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace robust {

namespace fs = std::filesystem;

// Runs a program (no shell); its standard output, nullopt when it fails.
std::optional<std::string> run(const std::vector<std::string>& args);
std::string sh_quoted(const std::string& s);
// Polls `ok` every 20 ms for up to `seconds`; true once it holds.
bool eventually(const std::function<bool()>& ok, double seconds = 10);
std::string read_file(const fs::path& p);
void write_file(const fs::path& p, std::string_view bytes);

// A fresh folder, removed with everything in it at the end.
class Scratch {
  public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& path() const { return dir_; }

  private:
    fs::path dir_;
};

// One cell as tmux shows it: the glyph and its colours, -1 for default.
struct PaneCell {
    std::string glyph = " ";
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

class Pane {
  public:
    Pane(const fs::path& dir, const std::string& command);
    ~Pane();  // kills the server
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    std::optional<std::string> tmux(std::vector<std::string> args) const;
    // Bytes exactly as a terminal sends them.
    void send(std::string_view bytes) const;
    // 25 rows, trailing blanks cut.
    std::vector<std::string> text() const;
    std::vector<std::vector<PaneCell>> cells() const;
    std::string format(const std::string& fmt) const;
    bool shows(const std::string& what) const;
    void kill_pane() const;

  private:
    std::string socket_;
};

// The program in a pane, in its own current directory `cwd()`, with the
// environment `env` ("NAME=value" each). With `record`, everything the
// pane receives goes to output().
class TerminalRun {
  public:
    TerminalRun(const std::string& program, std::vector<std::string> env, bool record = false);
    // Before start().
    void add_env(const std::string& assignment) { env_.push_back(assignment); }
    const fs::path& cwd() const { return cwd_; }
    const fs::path& scratch() const { return scratch_.path(); }
    Pane& pane() { return *pane_; }

    // Starts the pane; the program runs once recording has begun.
    void start();
    // Waits for the pane to show `what`.
    bool wait_shows(const std::string& what, double seconds = 10) const;
    pid_t pid() const;
    // The program's exit status once it has ended (10 s at most), else -1.
    int status(double seconds = 10) const;
    bool ended() const;
    std::string output() const { return read_file(scratch() / "output"); }
    // Empty when the terminal is as the shell had it: the modes that
    // `stty -a` shows, the primary screen, a visible cursor, the shell
    // going on after the program.
    std::string terminal_given_back() const;

  private:
    Scratch scratch_;
    fs::path cwd_;
    std::string program_;
    std::vector<std::string> env_;
    bool record_;
    std::unique_ptr<Pane> pane_;
};

}  // namespace robust
