/*
 * Runs a program in a tmux pane and reads back what the pane shows, with each tmux command passing
 * through run() as a child process. TerminalRun wraps the program in a shell script that talks to
 * the test through files in the scratch folder, which the test polls with eventually(). The pane
 * exists only after start(), so the calls that look at the screen must follow it.
 */
#include "tests/robust/pane.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace robust {
namespace {

// Joined with the pid in the socket name, so panes alive at once, in one test process or several,
// get separate servers.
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
    // The last number has no ';' behind it. Empty parameters leave a single 0 here, a reset.
    n.push_back(v);
    for (std::size_t i = 0; i < n.size(); ++i) {
        const int p = n[i];
        if (p == 0)
            pen = PaneCell{};
        else if (p == 1)
            pen.bold = true;
        else if (p == 5)
            pen.blink = true;
        else if (p == 7)
            pen.reverse = true;
        else if (p == 22)
            pen.bold = false;
        else if (p == 25)
            pen.blink = false;
        else if (p == 27)
            pen.reverse = false;
        else if (p >= 30 && p <= 37)
            pen.fg = p - 30;
        else if (p == 39)
            pen.fg = -1;
        else if (p >= 40 && p <= 47)
            pen.bg = p - 40;
        else if (p == 49)
            pen.bg = -1;
        else if (p >= 90 && p <= 97)
            pen.fg = p - 90 + 8;
        else if (p >= 100 && p <= 107)
            pen.bg = p - 100 + 8;
        else if ((p == 38 || p == 48) && i + 2 < n.size() && n[i + 1] == 5) {
            (p == 38 ? pen.fg : pen.bg) = n[i + 2];
            // Steps over the 5 and the colour index, which would else be read as codes of their
            // own: in 38;5;208 the 5 would turn on blink.
            i += 2;
        }
    }
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// `args` needs at least the program's name. Success without output gives an empty string, not
// nullopt.
std::optional<std::string> run(const std::vector<std::string>& args) {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy made on descriptor 1 stays
    // open.
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent's write end had to be closed first, or the loop below would never see the end of
    // the output. Reading comes before waitpid because a child blocked on a full pipe would never
    // exit.
    std::string text;
    char buf[8192];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 1;
    if (rc == 0) ::waitpid(pid, &status, 0);
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// Closes the quotes around each single quote: it's becomes 'it'\''s'.
std::string sh_quoted(const std::string& s) {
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
    // One last look, so a condition met during the final sleep counts and `ok` runs at least once
    // even with `seconds` 0.
    return ok();
}

// A file that does not exist reads as empty, which the polls for the pid and the status rely on.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Scratch::Scratch() {
    char name[] = "/tmp/cfgtova-robust-XXXXXX";
    // mkdtemp fills in the X's in place, hence the writable array. If it fails, dir_ stays empty
    // and the destructor removes nothing.
    if (::mkdtemp(name) != nullptr) dir_ = name;
}

Scratch::~Scratch() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

Pane::Pane(const fs::path& dir, const std::string& command)
    : socket_("cfgtova-robust-" + std::to_string(::getpid()) + "-" + std::to_string(g_servers++)) {
    tmux({"new-session", "-d", "-s", "p", "-x", "80", "-y", "25", "-c", dir.string(), command});
}

Pane::~Pane() {
    tmux({"kill-server"});
}

std::optional<std::string> Pane::tmux(std::vector<std::string> args) const {
    // A socket of its own and no configuration file keep the user's tmux sessions and settings out
    // of the test.
    args.insert(args.begin(), {"tmux", "-u", "-L", socket_, "-f", "/dev/null"});
    return run(args);
}

void Pane::send(std::string_view bytes) const {
    std::vector<std::string> args{"send-keys", "-t", "p", "-H"};
    char hex[4];
    // Unsigned, so that a byte such as 0x9b prints as "9b" and not sign-extended. ESC [ goes out
    // as 1b 5b.
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", c);
        args.emplace_back(hex);
    }
    tmux(args);
}

std::vector<std::string> Pane::text() const {
    std::vector<std::string> rows;
    std::istringstream in(tmux({"capture-pane", "-p", "-t", "p"}).value_or(""));
    for (std::string line; std::getline(in, line);) rows.push_back(trimmed(line));
    // Callers compare whole screens, so there are 25 rows even when tmux fails; they are then all
    // empty.
    rows.resize(25);
    return rows;
}

std::vector<std::vector<PaneCell>> Pane::cells() const {
    std::vector<std::vector<PaneCell>> grid(25, std::vector<PaneCell>(80));
    // -e adds the colour sequences, and -N keeps trailing blanks, whose background colour would
    // else be lost.
    const std::string raw = tmux({"capture-pane", "-e", "-N", "-p", "-t", "p"}).value_or("");
    PaneCell pen;  // tmux carries the colours on from one line to the next
    std::size_t row = 0, col = 0;
    for (std::size_t i = 0; i < raw.size() && row < grid.size();) {
        const auto b = static_cast<unsigned char>(raw[i]);
        if (b == '\n') {
            ++row;
            col = 0;
            ++i;
        } else if (b == 0x1B && i + 1 < raw.size() && raw[i + 1] == '[') {
            // Finds the sequence's final letter; only 'm' changes the pen, the others are skipped.
            const std::size_t end = raw.find_first_of("ABCDEFGHJKmhl", i + 2);
            if (end == std::string::npos) break;
            if (raw[end] == 'm') apply_sgr(std::string_view(raw).substr(i + 2, end - i - 2), pen);
            i = end + 1;
        } else if (b == 0x1B) {
            i += 3;  // ESC ( 0 and the like: the character set, not a cell
        } else if (b < 0x20) {
            ++i;
        } else {
            // The lead byte tells the length of the UTF-8 glyph: 0xE2 starts one of 3 bytes. Each
            // glyph takes one column.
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

// Empty when tmux fails, which equals neither "0" nor "1" where a flag is asked for.
std::string Pane::format(const std::string& fmt) const {
    std::string s = tmux({"display-message", "-p", "-t", "p", fmt}).value_or("");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// Looks within single rows: text wrapped onto the next row is not found, nor blanks at a row's
// end.
bool Pane::shows(const std::string& what) const {
    for (const std::string& row : text())
        if (row.find(what) != std::string::npos) return true;
    return false;
}

void Pane::kill_pane() const {
    tmux({"kill-pane", "-t", "p"});
}

// scratch_ is declared before cwd_, which is built from it, and pane_ last, so the server is
// killed before the folder is removed.
TerminalRun::TerminalRun(const std::string& program, std::vector<std::string> env, bool record)
    : cwd_(scratch_.path() / "cwd"), program_(program), env_(std::move(env)), record_(record) {
    fs::create_directory(cwd_);
}

void TerminalRun::start() {
    const fs::path s = scratch_.path();
    std::string assignments;
    for (const std::string& e : env_) assignments += " " + sh_quoted(e);
    // exec keeps the shell's process id, so the number written is the program's own.
    const std::string inner =
        "echo $$ > " + sh_quoted((s / "pid").string()) + "; exec " + sh_quoted(program_);
    // The loop holds the program back until the file "go" appears. The final sleep keeps the pane
    // open for inspection once the program has ended.
    const std::string command =
        "stty -a > " + sh_quoted((s / "stty.before").string()) + "; echo BEFORE-RUN; " +
        "while [ ! -e " + sh_quoted((s / "go").string()) + " ]; do sleep 0.02; done; " + "env" +
        assignments + " sh -c " + sh_quoted(inner) + " 2> " + sh_quoted((s / "stderr").string()) +
        "; echo $? > " + sh_quoted((s / "status").string()) + "; stty -a > " +
        sh_quoted((s / "stty.after").string()) + "; echo AFTER-RUN; exec sleep 600";
    pane_ = std::make_unique<Pane>(cwd_, command);
    if (record_)
        pane_->tmux({"pipe-pane", "-o", "-t", "p",
                     "exec cat >> " + sh_quoted((scratch() / "output").string())});
    // Must come after pipe-pane, or the program's first bytes could be missing from the record.
    write_file(scratch() / "go", "");
}

bool TerminalRun::wait_shows(const std::string& what, double seconds) const {
    return eventually([&] { return pane_->shows(what); }, seconds);
}

// Waits for content, as the shell creates the file before writing to it; 0 if none comes in time.
pid_t TerminalRun::pid() const {
    std::string text;
    eventually([&] { return !(text = read_file(scratch() / "pid")).empty(); });
    return static_cast<pid_t>(std::atoi(text.c_str()));
}

bool TerminalRun::ended() const {
    return !read_file(scratch() / "status").empty();
}

// The shell's $? is 128 plus the signal's number for a program killed by one: 143 for SIGTERM.
int TerminalRun::status(double seconds) const {
    if (!eventually([&] { return ended(); }, seconds)) return -1;
    return std::atoi(read_file(scratch() / "status").c_str());
}

std::string TerminalRun::terminal_given_back() const {
    // The shell writes this file only after the program ends, so the checks below see the terminal
    // as it was left.
    if (!eventually([&] { return !read_file(scratch() / "stty.after").empty(); }))
        return "the shell never went on after the program";
    std::string why;
    if (read_file(scratch() / "stty.before") != read_file(scratch() / "stty.after"))
        why += "stty -a differs:\n" + read_file(scratch() / "stty.before") + "\nafter:\n" +
               read_file(scratch() / "stty.after") + "\n";
    if (pane_->format("#{alternate_on}") != "0") why += "still on the alternate screen; ";
    if (pane_->format("#{cursor_flag}") != "1") why += "the cursor is hidden; ";
    if (!wait_shows("BEFORE-RUN")) why += "the shell's screen from before is not back; ";
    if (!wait_shows("AFTER-RUN")) why += "the shell's output after the program is not shown; ";
    return why;
}

}  // namespace robust
