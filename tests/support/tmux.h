// A tmux server of a test's own (its own socket, no configuration file)
// with one window of a fixed size running one command; killed when the
// test is done with it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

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
    // `command` runs under sh in a `cols` x `rows` window, in `cwd` if given.
    Tmux(int cols, int rows, const std::string& command, const std::filesystem::path& cwd = {});
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Any tmux command on this server ("-t" and target() for the pane);
    // its output, nullopt when it fails.
    std::optional<std::string> tmux(std::vector<std::string> args) const;
    static const char* target() { return "t"; }

    // Bytes exactly as a terminal sends them.
    void send_bytes(std::string_view bytes) const;
    // Keys by tmux's names ("Enter", "F10", "Up"), as the pane's terminal
    // type sends them.
    void send_keys(std::vector<std::string> names) const;
    // Text as typed, no key names.
    void type(const std::string& text) const;
    void resize(int cols, int rows);
    void kill_pane() const;
    void set_title(const std::string& title) const;
    // Everything the pane receives from now on is appended to `file`.
    void record_to(const std::filesystem::path& file) const;

    // The pane's text, one string a row, trailing blanks cut.
    std::vector<std::string> text() const;
    // The same rows joined by newlines, for searches and messages.
    std::string screen() const;
    bool shows(const std::string& what) const;
    bool wait_shows(const std::string& what, double seconds = 10) const;
    // The pane's cells with their colours, rows x cols.
    std::vector<std::vector<PaneCell>> cells() const;
    // A tmux format for the pane ("#{alternate_on}").
    std::string format(const std::string& fmt) const;
    // The cursor as (column, row).
    std::pair<int, int> cursor() const;

  private:
    std::string socket_;
    int cols_, rows_;
};

// Rows of a pane beside the rows expected, the differing ones marked '*'.
std::string side_by_side(const std::vector<std::string>& got, const std::vector<std::string>& want);

}  // namespace support
