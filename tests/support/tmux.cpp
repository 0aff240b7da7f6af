/*
 * Drives a private tmux server by running the tmux client: the Tmux methods build argument lists,
 * and tmux() puts the server's socket in front and runs them. The constructor starts a detached
 * session, later calls reach its pane through target(), and the destructor kills the server. The
 * screen is read back with capture-pane, either as plain rows by text(), on which screen() and
 * shows() build, or with escape sequences by cells(), which replays the colours through apply_sgr.
 * Both shape their result by rows_ and cols_, so resize() has to keep these in step with the
 * window.
 */
#include "tests/support/tmux.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sstream>

#include "base/utf8.h"
#include "tests/support/process.h"

namespace support {
namespace {

// Numbers the servers of one process; with the process id it makes the socket name unique, also
// among test programs running in parallel. A number is not used again after its server is gone.
std::atomic<int> g_servers{0};

// Applies one SGR sequence's parameters to the pen.
void apply_sgr(std::string_view params, PaneCell& pen) {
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
    // The last parameter has no ';' after it. Empty parameters give {0}, so a bare ESC [ m resets
    // the pen.
    n.push_back(v);
    for (std::size_t i = 0; i < n.size(); ++i) {
        const int p = n[i];
        if (p == 0) {
            pen = PaneCell{};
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
            // Steps over the 5 and the colour index; otherwise 38;5;7 would also turn on blink (5)
            // and reverse (7).
            i += 2;
        }
    }
}

}  // namespace

Tmux::Tmux(int cols, int rows, const std::string& command, const std::filesystem::path& cwd)
    : socket_("cfgtova-test-" + std::to_string(::getpid()) + "-" + std::to_string(g_servers++)),
      cols_(cols),
      rows_(rows) {
    std::vector<std::string> args{
        "new-session",       "-d", "-s", target(), "-x", std::to_string(cols), "-y",
        std::to_string(rows)};
    if (!cwd.empty()) args.insert(args.end(), {"-c", cwd.string()});
    // The command goes last, because tmux reads what follows the first non-option word as part of
    // it.
    args.push_back(command);
    tmux(args);
}

Tmux::~Tmux() {
    tmux({"kill-server"});
}

std::optional<std::string> Tmux::tmux(std::vector<std::string> args) const {
    // -u: the pane's glyphs come back as UTF-8 whatever the test's locale.
    args.insert(args.begin(), {"tmux", "-u", "-L", socket_, "-f", "/dev/null"});
    return run(args);
}

void Tmux::send_bytes(std::string_view bytes) const {
    std::vector<std::string> args{"send-keys", "-t", target(), "-H"};
    char hex[4];
    // With a signed char, 0xC9 would be widened to ffffffc9 and cut to "fff" by the buffer;
    // unsigned gives "c9".
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", c);
        args.emplace_back(hex);
    }
    tmux(args);
}

void Tmux::send_keys(std::vector<std::string> names) const {
    names.insert(names.begin(), {"send-keys", "-t", target()});
    tmux(names);
}

void Tmux::type(const std::string& text) const {
    // Without -l a text such as "Enter" would be pressed as the key of that name.
    tmux({"send-keys", "-t", target(), "-l", text});
}

void Tmux::resize(int cols, int rows) {
    tmux({"resize-window", "-t", target(), "-x", std::to_string(cols), "-y", std::to_string(rows)});
    cols_ = cols;
    rows_ = rows;
}

void Tmux::kill_pane() const {
    tmux({"kill-pane", "-t", target()});
}

void Tmux::set_title(const std::string& title) const {
    tmux({"select-pane", "-t", target(), "-T", title});
}

void Tmux::record_to(const std::filesystem::path& file) const {
    // The name passes through a shell, hence the quoting. With -o a second call on the same pane
    // closes the pipe instead of opening another.
    tmux({"pipe-pane", "-o", "-t", target(), "exec cat >> " + sh_quoted(file.string())});
}

std::vector<std::string> Tmux::text() const {
    std::vector<std::string> rows;
    std::istringstream in(tmux({"capture-pane", "-p", "-t", target()}).value_or(""));
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows.push_back(line);
    }
    // Callers can index any row of the window, even when the capture failed and gave no lines.
    rows.resize(static_cast<std::size_t>(rows_));
    return rows;
}

std::string Tmux::screen() const {
    std::string all;
    for (const std::string& row : text()) all += row + "\n";
    return all;
}

// Looks at one row at a time, so text wrapped over two rows is not found, nor is a match that
// needs trailing blanks.
bool Tmux::shows(const std::string& what) const {
    for (const std::string& row : text())
        if (row.find(what) != std::string::npos) return true;
    return false;
}

bool Tmux::wait_shows(const std::string& what, double seconds) const {
    return eventually([&] { return shows(what); }, seconds);
}

std::vector<std::vector<PaneCell>> Tmux::cells() const {
    std::vector<std::vector<PaneCell>> grid(static_cast<std::size_t>(rows_),
                                            std::vector<PaneCell>(static_cast<std::size_t>(cols_)));
    // -e keeps the colour sequences and -N the trailing spaces, which may carry a background
    // colour.
    const std::string raw = tmux({"capture-pane", "-e", "-N", "-p", "-t", target()}).value_or("");
    PaneCell pen;  // tmux carries the colours on from one line to the next
    std::size_t row = 0, col = 0;
    for (std::size_t i = 0; i < raw.size() && row < grid.size();) {
        const auto b = static_cast<unsigned char>(raw[i]);
        if (b == '\n') {
            ++row;
            col = 0;
            ++i;
        } else if (b == 0x1B && i + 1 < raw.size() && raw[i + 1] == '[') {
            const std::size_t end = raw.find_first_of("ABCDEFGHJKmhl", i + 2);
            if (end == std::string::npos) break;
            // Only SGR changes the pen; other sequences are skipped. For ESC [ 31m at i = 0, end
            // is 4 and the parameters are the two characters "31".
            if (raw[end] == 'm') apply_sgr(std::string_view(raw).substr(i + 2, end - i - 2), pen);
            i = end + 1;
        } else if (b == 0x1B) {
            i += 3;  // ESC ( 0 and the like: the character set, not a cell
        } else if (b < 0x20) {
            ++i;  // SO and SI around line-drawing characters
        } else {
            // At least one byte is taken, so the loop moves on whatever the lead byte is.
            const auto n = static_cast<std::size_t>(std::max(1, base::utf8::sequence_length(b)));
            if (col < grid[row].size()) {
                PaneCell cell = pen;
                cell.glyph = raw.substr(i, n);
                grid[row][col] = cell;
            }
            ++col;
            i += n;
        }
    }
    return grid;
}

std::string Tmux::format(const std::string& fmt) const {
    // display-message ends its output with a newline, which would spoil comparisons with the bare
    // value.
    std::string s = tmux({"display-message", "-p", "-t", target(), fmt}).value_or("");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

std::pair<int, int> Tmux::cursor() const {
    // Both stay -1, a position no cursor has, when tmux gives no output.
    int x = -1, y = -1;
    std::istringstream(format("#{cursor_x} #{cursor_y}")) >> x >> y;
    return {x, y};
}

std::string side_by_side(const std::vector<std::string>& got,
                         const std::vector<std::string>& want) {
    std::string out = "pane (left) and expected rows (right):\n";
    // Runs to the end of the longer list; a row absent on one side compares as an empty one.
    for (std::size_t i = 0; i < got.size() || i < want.size(); ++i) {
        const std::string g = i < got.size() ? got[i] : "";
        const std::string w = i < want.size() ? want[i] : "";
        out += (g == w ? "  " : "* ") + g + " | " + w + "\n";
    }
    return out;
}

}  // namespace support
