/*
 * Runs a program on a pseudo-terminal while the test plays the terminal through the master end.
 * The constructor forks and execs; writing and reading then go through master_ until hang_up
 * closes it. read_quiet and send_until drain the same stream, so bytes taken by one are not seen
 * by the other, and only send_until adds to seen_. wait_exit reaps the child and clears pid_,
 * which leaves the destructor nothing to kill.
 */
#include "tests/support/pty.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/process.h"

namespace support {

PtyChild::PtyChild(const std::string& program, PtyOptions options) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    // The parent leaves here, also when the fork failed and pid_ is -1; everything below runs in
    // the child.
    if (pid_ != 0) return;
    // Ignored and blocked signals both stay so across exec, so the program has them from its first
    // instruction.
    if (options.hangup == Hangup::Ignored) ::signal(SIGHUP, SIG_IGN);
    if (options.hangup == Hangup::Blocked) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGHUP);
        ::sigprocmask(SIG_BLOCK, &set, nullptr);
    }
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", options.term.c_str(), 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // putenv keeps the pointer instead of a copy; `options` lives until exec replaces the process.
    for (std::string& e : options.env) ::putenv(e.data());
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

PtyChild::~PtyChild() {
    if (master_ >= 0) ::close(master_);
    // A result of 0 means still running. The second wait, after SIGKILL, leaves no zombie behind.
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void PtyChild::write(std::string_view bytes) const {
    (void)::write(master_, bytes.data(), bytes.size());
}

std::string PtyChild::read_quiet(std::chrono::milliseconds quiet) const {
    std::string out;
    pollfd p{master_, POLLIN, 0};
    char buf[8192];
    while (::poll(&p, 1, static_cast<int>(quiet.count())) > 0) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        // On Linux, reading the master fails with EIO once the program's side is closed, so a
        // negative count is an ordinary end too.
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

bool PtyChild::send_until(const std::string& keys, const std::string& text) {
    if (!keys.empty() && ::write(master_, keys.data(), keys.size()) < 0) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buf[8192];
    // The search covers all of seen_, so text shown before these keys were sent satisfies it at
    // once, without a read.
    while (seen_.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        seen_.append(buf, static_cast<std::size_t>(n));
    }
    return seen_.find(text) != std::string::npos;
}

void PtyChild::hang_up() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

std::optional<PtyExit> PtyChild::wait_exit(double seconds) {
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    // wait4 reaps the child as waitpid does and also gives the resource usage of that one child.
    if (!eventually([&] { return ::wait4(pid_, &status, WNOHANG, &usage) == pid_; }, seconds))
        return std::nullopt;
    pid_ = -1;
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return PtyExit{status, cpu};
}

}  // namespace support
