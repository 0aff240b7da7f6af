#include "hosts/terminal/signals.h"

#include <fcntl.h>
#include <poll.h>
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
bool g_set_up = false;  // enter_terminal has run; the main program's alone
// Our modes are on the terminal.
volatile sig_atomic_t g_active = 0;
// A stop or a SIGCONT since the terminal was last taken: take it anew.
volatile sig_atomic_t g_retake = 0;
int g_pipe[2] = {-1, -1};

constexpr std::array<int, 9> kTerminating = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV,
                                             SIGBUS,  SIGFPE, SIGILL,  SIGABRT};
constexpr std::array<int, 3> kRespectIgnored = {SIGHUP, SIGINT, SIGQUIT};

// In the background a write or a change of modes would stop the program
// (SIGTTOU) wherever it stands, in a handler with the signals held too. A
// tty that is not our controlling terminal has no foreground: it is ours.
bool in_foreground() {
    const pid_t group = ::tcgetpgrp(g_in_fd);
    return group < 0 || group == ::getpgrp();
}

termios raw_from(const termios& modes) {
    termios raw = modes;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// While the modes are being taken no handler may give them back half set.
class HeldSignals {
  public:
    HeldSignals() {
        sigset_t block;
        sigemptyset(&block);
        for (int s : kTerminating) sigaddset(&block, s);
        sigaddset(&block, SIGTSTP);
        ::sigprocmask(SIG_BLOCK, &block, &old_);
    }
    ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t old_;
};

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

// Runs with every signal held (install_terminating), so that a second copy
// of this one or another in a burst cannot end the program half way: it
// waits, and dies with it.
void on_terminating(int sig) {
    restore_terminal();
    // Half-written files here and in a floppy's folder.
    base::remove_temporaries();
    // The default action, let in: the exit status says which signal it was.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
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

void install_terminating(int sig) {
    struct sigaction sa {};
    sa.sa_handler = on_terminating;
    sigfillset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
}

// A terminating signal is held (the handlers' masks hold them) until this
// returns.
bool terminating_pending() {
    sigset_t pending;
    if (::sigpending(&pending) != 0) return false;
    for (int s : kTerminating)
        if (sigismember(&pending, s) == 1) return true;
    return false;
}

void on_stop(int sig) {
    const int saved = errno;
    restore_terminal();
    // Told to end already: end rather than stop first.
    if (!terminating_pending()) {
        ::signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(sig);  // stopped here until SIGCONT
    }
    // Going on, perhaps in the background: the program takes the terminal
    // back once it is its own, and a terminating signal that came while
    // stopped acts as soon as this returns.
    install(sig, on_stop, SA_RESTART);
    g_retake = 1;
    notify('C');
    errno = saved;
}

// After SIGSTOP, which cannot be caught, a shell may have reset the modes.
void on_continue(int) {
    const int saved = errno;
    g_retake = 1;
    notify('C');
    errno = saved;
}

void on_resize(int) {
    notify('W');
}

}  // namespace

void install_signal_handlers() {
    if (g_pipe[0] < 0) (void)::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK);
    for (int sig : kTerminating) {
        if (std::find(kRespectIgnored.begin(), kRespectIgnored.end(), sig) !=
            kRespectIgnored.end()) {
            struct sigaction old {};
            ::sigaction(sig, nullptr, &old);
            if (old.sa_handler == SIG_IGN) continue;
        }
        install_terminating(sig);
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
    termios modes{};
    if (::tcgetattr(in_fd, &modes) != 0) return false;
    {
        const HeldSignals held;
        g_in_fd = in_fd;
        g_out_fd = out_fd;
        g_enter.set(enter);
        g_leave.set(leave);
        g_set_up = true;
        g_retake = 1;
    }
    if (!in_foreground()) return true;
    return take_terminal() == TerminalState::Retaken && terminal_taken();
}

TerminalState take_terminal() {
    if (!g_set_up) return TerminalState::NotOurs;
    if (g_active != 0 && g_retake == 0) return TerminalState::Ours;
    if (!in_foreground()) return TerminalState::NotOurs;
    const HeldSignals held;
    g_retake = 0;
    termios now{};
    if (::tcgetattr(g_in_fd, &now) == 0) {
        // Still our raw modes after a stop no handler saw: the saved ones stay.
        if (g_active == 0 || !same_modes(now, g_raw)) {
            g_saved = now;
            g_raw = raw_from(now);
        }
    }
    // A terminal that has gone shows up at the next read.
    if (::tcsetattr(g_in_fd, TCSANOW, &g_raw) == 0) {
        g_active = 1;
        write_all(g_out_fd, g_enter.bytes.data(), g_enter.size);
    }
    return TerminalState::Retaken;
}

bool terminal_taken() {
    return g_active != 0;
}

void wait_for_foreground() {
    ::kill(0, SIGTTIN);
    pollfd p{g_pipe[0], POLLIN, 0};
    ::poll(&p, 1, 1000);
    // Drained, or an orphaned group would spin on it; the terminal's size
    // is read anew when it is taken.
    (void)take_signal_events();
}

void restore_terminal() {
    // Nor may a signal find the terminal half given back, and skip the rest.
    const HeldSignals held;
    if (g_active == 0) return;
    g_active = 0;
    if (!in_foreground()) return;
    write_all(g_out_fd, g_leave.bytes.data(), g_leave.size);
    ::tcsetattr(g_in_fd, TCSANOW, &g_saved);
}

}  // namespace hosts::term
