// A tool runs in a session with no terminal, so it can ask nothing, with
// standard input from /dev/null, its output discarded, and an environment
// of ours: HOME and MTOOLSRC point where no configuration file can be, and
// every global mtools variable is set, so no ~/.mtoolsrc or exported
// MTOOLS_* can change what it does.
#include "dos/tools.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/fd.h"

namespace dos::drives::detail {
namespace {

constexpr std::array<const char*, 3> kToolDirs{"/usr/local/bin", "/usr/bin", "/bin"};
// A real floppy takes most of a minute for a full disk; a stuck one is killed.
constexpr auto kToolTimeout = std::chrono::seconds(180);
// The descriptors kSourcePath and kImagePath name.
constexpr int kSourceFd = 3;
constexpr int kImageFd = 4;

std::string find_tool(const char* name) {
    for (const char* dir : kToolDirs) {
        std::string path = std::string(dir) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

std::vector<std::string> tool_environment() {
    std::vector<std::string> env{
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "HOME=/dev/null",  // so ~/.mtoolsrc is /dev/null/.mtoolsrc, which cannot exist
        "MTOOLSRC=/dev/null",
        "LC_ALL=C",
        "MTOOLS_SKIP_CHECK=0",
        "MTOOLS_FAT_COMPATIBILITY=0",
        "MTOOLS_LOWER_CASE=0",
        "MTOOLS_NO_VFAT=1",  // plain short entries, as DOS writes them
        "MTOOLS_DOTTED_DIR=0",
        "MTOOLS_NAME_NUMERIC_TAIL=1",
        "MTOOLS_TWENTY_FOUR_HOUR_CLOCK=1",
        "MTOOLS_LOCK_TIMEOUT=2",  // an emulator holding the image: fail, not hang
    };
    // File times on FAT are local times.
    if (const char* tz = std::getenv("TZ")) env.push_back(std::string("TZ=") + tz);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// While a child runs, SIGCHLD must not be ignored, or its exit status is lost.
class DefaultChildSignal {
  public:
    DefaultChildSignal() {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(SIGCHLD, &dfl, &old_);
    }
    ~DefaultChildSignal() { ::sigaction(SIGCHLD, &old_, nullptr); }
    DefaultChildSignal(const DefaultChildSignal&) = delete;
    DefaultChildSignal& operator=(const DefaultChildSignal&) = delete;

  private:
    struct sigaction old_ {};
};

// In the forked child: `fd` as descriptor `at`, kept across exec (dup2 onto
// itself would keep close-on-exec).
bool place(int fd, int at) {
    if (fd == at) return ::fcntl(at, F_SETFD, 0) == 0;
    return ::dup2(fd, at) == at;
}

// Waits for the child, killing it (and what it started) at `deadline`. A
// pidfd turns the wait into one poll; without one (a kernel before 5.3)
// the child is asked after every short sleep.
bool wait_for(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
    // The system call itself: glibc 2.36's <sys/pidfd.h> cannot be used from C++.
    const base::Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    bool timed_out = false;
    if (pidfd) {
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{pidfd.get(), POLLIN, 0};
            int r = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
            if (r < 0 && errno == EINTR) continue;
            timed_out = r == 0;
            break;
        }
    } else {
        for (;;) {
            pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) return true;
            if (r < 0 && errno != EINTR) return false;
            if (std::chrono::steady_clock::now() >= deadline) {
                timed_out = true;
                break;
            }
            ::poll(nullptr, 0, 10);
        }
    }
    if (timed_out) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return !timed_out;
}

}  // namespace

void default_signals_in_child() {
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool run_tool(const char* tool, std::vector<std::string> args, ToolFds fds, Session session) {
    std::string path = find_tool(tool);
    if (path.empty()) return false;
    args.insert(args.begin(), path);
    std::vector<std::string> env = tool_environment();
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    DefaultChildSignal child_signal;

    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        default_signals_in_child();
        if (session == Session::Own) ::setsid();
        // Out of the way of the places they go to, wherever they were opened.
        auto lift = [](int fd) {
            return fd >= 0 && fd <= kImageFd ? ::fcntl(fd, F_DUPFD, kImageFd + 1) : fd;
        };
        int source = lift(fds.source), image = lift(fds.image), out = lift(fds.out);
        if (source >= 0 && !place(source, kSourceFd)) ::_exit(127);
        if (image >= 0 && !place(image, kImageFd)) ::_exit(127);
        if (out >= 0 && !place(out, 1)) ::_exit(127);
        int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd < 0 || !place(null_fd, 0) || !place(null_fd, 2)) ::_exit(127);
        if (out < 0 && !place(null_fd, 1)) ::_exit(127);
        ::close_range(kImageFd + 1, ~0U, 0);
        if (source < 0) ::close(kSourceFd);
        if (image < 0) ::close(kImageFd);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    if (!wait_for(pid, std::chrono::steady_clock::now() + kToolTimeout, status)) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool in_worker(const std::function<bool(Session)>& job) {
    DefaultChildSignal child_signal;
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        default_signals_in_child();
        ::setsid();
        int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd < 0 || !place(null_fd, 0) || !place(null_fd, 1) || !place(null_fd, 2))
            ::_exit(1);
        ::_exit(job(Session::Worker) ? 0 : 1);
    }
    int status = 0;
    // A copy, then the quick runs that name or remove it.
    if (!wait_for(pid, std::chrono::steady_clock::now() + 2 * kToolTimeout, status)) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace dos::drives::detail
