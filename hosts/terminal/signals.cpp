#include "hosts/terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "base/tempfiles.h"

namespace hosts::term {
namespace {

// Everything the handlers touch is plain static data, set before the
// handlers can need it and never freed.
constexpr std::size_t kSequenceMax = 512;
struct Sequence {
    std::array<char, kSequenceMax> bytes{};
    std::size_t size = 0;
    void set(std::string_view s) {
        size = std::min(s.size(), bytes.size());
        std::memcpy(bytes.data(), s.data(), size);
    }
};

Sequence g_enter;
Sequence g_leave;
termios g_saved{};
termios g_raw{};
int g_in_fd = -1;
int g_out_fd = -1;
volatile sig_atomic_t g_active = 0;
int g_pipe[2] = {-1, -1};

constexpr std::array<int, 9> kTerminating = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV,
                                             SIGBUS,  SIGFPE, SIGILL,  SIGABRT};
constexpr std::array<int, 3> kRespectIgnored = {SIGHUP, SIGINT, SIGQUIT};

void write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void notify(char what) {
    const int saved = errno;
    if (g_pipe[1] >= 0) (void)::write(g_pipe[1], &what, 1);
    errno = saved;
}

void reenter() {
    ::tcsetattr(g_in_fd, TCSANOW, &g_raw);
    write_all(g_out_fd, g_enter.bytes.data(), g_enter.size);
    g_active = 1;
}

void on_terminating(int sig) {
    restore_terminal();
    // Half-written files here and in a floppy's folder.
    base::remove_temporaries();
    // SA_RESETHAND put the default action back and SA_NODEFER lets it in.
    ::raise(sig);
    ::_exit(128 + sig);
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    // One restore at a time: the other terminating signals wait.
    for (int s : kTerminating)
        if (s != sig) sigaddset(&sa.sa_mask, s);
    ::sigaction(sig, &sa, nullptr);
}

void on_stop(int sig) {
    const int saved = errno;
    const bool was_active = g_active != 0;
    restore_terminal();
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);  // stopped here until SIGCONT
    install(sig, on_stop, SA_RESTART);
    if (was_active) reenter();
    notify('C');
    errno = saved;
}

void on_continue(int) {
    const int saved = errno;
    // After SIGSTOP, which cannot be caught, a shell may have reset the modes.
    if (g_active != 0) reenter();
    notify('C');
    errno = saved;
}

void on_resize(int) {
    notify('W');
}

}  // namespace

void install_signal_handlers() {
    if (g_pipe[0] < 0 && ::pipe(g_pipe) == 0) {
        for (int fd : g_pipe) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }
    for (int sig : kTerminating) {
        if (std::find(kRespectIgnored.begin(), kRespectIgnored.end(), sig) !=
            kRespectIgnored.end()) {
            struct sigaction old {};
            ::sigaction(sig, nullptr, &old);
            if (old.sa_handler == SIG_IGN) continue;
        }
        install(sig, on_terminating, SA_RESETHAND | SA_NODEFER);
    }
    install(SIGTSTP, on_stop, SA_RESTART);
    install(SIGCONT, on_continue, SA_RESTART);
    install(SIGWINCH, on_resize, SA_RESTART);
}

int signal_pipe() {
    return g_pipe[0];
}

SignalEvents take_signal_events() {
    SignalEvents ev;
    char buf[64];
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == 'W') ev.resized = true;
            if (buf[i] == 'C') ev.continued = true;
        }
    }
    return ev;
}

bool enter_terminal(int in_fd, int out_fd, std::string_view enter, std::string_view leave) {
    termios saved{};
    if (::tcgetattr(in_fd, &saved) != 0) return false;
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    // Block the terminating signals while the state is half set.
    sigset_t block, old;
    sigemptyset(&block);
    for (int s : kTerminating) sigaddset(&block, s);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    g_saved = saved;
    g_raw = raw;
    g_in_fd = in_fd;
    g_out_fd = out_fd;
    g_enter.set(enter);
    g_leave.set(leave);
    const bool ok = ::tcsetattr(in_fd, TCSANOW, &raw) == 0;
    if (ok) {
        write_all(out_fd, g_enter.bytes.data(), g_enter.size);
        g_active = 1;
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

void restore_terminal() {
    if (g_active == 0) return;
    g_active = 0;
    write_all(g_out_fd, g_leave.bytes.data(), g_leave.size);
    ::tcsetattr(g_in_fd, TCSANOW, &g_saved);
}

}  // namespace hosts::term
