// What the program costs on a terminal, measured through a pseudo-terminal
// of 80 x 25 (TERM=xterm-256color, UTF-8): bytes for the first frame, per
// typed character and per move between options; CPU time and wake-ups while
// it waits for a key; time from start to the first frame; peak memory.
//
// Usage: terminal_bench <program> [idle seconds, default 10]
// The program runs in a scratch directory and is ended with F10.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Child {
    pid_t pid = -1;
    int master = -1;
};

Child start(const char* program, const std::string& dir) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    Child c;
    c.pid = ::forkpty(&c.master, nullptr, nullptr, &ws);
    if (c.pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execl(program, program, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return c;
}

// Reads until the program has been quiet for `quiet`; the bytes and the
// time the last one came.
struct Burst {
    std::size_t bytes = 0;
    Clock::time_point last{};
};

Burst read_burst(int fd, std::chrono::milliseconds quiet) {
    Burst b;
    pollfd p{fd, POLLIN, 0};
    char buf[16384];
    while (::poll(&p, 1, static_cast<int>(quiet.count())) > 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        b.bytes += static_cast<std::size_t>(n);
        b.last = Clock::now();
    }
    return b;
}

std::size_t keystroke(const Child& c, const std::string& bytes) {
    (void)::write(c.master, bytes.data(), bytes.size());
    return read_burst(c.master, 150ms).bytes;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [idle seconds]\n", argv[0]);
        return 2;
    }
    const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    char tmpl[] = "/tmp/cfgtova-bench-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);

    const std::string program = std::filesystem::absolute(argv[1]).string();
    const auto t0 = Clock::now();
    const Child c = start(program.c_str(), dir);
    if (c.pid < 0) {
        std::perror("forkpty");
        return 1;
    }
    const Burst first = read_burst(c.master, 300ms);
    const double first_ms = std::chrono::duration<double, std::milli>(first.last - t0).count();

    // Typing into option 0, then moving down and up between options.
    Figures typed, moves;
    for (char ch : std::string("BENCHMARK")) typed.add(keystroke(c, std::string(1, ch)));
    for (int i = 0; i < 5; ++i) {
        moves.add(keystroke(c, "\x1b[B"));
        moves.add(keystroke(c, "\x1b[A"));
    }

    const long ticks_per_s = ::sysconf(_SC_CLK_TCK);
    const long vol0 = status_field(c.pid, "voluntary_ctxt_switches");
    const long invol0 = status_field(c.pid, "nonvoluntary_ctxt_switches");
    const long cpu0 = cpu_ticks(c.pid);
    const Burst idle = read_burst(c.master, std::chrono::milliseconds(idle_seconds * 1000));
    const long vol1 = status_field(c.pid, "voluntary_ctxt_switches");
    const long invol1 = status_field(c.pid, "nonvoluntary_ctxt_switches");
    const long cpu1 = cpu_ticks(c.pid);
    const long peak_kb = status_field(c.pid, "VmHWM");

    (void)::write(c.master, "\x1b[21~", 5);  // F10
    read_burst(c.master, 300ms);
    int status = 0;
    if (::waitpid(c.pid, &status, WNOHANG) == 0) {
        ::kill(c.pid, SIGTERM);
        ::waitpid(c.pid, &status, 0);
    }
    ::close(c.master);
    std::filesystem::remove_all(dir);

    std::printf("terminal benchmark: %s, 80 x 25, TERM=xterm-256color, UTF-8\n", argv[1]);
    std::printf("  first frame                    %8zu bytes\n", first.bytes);
    std::printf("  start to first frame           %8.1f ms\n", first_ms);
    std::printf("  per typed character            %8.2f bytes (max %zu, %zu keys)\n", typed.mean(),
                typed.max(), typed.v.size());
    std::printf("  per move between options       %8.1f bytes (max %zu, %zu moves)\n", moves.mean(),
                moves.max(), moves.v.size());
    std::printf("  idle %2d s: CPU                 %8.3f s\n", idle_seconds,
                static_cast<double>(cpu1 - cpu0) / static_cast<double>(ticks_per_s));
    std::printf("  idle %2d s: wake-ups            %8ld (voluntary), %ld (involuntary)\n",
                idle_seconds, vol1 - vol0, invol1 - invol0);
    std::printf("  idle %2d s: output              %8zu bytes\n", idle_seconds, idle.bytes);
    std::printf("  peak memory (VmHWM)            %8ld KiB\n", peak_kb);
    std::printf("  exit status after F10          %8d\n",
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
