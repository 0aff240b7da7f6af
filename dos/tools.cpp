// A tool runs in a session with no terminal, so it can ask nothing, with
// standard input from /dev/null, its output discarded (its errors kept for
// the cause of a failure), and an environment
// of ours: HOME and MTOOLSRC point where no configuration file can be, and
// every global mtools variable is set, so no ~/.mtoolsrc or exported
// MTOOLS_* can change what it does.
#include "dos/tools.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/fd.h"
#include "dos/paths.h"

namespace dos::drives::detail {
namespace {

constexpr std::array<const char*, 3> kToolDirs{"/usr/local/bin", "/usr/bin", "/bin"};
// A real floppy takes most of a minute for a full disk; a stuck one is killed.
constexpr auto kToolTimeout = std::chrono::seconds(180);
// The descriptors kSourcePath and kImagePath name.
constexpr int kSourceFd = 3;
constexpr int kImageFd = 4;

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

bool trusted_owner(const struct stat& st) {
    return st.st_uid == 0 || st.st_uid == ::geteuid();
}

// Nobody but root or this user could put another file where this one is,
// or change what it holds.
bool trusted(const struct stat& st) {
    return trusted_owner(st) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The parts of a path, last first, to be taken from the back.
void push_parts(std::vector<std::string>& todo, std::string_view path) {
    const std::vector<std::string_view> parts = paths::components(path);
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

// The first line of what a tool wrote on standard error, if anything.
std::string first_line(int fd) {
    std::array<char, 512> buf{};
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), 0);
    if (n <= 0) return {};
    std::string line(buf.data(), static_cast<std::size_t>(n));
    line = line.substr(0, line.find('\n'));
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return line;
}

// What the tool's process needs from us, prepared before it starts.
struct ToolStart {
    int source, image, errors, program;
    char* const* argv;
    char* const* envp;
};

// The tool's process until it execs: system calls only, on a stack of its
// own in our memory. Not instrumented: its frame leaves no sanitizer marks.
[[gnu::no_sanitize_address]] int exec_tool(void* arg) {
    const ToolStart& t = *static_cast<const ToolStart*>(arg);
    default_signals_in_child();
    ::setsid();
    // Out of the way of the places they go to, wherever they were opened.
    auto lift = [](int fd) {
        return fd >= 0 && fd <= kImageFd ? ::fcntl(fd, F_DUPFD, kImageFd + 1) : fd;
    };
    const int source = lift(t.source), image = lift(t.image), err = lift(t.errors);
    // Executed from; close-on-exec, so no tool sees it.
    const int exe =
        t.program > kImageFd ? t.program : ::fcntl(t.program, F_DUPFD_CLOEXEC, kImageFd + 1);
    if (source >= 0 && !place(source, kSourceFd)) ::_exit(127);
    if (image >= 0 && !place(image, kImageFd)) ::_exit(127);
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0 || !place(null_fd, 0) || !place(null_fd, 1)) ::_exit(127);
    if (!place(err >= 0 ? err : null_fd, 2)) ::_exit(127);
    if (source < 0) ::close(kSourceFd);
    if (image < 0) ::close(kImageFd);
    if (exe < 0) ::_exit(127);
    if (exe > kImageFd + 1) ::close_range(kImageFd + 1, static_cast<unsigned>(exe) - 1, 0);
    ::close_range(static_cast<unsigned>(exe) + 1, ~0U, 0);
    ::execveat(exe, "", t.argv, t.envp, AT_EMPTY_PATH);
    ::_exit(127);
}

}  // namespace

pid_t start_sharing_memory(int (*run)(void*), void* arg) {
    alignas(16) std::array<std::byte, 32768> stack;
    sigset_t all, saved;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t pid =
        ::clone(run, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, arg);
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    errno = error;
    return pid;
}

void default_signals_in_child() {
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

Status open_trusted(const std::string& path, base::Fd& out) {
    if (path.empty() || path[0] != '/') return failure("not an absolute path", path);
    auto refused = [&](const char* why) { return Status(failure(why, path)); };
    base::Fd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!at || ::fstat(at.get(), &st) != 0) return system_failure(errno, path);
    if (!trusted(st)) return refused("a folder on the way that others may change");
    std::vector<std::string> todo;
    push_parts(todo, path);
    int links = 0;
    while (!todo.empty()) {
        const std::string name = std::move(todo.back());
        todo.pop_back();
        if (name == ".") continue;
        base::Fd next(::openat(at.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next || ::fstat(next.get(), &st) != 0) return system_failure(errno, path);
        if (S_ISLNK(st.st_mode)) {
            if (!trusted_owner(st)) return refused("a link of another user on the way");
            if (++links > paths::kMaxLinks) return system_failure(ELOOP, path);
            std::array<char, 4096> target{};
            const ssize_t n = ::readlinkat(next.get(), "", target.data(), target.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
                return system_failure(n < 0 ? errno : ENAMETOOLONG, path);
            const std::string_view to(target.data(), static_cast<std::size_t>(n));
            if (to[0] == '/') {
                at.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!at) return system_failure(errno, path);
            }
            push_parts(todo, to);
            continue;
        }
        if (!trusted(st)) return refused("owned by another user or writable by others");
        if (S_ISDIR(st.st_mode)) {
            at = std::move(next);
            continue;
        }
        if (!todo.empty()) return system_failure(ENOTDIR, path);
        if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
            return system_failure(EACCES, path);
        out = std::move(next);
        return {};
    }
    return system_failure(EISDIR, path);
}

Status run_tool(const char* tool, std::vector<std::string> args, ToolFds fds) {
    base::Fd program;
    Status found = system_failure(ENOENT, tool);
    for (const char* dir : kToolDirs) {
        found = open_trusted(std::string(dir) + "/" + tool, program);
        if (found || found.failure().error != ENOENT) break;
    }
    if (!found) return found;
    // mtools goes by the name it is called by, whichever file it runs from.
    args.insert(args.begin(), tool);
    std::vector<std::string> env = tool_environment();
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    const base::Fd errors(::memfd_create("tova-tool-errors", MFD_CLOEXEC));
    DefaultChildSignal child_signal;

    ToolStart start{fds.source, fds.image, errors.get(), program.get(), argv.data(), envp.data()};
    const pid_t pid = start_sharing_memory(exec_tool, &start);
    if (pid < 0) return system_failure(errno, tool);
    int status = 0;
    if (!wait_for(pid, std::chrono::steady_clock::now() + kToolTimeout, status))
        return failure(std::string(tool) + ": no answer in time", {});
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    std::string said = errors ? first_line(errors.get()) : std::string();
    if (said.empty())
        said =
            WIFEXITED(status)
                ? std::string(tool) + " failed (status " + std::to_string(WEXITSTATUS(status)) + ")"
                : std::string(tool) + " ended by signal " + std::to_string(WTERMSIG(status));
    return failure(said, {});
}

}  // namespace dos::drives::detail
