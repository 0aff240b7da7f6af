// The tmux backend: a server of the test's own (its own socket, no
// configuration file) with one window running the recording shell; killed
// when the test is done with it.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "base/utf8.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

namespace support {
namespace {

// With the process id in the socket name, this gives each terminal of each test process a server
// of its own.
std::atomic<int> g_servers{0};
constexpr const char* kPane = "t";

// Applies one SGR sequence's parameters to the pen.
void apply_sgr(std::string_view params, Cell& pen) {
    // Numbers are split at semicolons, and an absent one counts as 0. "1;31" becomes 1 and 31,
    // bold with foreground 1; an empty string becomes a single 0, which resets the pen as ESC [ m
    // does.
    std::vector<int> n;
    int v = 0;
    for (char c : params) {
        if (c == ';') {
            n.push_back(v);
            v = 0;
        } else if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
        }
    }
    n.push_back(v);
    for (std::size_t i = 0; i < n.size(); ++i) {
        const int p = n[i];
        if (p == 0) {
            pen = Cell{};
        } else if (p == 1) {
            pen.bold = true;
        } else if (p == 5) {
            pen.blink = true;
        } else if (p == 7) {
            pen.reverse = true;
        } else if (p == 22) {
            pen.bold = false;
        } else if (p == 25) {
            pen.blink = false;
        } else if (p == 27) {
            pen.reverse = false;
        } else if (p >= 30 && p <= 37) {
            pen.fg = p - 30;
        } else if (p == 39) {
            pen.fg = -1;
        } else if (p >= 40 && p <= 47) {
            pen.bg = p - 40;
        } else if (p == 49) {
            pen.bg = -1;
        } else if (p >= 90 && p <= 97) {
            // The bright colours follow the eight plain ones: 91 gives 9.
            pen.fg = p - 90 + 8;
        } else if (p >= 100 && p <= 107) {
            pen.bg = p - 100 + 8;
        } else if ((p == 38 || p == 48) && i + 2 < n.size() && n[i + 1] == 5) {
            (p == 38 ? pen.fg : pen.bg) = n[i + 2];
            // Steps over the two arguments, as in 38;5;208 for colour 208; otherwise the 5 would
            // be taken for blinking.
            i += 2;
        }
    }
}

// The shell's words for CPU time, "0m0.130000s": seconds.
double seconds_of(const std::string& word) {
    const std::size_t m = word.find('m');
    if (m == std::string::npos) return 0;
    // "1m2.5s" gives 60 * 1 + 2.5 = 62.5; atof stops at the final "s".
    return 60 * std::atof(word.substr(0, m).c_str()) + std::atof(word.c_str() + m + 1);
}

// Each method either runs a tmux command against this server or reads a file that the pane's shell
// has written.
class TmuxTerminal final : public Terminal {
  public:
    // The shell saves $? before `times` can replace it, and writes the times before the status.
    // wait_exit() depends on that order: once the status is there, the times are too.
    explicit TmuxTerminal(Program p)
        : socket_("cfgtova-test-" + std::to_string(::getpid()) + "-" + std::to_string(g_servers++)),
          cols_(p.cols),
          rows_(p.rows) {
        cwd_ = p.cwd.empty() ? scratch_.path() / "cwd" : p.cwd;
        std::filesystem::create_directories(cwd_);
        const auto at = [&](const char* name) { return sh_quoted(file(name).string()); };
        std::string assignments =
            " " + sh_quoted("TERM=" + p.term) + " " + sh_quoted("LC_ALL=" + p.locale);
        for (const std::string& e : p.env) assignments += " " + sh_quoted(e);
        // exec lets the program take over the inner shell's process, so the recorded $$ is the
        // program's pid.
        std::string inner = "echo $$ > " + at("pid") + "; exec";
        for (const std::string& a : p.argv) inner += " " + sh_quoted(a);
        // No core files from the signals tests; the program waits for "go"
        // so that recording has begun before its first byte. `times` gives
        // the CPU time of the shell's children, the program's almost alone.
        const std::string command =
            "ulimit -c 0; stty -a > " + at("stty.before") + "; echo BEFORE-RUN; while [ ! -e " +
            at("go") + " ]; do sleep 0.02; done; env" + assignments + " sh -c " + sh_quoted(inner) +
            (p.stderr_on_screen ? "" : " 2> " + at("stderr")) + "; status=$?; times > " +
            at("times") + "; echo $status > " + at("status") + "; stty -a > " + at("stty.after") +
            "; echo AFTER-RUN; exec sleep 600";
        tmux({"new-session", "-d", "-s", kPane, "-x", std::to_string(cols_), "-y",
              std::to_string(rows_), "-c", cwd_.string(), command});
        tmux({"pipe-pane", "-o", "-t", kPane, "exec cat >> " + at("output")});
        // Comes last, because it releases the program and the pipe must already be open by then.
        write_file(file("go"), "");
    }
    ~TmuxTerminal() override { tmux({"kill-server"}); }

    // Passes each byte as two hex digits, ESC as "1b", so that tmux does not look for key names in
    // them and control bytes get through as they are.
    void send(std::string_view bytes) override {
        std::vector<std::string> args{"send-keys", "-t", kPane, "-H"};
        char hex[4];
        for (unsigned char c : bytes) {
            std::snprintf(hex, sizeof hex, "%02x", c);
            args.emplace_back(hex);
        }
        tmux(args);
    }
    // With -l the text "Enter" is typed as five letters; in keys() it is the name of a key.
    void type(const std::string& text) override { tmux({"send-keys", "-t", kPane, "-l", text}); }
    void keys(const std::vector<std::string>& names) override {
        std::vector<std::string> args{"send-keys", "-t", kPane};
        args.insert(args.end(), names.begin(), names.end());
        tmux(args);
    }

    // Rebuilds the cells from a capture in which -e keeps the colour sequences and -N the trailing
    // spaces. Cells the capture does not reach keep their default value.
    Grid cells() override {
        Grid grid(static_cast<std::size_t>(rows_),
                  std::vector<Cell>(static_cast<std::size_t>(cols_)));
        const std::string raw = tmux({"capture-pane", "-e", "-N", "-p", "-t", kPane}).value_or("");
        Cell pen;  // tmux carries the colours on from one line to the next
        std::size_t row = 0, col = 0;
        for (std::size_t i = 0; i < raw.size() && row < grid.size();) {
            const auto b = static_cast<unsigned char>(raw[i]);
            if (b == '\n') {
                ++row;
                col = 0;
                ++i;
            } else if (b == 0x1B && i + 1 < raw.size() && raw[i + 1] == '[') {
                // Finds the letter that ends the sequence. Only "m" alters the pen; the others are
                // stepped over, and a sequence without an end stops the parsing.
                const std::size_t end = raw.find_first_of("ABCDEFGHJKmhl", i + 2);
                if (end == std::string::npos) break;
                if (raw[end] == 'm')
                    apply_sgr(std::string_view(raw).substr(i + 2, end - i - 2), pen);
                i = end + 1;
            } else if (b == 0x1B) {
                i += 3;  // ESC ( 0 and the like: the character set, not a cell
            } else if (b < 0x20) {
                ++i;  // SO and SI around line-drawing characters
            } else {
                // At least 1, so that the loop moves on whatever length is given for a stray byte.
                const auto n =
                    static_cast<std::size_t>(std::max(1, base::utf8::sequence_length(b)));
                // Glyphs beyond the known width are dropped rather than written past the row.
                if (col < grid[row].size()) {
                    Cell cell = pen;
                    cell.glyph = raw.substr(i, n);
                    grid[row][col] = cell;
                }
                ++col;
                i += n;
            }
        }
        return grid;
    }

    // Trailing spaces are stripped, and the result has exactly rows_ entries, with empty strings
    // for lines tmux did not print.
    std::vector<std::string> text() override {
        std::vector<std::string> rows;
        std::istringstream in(tmux({"capture-pane", "-p", "-t", kPane}).value_or(""));
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            rows.push_back(line);
        }
        rows.resize(static_cast<std::size_t>(rows_));
        return rows;
    }
    Cursor cursor() override {
        Cursor c;
        // Stays 1 when tmux gives no answer, so the cursor then counts as visible at its default
        // place.
        int visible = 1;
        std::istringstream(format("#{cursor_y} #{cursor_x} #{cursor_flag}")) >> c.row >> c.col >>
            visible;
        c.visible = visible != 0;
        return c;
    }
    Modes modes() override {
        const std::string f = format(
            "#{alternate_on}#{keypad_flag}#{mouse_standard_flag}#{mouse_any_flag}#{mouse_sgr_"
            "flag}");
        // The format yields one digit per flag, such as "10011". An empty or short answer reads as
        // off.
        const auto on = [&f](std::size_t i) { return i < f.size() && f[i] == '1'; };
        // Filled by position: the order of flags in the format must match the order of the fields
        // in Modes.
        return {on(0), on(1), on(2), on(3), on(4)};
    }
    std::string title() override { return format("#{pane_title}"); }
    std::string output() override { return read_file(file("output")); }

    void resize(int cols, int rows) override {
        tmux(
            {"resize-window", "-t", kPane, "-x", std::to_string(cols), "-y", std::to_string(rows)});
        // cells() and text() size their results by these, so they follow the window.
        cols_ = cols;
        rows_ = rows;
    }
    // Takes the terminal away from the shell and the program; the records in scratch_ are files
    // and do not depend on the pane.
    void hang_up() override { tmux({"kill-pane", "-t", kPane}); }
    std::string tty() override { return format("#{pane_tty}"); }

    pid_t pid() override {
        std::string text;
        // If the file stays empty until the time is up, the result is 0.
        eventually([&] { return !(text = read_file(file("pid"))).empty(); });
        return static_cast<pid_t>(std::atoi(text.c_str()));
    }
    std::optional<Exit> wait_exit(double seconds) override {
        // The shell writes this file only after the program has ended, so its having content marks
        // the end.
        if (!eventually([&] { return !read_file(file("status")).empty(); }, seconds))
            return std::nullopt;
        Exit end{std::atoi(read_file(file("status")).c_str()), 0};
        // The second line: the children's user and system time.
        std::istringstream times(read_file(file("times")));
        std::string user, system;
        // The first two words are the shell's own times and are overwritten by the second pair.
        // With "0m0.13s 0m0.02s" on the second line the sum is 0.15 seconds.
        times >> user >> system >> user >> system;
        end.cpu_seconds = seconds_of(user) + seconds_of(system);
        return end;
    }
    std::string stderr_text() override { return read_file(file("stderr")); }
    std::string modes_changed() override {
        // This is the shell's last record, so waiting for it also covers the program's end.
        if (!eventually([&] { return !read_file(file("stty.after")).empty(); }))
            return "the shell never went on after the program";
        const std::string before = read_file(file("stty.before"));
        const std::string after = read_file(file("stty.after"));
        if (before == after) return {};
        return "stty -a differs:\n" + before + "\nafter:\n" + after + "\n";
    }

  private:
    // Waits for each line in turn, since the screen may still be being redrawn; both absences are
    // reported together.
    std::string shell_lines_back() override {
        std::string why;
        if (!wait_shows("BEFORE-RUN")) why += "the shell's screen from before is not back; ";
        if (!wait_shows("AFTER-RUN")) why += "the shell's output after the program is not shown; ";
        return why;
    }

    // Any tmux command on this server; its output, nullopt when it fails.
    std::optional<std::string> tmux(std::vector<std::string> args) const {
        // -u: the pane's glyphs come back as UTF-8 whatever the test's locale.
        args.insert(args.begin(), {"tmux", "-u", "-L", socket_, "-f", "/dev/null"});
        return run(args);
    }
    // A tmux format for the pane ("#{alternate_on}").
    std::string format(const std::string& fmt) const {
        // A failed command gives an empty string, the same as an empty value, and callers have to
        // allow for that.
        std::string s = tmux({"display-message", "-p", "-t", kPane, fmt}).value_or("");
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // The shell's records, apart from cwd().
    std::filesystem::path file(const char* name) const { return scratch_.path() / name; }

    TempDir scratch_;
    std::string socket_;
    int cols_, rows_;
};

}  // namespace

std::unique_ptr<Terminal> start_tmux(Program program) {
    return std::make_unique<TmuxTerminal>(std::move(program));
}

}  // namespace support
