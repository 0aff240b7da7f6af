// What the program costs on a terminal, measured through a pseudo-terminal
// of 80 x 25 (TERM=xterm-256color, UTF-8): bytes for the first frame, per
// typed character, per move between options and for leaving; CPU time and
// wake-ups while it waits for a key; time from start to the first frame;
// peak memory. When dialog is installed, `dialog --form` with 15 fields runs
// the same way beside it, so one run shows the ratios. The first frame and
// the moves again on a terminal that answers the program's questions (the
// cursor position) at once, as local terminals do; the others never answer.
// Start-up time and peak memory at the first frame also beside a bare C
// program (bare_frame.c) that writes the same first frame.
//
// The output goes through the tests' in-process terminal (libvterm): a
// move's cost is set against the UTF-8 bytes of the cells it changes on the
// screen.
//
// Usage: terminal_bench <program> [idle seconds, default 10]
// The program runs in a scratch directory and is ended with F10.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/terminal/terminfo.h"
#include "tests/support/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Child {
    pid_t pid = -1;
    int master = -1;
};

Child start(const std::vector<std::string>& argv, const std::string& dir, bool quiet_stderr) {
    winsize ws{};
    ws.ws_row = kRows;
    ws.ws_col = kCols;
    Child c;
    c.pid = ::forkpty(&c.master, nullptr, nullptr, &ws);
    if (c.pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        if (quiet_stderr) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return c;
}

// The screen the output builds, to find the cells a key changes.
class Screen {
  public:
    Screen() : vt_(caps(), kRows, kCols, true) {}
    void feed(std::string_view bytes) { vt_.feed(bytes); }
    support::Grid cells() { return vt_.cells(); }
    // What the terminal answers to the bytes fed since the last call.
    std::string answers() { return vt_.take_answers(); }

  private:
    static hosts::term::TermCaps caps() {
        std::string error;
        return hosts::term::load_caps("xterm-256color", error).value_or(hosts::term::TermCaps{});
    }
    support::VtTerminal vt_;
};

bool blank(const support::Cell& c) {
    return c.glyph == " ";
}

// The UTF-8 bytes of every cell that shows differently: its glyph or look,
// for a blank its colour.
std::size_t changed_bytes(const support::Grid& before, const support::Grid& after) {
    std::size_t n = 0;
    for (std::size_t r = 0; r < after.size(); ++r) {
        for (std::size_t c = 0; c < after[r].size(); ++c) {
            const support::Cell& a = before[r][c];
            const support::Cell& b = after[r][c];
            const bool same = blank(a) && blank(b)
                                  ? support::blank_colour(a.fg, a.bg, a.reverse) ==
                                        support::blank_colour(b.fg, b.bg, b.reverse)
                                  : a == b;
            if (!same) n += b.glyph.size();
        }
    }
    return n;
}

// Reads until the program has been quiet for `quiet`: the bytes, the time
// the last one came and the time the first answer went back.
struct Burst {
    std::string bytes;
    Clock::time_point last{};
    Clock::time_point answered{};
};

// `screen`, when given, is fed each piece as it comes; with `answering`,
// what it answers goes back to the program at once.
Burst read_burst(int fd, std::chrono::milliseconds quiet, Screen* screen = nullptr,
                 bool answering = false) {
    Burst b;
    pollfd p{fd, POLLIN, 0};
    char buf[16384];
    while (::poll(&p, 1, static_cast<int>(quiet.count())) > 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        b.bytes.append(buf, static_cast<std::size_t>(n));
        b.last = Clock::now();
        if (screen == nullptr) continue;
        screen->feed(std::string_view(buf, static_cast<std::size_t>(n)));
        const std::string answers = screen->answers();
        if (!answering || answers.empty()) continue;
        (void)::write(fd, answers.data(), answers.size());
        if (b.answered == Clock::time_point{}) b.answered = Clock::now();
    }
    return b;
}

long status_field(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
    return -1;
}

// utime + stime in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::vector<std::string> f;
    for (std::string w; rest >> w;) f.push_back(w);
    // After the name: state is field 3, utime 14, stime 15.
    return f.size() > 12 ? std::atol(f[11].c_str()) + std::atol(f[12].c_str()) : -1;
}

struct Figures {
    std::vector<std::size_t> v;
    void add(std::size_t x) { v.push_back(x); }
    double mean() const {
        double s = 0;
        for (std::size_t x : v) s += static_cast<double>(x);
        return v.empty() ? 0 : s / static_cast<double>(v.size());
    }
    std::size_t max() const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
};

struct Run {
    std::size_t first_frame = 0;
    double first_ms = 0;
    Figures typed, moves, move_cells;
    std::size_t exit_bytes = 0;
    double idle_cpu = 0;
    long idle_vol = 0, idle_invol = 0;
    std::size_t idle_bytes = 0;
    long peak_kb = 0;
    int status = -1;
};

struct Keys {
    std::string down, up, leave;
};

Run measure(const std::vector<std::string>& argv, const Keys& keys, int idle_seconds,
            bool quiet_stderr, bool answering = false) {
    Run run;
    char tmpl[] = "/tmp/cfgtova-bench-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    Screen screen;
    const auto t0 = Clock::now();
    const Child c = start(argv, dir, quiet_stderr);
    if (c.pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    const Burst first = read_burst(c.master, 300ms, &screen, answering);
    run.first_frame = first.bytes.size();
    run.first_ms = std::chrono::duration<double, std::milli>(first.last - t0).count();

    const auto key = [&](const std::string& bytes, Figures* cells) {
        const auto before = screen.cells();
        (void)::write(c.master, bytes.data(), bytes.size());
        const Burst b = read_burst(c.master, 150ms, &screen, answering);
        if (cells != nullptr) cells->add(changed_bytes(before, screen.cells()));
        return b.bytes.size();
    };
    // Typing into the first field, then moving down six fields and back up.
    for (char ch : std::string("BENCHMARK")) run.typed.add(key(std::string(1, ch), nullptr));
    for (int i = 0; i < 6; ++i) run.moves.add(key(keys.down, &run.move_cells));
    for (int i = 0; i < 6; ++i) run.moves.add(key(keys.up, &run.move_cells));

    const long ticks_per_s = ::sysconf(_SC_CLK_TCK);
    const long vol0 = status_field(c.pid, "voluntary_ctxt_switches");
    const long invol0 = status_field(c.pid, "nonvoluntary_ctxt_switches");
    const long cpu0 = cpu_ticks(c.pid);
    const Burst idle = read_burst(c.master, std::chrono::milliseconds(idle_seconds * 1000));
    run.idle_vol = status_field(c.pid, "voluntary_ctxt_switches") - vol0;
    run.idle_invol = status_field(c.pid, "nonvoluntary_ctxt_switches") - invol0;
    run.idle_cpu = static_cast<double>(cpu_ticks(c.pid) - cpu0) / static_cast<double>(ticks_per_s);
    run.idle_bytes = idle.bytes.size();
    run.peak_kb = status_field(c.pid, "VmHWM");

    (void)::write(c.master, keys.leave.data(), keys.leave.size());
    run.exit_bytes = read_burst(c.master, 300ms).bytes.size();
    int status = 0;
    if (::waitpid(c.pid, &status, WNOHANG) == 0) {
        ::kill(c.pid, SIGTERM);
        ::waitpid(c.pid, &status, 0);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::close(c.master);
    std::filesystem::remove_all(dir);
    return run;
}

// dialog --form with 15 fields, the usual form tool's cost for the same work.
std::vector<std::string> dialog_form(const std::string& dialog) {
    std::vector<std::string> argv = {dialog, "--form", "Board configuration", "24", "78", "15"};
    for (int i = 1; i <= 15; ++i) {
        argv.push_back("Question " + std::to_string(i) + ":");
        argv.push_back(std::to_string(i));
        argv.push_back("1");
        argv.push_back("");
        argv.push_back(std::to_string(i));
        argv.push_back("16");
        argv.push_back("40");
        argv.push_back("60");
    }
    return argv;
}

std::string find_dialog() {
    for (const char* p : {"/usr/bin/dialog", "/bin/dialog", "/usr/local/bin/dialog"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

void line(const char* what, const std::string& ours, const std::string& theirs,
          const std::string& ratio) {
    std::printf("  %-30s %16s %16s %8s\n", what, ours.c_str(), theirs.c_str(), ratio.c_str());
}

std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

std::string ratio(double a, double b) {
    return b > 0 ? fmt("%.2f x", a / b) : std::string();
}

// The mean of the moves' ratios, the largest, and that move's bytes and
// changed cells' bytes.
struct MoveRatio {
    double mean = 0, worst = 0;
    std::size_t worst_bytes = 0, worst_cells = 0;
};

MoveRatio move_ratio(const Run& r) {
    MoveRatio m;
    double s = 0;
    for (std::size_t i = 0; i < r.moves.v.size(); ++i) {
        const double x = r.move_cells.v[i] > 0 ? static_cast<double>(r.moves.v[i]) /
                                                     static_cast<double>(r.move_cells.v[i])
                                               : 0;
        s += x;
        if (x > m.worst) {
            m.worst = x;
            m.worst_bytes = r.moves.v[i];
            m.worst_cells = r.move_cells.v[i];
        }
    }
    m.mean = r.moves.v.empty() ? 0 : s / static_cast<double>(r.moves.v.size());
    return m;
}

std::string worst_move(const MoveRatio& m) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f (%zu/%zu)", m.worst, m.worst_bytes, m.worst_cells);
    return buf;
}

// A program started for its first frame: on a terminal that answers its
// questions at once, or on one that never does.
struct Starter {
    std::vector<std::string> argv;
    bool answering = false;
};

// Start to the last byte of the first frame, and the peak memory then;
// on a terminal that answers, start to the answer.
struct Start {
    double ms = 0;
    double peak_kb = 0;
    double answered_ms = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// For each program, the medians of 41 starts taken in turns, since one
// start on a busy machine says little.
std::vector<Start> starts(const std::vector<Starter>& programs) {
    std::vector<std::vector<double>> times(programs.size()), peaks(programs.size()),
        answered(programs.size());
    char tmpl[] = "/tmp/cfgtova-bench-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    for (int i = 0; i < 41; ++i) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            Screen screen;
            const auto t0 = Clock::now();
            const Child c = start(programs[p].argv, dir, true);
            const Burst first = read_burst(c.master, 100ms, &screen, programs[p].answering);
            times[p].push_back(std::chrono::duration<double, std::milli>(first.last - t0).count());
            if (first.answered != Clock::time_point{})
                answered[p].push_back(
                    std::chrono::duration<double, std::milli>(first.answered - t0).count());
            peaks[p].push_back(static_cast<double>(status_field(c.pid, "VmHWM")));
            ::kill(c.pid, SIGTERM);
            read_burst(c.master, 50ms);
            ::waitpid(c.pid, nullptr, 0);
            ::close(c.master);
        }
    }
    std::filesystem::remove_all(dir);
    std::vector<Start> out;
    for (std::size_t p = 0; p < programs.size(); ++p)
        out.push_back({median(times[p]), median(peaks[p]), median(answered[p])});
    return out;
}

// One byte each way through a pseudo-terminal in raw mode, between two
// processes that do nothing else: the least any answer of a terminal takes
// here. The median of 200, in microseconds.
double pty_round_trip_us() {
    constexpr int kTrips = 200;
    int fds[2];
    if (::pipe(fds) != 0) return 0;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        termios t{};
        ::tcgetattr(STDIN_FILENO, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
        std::vector<double> trips;
        char c = 0;
        for (int i = 0; i < kTrips; ++i) {
            const auto t0 = Clock::now();
            if (::write(STDOUT_FILENO, "?", 1) != 1 || ::read(STDIN_FILENO, &c, 1) != 1) break;
            trips.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            ::usleep(1000);
        }
        const double m = median(trips);
        (void)::write(fds[1], &m, sizeof m);
        ::_exit(0);
    }
    ::close(fds[1]);
    char c = 0;
    for (int i = 0; i < kTrips && ::read(master, &c, 1) == 1; ++i) (void)::write(master, "!", 1);
    double m = 0;
    if (::read(fds[0], &m, sizeof m) != sizeof m) m = 0;
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    return m;
}

// cfgtova's first frame on a terminal that answers, the bytes the bare
// program writes.
std::string first_frame(const std::string& program) {
    char tmpl[] = "/tmp/cfgtova-bench-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    Screen screen;
    const Child c = start({program}, dir, true);
    const std::string bytes = read_burst(c.master, 300ms, &screen, true).bytes;
    ::kill(c.pid, SIGTERM);
    read_burst(c.master, 50ms);
    ::waitpid(c.pid, nullptr, 0);
    ::close(c.master);
    std::filesystem::remove_all(dir);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [idle seconds]\n", argv[0]);
        return 2;
    }
    const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const std::string program = std::filesystem::absolute(argv[1]).string();
    // A program that cannot start would give figures of nothing.
    if (::access(program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
        return 2;
    }
    Run ours = measure({program}, Keys{"\x1b[B", "\x1b[A", "\x1b[21~"}, idle_seconds, false);
    const std::string dialog = find_dialog();
    Run theirs;
    if (!dialog.empty())
        theirs = measure(dialog_form(dialog), Keys{"\x1bOB", "\x1bOA", "\r"}, idle_seconds, true);
    const bool d = !dialog.empty();
    std::vector<Starter> starters = {
        {{BARE_FRAME, first_frame(program)}}, {{program}, true}, {{program}, false}};
    if (d) starters.push_back({dialog_form(dialog)});
    const std::vector<Start> started = starts(starters);
    const Start& bare = started[0];
    ours.first_ms = started[2].ms;
    if (d) theirs.first_ms = started[3].ms;
    Run answered = measure({program}, Keys{"\x1b[B", "\x1b[A", "\x1b[21~"}, 0, false, true);
    answered.first_ms = started[1].ms;
    const auto their = [d](const std::string& s) { return d ? s : std::string("-"); };

    std::printf("terminal benchmark: %s, 80 x 25, TERM=xterm-256color, UTF-8\n", argv[1]);
    if (!d) std::printf("  (dialog is not installed: its column is left empty)\n");
    line("", "cfgtova", "dialog --form", "ratio");
    line("first frame (bytes)", fmt("%.0f", static_cast<double>(ours.first_frame)),
         their(fmt("%.0f", static_cast<double>(theirs.first_frame))),
         d ? ratio(static_cast<double>(ours.first_frame), static_cast<double>(theirs.first_frame))
           : "");
    line("start to first frame (ms, median)", fmt("%.1f", ours.first_ms),
         their(fmt("%.1f", theirs.first_ms)), d ? ratio(ours.first_ms, theirs.first_ms) : "");
    line("per typed character (bytes)", fmt("%.2f", ours.typed.mean()),
         their(fmt("%.2f", theirs.typed.mean())), "");
    line("per move (bytes)", fmt("%.1f", ours.moves.mean()),
         their(fmt("%.1f", theirs.moves.mean())), "");
    line("  max", fmt("%.0f", static_cast<double>(ours.moves.max())),
         their(fmt("%.0f", static_cast<double>(theirs.moves.max()))), "");
    line("  changed cells' UTF-8 bytes", fmt("%.1f", ours.move_cells.mean()),
         their(fmt("%.1f", theirs.move_cells.mean())), "");
    line("  bytes / changed UTF-8 bytes", fmt("%.2f", move_ratio(ours).mean),
         their(fmt("%.2f", move_ratio(theirs).mean)), "");
    line("    worst move (bytes/changed)", worst_move(move_ratio(ours)),
         their(worst_move(move_ratio(theirs))), "");
    line("leaving (bytes)", fmt("%.0f", static_cast<double>(ours.exit_bytes)),
         their(fmt("%.0f", static_cast<double>(theirs.exit_bytes))), "");
    line("peak memory VmHWM (KiB)", fmt("%.0f", static_cast<double>(ours.peak_kb)),
         their(fmt("%.0f", static_cast<double>(theirs.peak_kb))),
         d ? ratio(static_cast<double>(ours.peak_kb), static_cast<double>(theirs.peak_kb)) : "");
    const std::string idle = "idle " + std::to_string(idle_seconds) + " s: ";
    line((idle + "CPU (s)").c_str(), fmt("%.3f", ours.idle_cpu),
         their(fmt("%.3f", theirs.idle_cpu)), "");
    line((idle + "wake-ups").c_str(),
         fmt("%.0f", static_cast<double>(ours.idle_vol + ours.idle_invol)),
         their(fmt("%.0f", static_cast<double>(theirs.idle_vol + theirs.idle_invol))), "");
    line((idle + "output (bytes)").c_str(), fmt("%.0f", static_cast<double>(ours.idle_bytes)),
         their(fmt("%.0f", static_cast<double>(theirs.idle_bytes))), "");
    line("exit status", fmt("%.0f", ours.status), their(fmt("%.0f", theirs.status)), "");
    std::printf("  on a terminal that answers at once (the others never answer):\n");
    line("first frame (bytes)", fmt("%.0f", static_cast<double>(answered.first_frame)), "-", "");
    line("start to first frame (ms, median)", fmt("%.1f", answered.first_ms), "-", "");
    line("per move (bytes)", fmt("%.1f", answered.moves.mean()), "-", "");
    line("  max", fmt("%.0f", static_cast<double>(answered.moves.max())), "-", "");
    line("  bytes / changed UTF-8 bytes", fmt("%.2f", move_ratio(answered).mean), "-", "");
    line("exit status", fmt("%.0f", answered.status), "-", "");

    std::printf(
        "  start-up beside a bare C program (setupterm, then the same first frame in one "
        "write),\n  41 starts each in turns, medians:\n");
    std::printf("  %-30s %10s %8s %14s %8s\n", "", "first (ms)", "x bare", "peak (KiB)", "x bare");
    const auto row = [&](const char* what, const Start& s) {
        std::printf("  %-30s %10.2f %8s %14.0f %8s\n", what, s.ms, ratio(s.ms, bare.ms).c_str(),
                    s.peak_kb, ratio(s.peak_kb, bare.peak_kb).c_str());
    };
    row("bare C program", bare);
    row("cfgtova, answering terminal", started[1]);
    row("cfgtova, silent terminal", started[2]);
    if (d) row("dialog --form", started[3]);
    // What bounds the answering start: the answer's trip, which the first
    // frame waits for, beside the least trip a pseudo-terminal allows.
    std::printf(
        "  the answering terminal answered at %.2f ms (median), the first frame was out %.2f ms "
        "later;\n  one byte each way through a pseudo-terminal: %.0f us (median of 200)\n",
        started[1].answered_ms, started[1].ms - started[1].answered_ms, pty_round_trip_us());
    return 0;
}
