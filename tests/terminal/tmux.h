// A tmux server of a test's own (its own socket, no configuration file),
// running one command in a fixed-size window; killed when the test ends.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One cell of the pane as tmux shows it: the glyph and its colours, -1 for
// the terminal's default colour.
struct PaneCell {
    std::string glyph = " ";
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

class Tmux {
  public:
    Tmux(int cols, int rows, const std::string& command);
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Bytes exactly as a terminal sends them.
    void send_bytes(std::string_view bytes) const;
    void resize(int cols, int rows) const;
    void kill_pane() const;
    // The pane's text, one string a row, trailing blanks cut.
    std::vector<std::string> text() const;
    // The pane's cells with their colours, `rows` x `cols`.
    std::vector<std::vector<PaneCell>> cells() const;
    // A tmux format for the pane ("#{alternate_on}").
    std::string format(const std::string& fmt) const;

  private:
    std::string tmux(const std::string& args) const;
    std::string socket_;
    int cols_, rows_;
};

// Runs a shell command and returns its standard output.
std::string shell(const std::string& cmd);
// The command quoted for sh.
std::string quoted(const std::string& s);

// Polls `ok` every 20 ms for up to `seconds`; true once it holds.
bool eventually(const std::function<bool()>& ok, double seconds = 10);
