/*
 * Drives a tmux server from the tests and turns what its pane shows into data they can compare.
 * Each Tmux object starts a server of its own with one session and kills it when destroyed. Its
 * methods build a tmux command line and run it through shell(), so they see the pane as it is at
 * that moment; callers wrap them in eventually() to wait for a change. text() gives plain rows,
 * while cells() decodes the escape sequences of a capture into glyphs, colours and attributes.
 */
#include "tmux.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <thread>

namespace {

// Together with the process id this makes the socket name unique, so servers that run at the same
// time do not mix.
std::atomic<int> g_servers{0};

// Applies one SGR sequence's parameters to the pen.
void apply_sgr(std::string_view params, PaneCell& pen) {
    // An empty parameter counts as 0, so a bare ESC [ m resets the pen. "1;38;5;12" becomes 1, 38,
    // 5, 12: bold, then foreground 12.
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
            // The bright colours follow the eight normal ones, so 90 becomes 8 and 97 becomes 15.
            pen.fg = p - 90 + 8;
        } else if (p >= 100 && p <= 107) {
            pen.bg = p - 100 + 8;
        } else if ((p == 38 || p == 48) && i + 2 < n.size() && n[i + 1] == 5) {
            (p == 38 ? pen.fg : pen.bg) = n[i + 2];
            // The two parameters used here must be skipped, or the 5 would be read again as blink.
            i += 2;
        }
    }
}

}  // namespace

// Returns the command's standard output, empty if it could not be started. The exit status is not
// passed on, so run_plain() has it printed instead.
std::string shell(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// A single quote closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool eventually(const std::function<bool()>& ok, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (ok()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last try after the deadline, so the condition is tested at least once even when the time
    // is already up.
    return ok();
}

Tmux::Tmux(int cols, int rows, const std::string& command)
    : socket_("cfgtova-term-" + std::to_string(::getpid()) + "-" + std::to_string(g_servers++)),
      cols_(cols),
      rows_(rows) {
    tmux("new-session -d -s t -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
         quoted(command));
}

Tmux::~Tmux() {
    tmux("kill-server");
}

std::string Tmux::tmux(const std::string& args) const {
    // The private socket and the empty configuration keep the user's own tmux server and settings
    // out of the tests.
    return shell("tmux -u -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
}

void Tmux::send_bytes(std::string_view bytes) const {
    std::string hex;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x ", c);
        hex += buf;
    }
    // Hex keeps tmux from reading the bytes as key names: ESC [ A goes out as 1b 5b 41.
    tmux("send-keys -t t -H " + hex);
}

// cols_ and rows_ keep the starting size, and cells() builds its grid from them.
void Tmux::resize(int cols, int rows) const {
    tmux("resize-window -t t -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

void Tmux::kill_pane() const {
    tmux("kill-pane -t t");
}

std::string Tmux::format(const std::string& fmt) const {
    std::string s = tmux("display-message -p -t t " + quoted(fmt));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

std::vector<std::string> Tmux::text() const {
    std::vector<std::string> rows;
    std::istringstream in(tmux("capture-pane -p -t t"));
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows.push_back(line);
    }
    return rows;
}

std::vector<std::vector<PaneCell>> Tmux::cells() const {
    // The grid has its full size from the start, so a test can index any cell even if the capture
    // is short.
    std::vector<std::vector<PaneCell>> grid(static_cast<std::size_t>(rows_),
                                            std::vector<PaneCell>(static_cast<std::size_t>(cols_)));
    // -e adds the colour sequences and -N keeps trailing blanks, whose background colours count as
    // well.
    const std::string raw = tmux("capture-pane -e -N -p -t t");
    PaneCell pen;  // tmux carries the colours on from one line to the next
    std::size_t row = 0, col = 0;
    for (std::size_t i = 0; i < raw.size() && row < grid.size();) {
        const auto b = static_cast<unsigned char>(raw[i]);
        if (b == '\n') {
            ++row;
            col = 0;
            ++i;
        } else if (b == 0x1B && i + 1 < raw.size() && raw[i + 1] == '[') {
            // The letter that ends the sequence tells its kind. Just m changes the pen; the others
            // are skipped whole.
            const std::size_t end = raw.find_first_of("ABCDEFGHJKmhl", i + 2);
            if (end == std::string::npos) break;
            if (raw[end] == 'm') apply_sgr(std::string_view(raw).substr(i + 2, end - i - 2), pen);
            i = end + 1;
        } else if (b == 0x1B) {
            i += 3;  // ESC ( 0 and the like: the character set, not a cell
        } else if (b < 0x20) {
            ++i;  // SO and SI around line-drawing characters
        } else {
            // The first byte gives the length of a UTF-8 character: U+263A starts with E2 and so
            // takes 3 bytes, but one cell.
            const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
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
