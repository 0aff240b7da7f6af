// Floppy images and block devices as drives, written through mtools.
//
// mcopy runs directly (fork and exec, no shell) with -o so it never asks, in
// a session of its own with no terminal, standard input from /dev/null and
// its output discarded, and an environment of ours: HOME and MTOOLSRC point
// where no configuration file can be, and every global mtools variable is
// set, so no ~/.mtoolsrc or exported MTOOLS_* can change what it does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/drivetargets.h"
#include "dos/fatimage.h"
#include "dos/files.h"

namespace dos::drives::detail {
namespace {

constexpr std::array<const char*, 3> kToolDirs{"/usr/local/bin", "/usr/bin", "/bin"};
// A real floppy takes most of a minute for a full disk; a stuck one is killed.
constexpr auto kToolTimeout = std::chrono::seconds(180);
constexpr int kSourceFd = 3;
constexpr int kImageFd = 4;
constexpr const char* kSourcePath = "/dev/fd/3";
// mtools reads "@@offset" and other forms in an image name: it is given the
// image we opened under a name of ours, which also pins the file we checked.
constexpr const char* kImagePath = "/dev/fd/4";

// Set in the worker that replaces a file beside the old one: its tools stay
// in its process group, so that its deadline ends them with it.
bool g_in_worker = false;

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

// While a tool runs, SIGCHLD must not be ignored, or its exit status is lost.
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

// What a tool gets besides /dev/null: each descriptor, or -1 for none.
struct ToolFds {
    int source = -1;  // becomes kSourceFd
    int image = -1;   // becomes kImageFd
    int out = -1;     // standard output; /dev/null when -1
};

// Waits for the child, killing it (and what it started) at `deadline`. A
// pidfd turns the wait into one poll; without one (a kernel before 5.3)
// the child is asked after every short sleep.
bool wait_for(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
    // The system call itself: glibc 2.36's <sys/pidfd.h> cannot be used from C++.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool timed_out = false;
    if (pidfd >= 0) {
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{pidfd, POLLIN, 0};
            int r = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
            if (r < 0 && errno == EINTR) continue;
            timed_out = r == 0;
            break;
        }
        ::close(pidfd);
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

// Runs an mtools program with the descriptors of `fds`. True when it exits
// with status 0.
bool run_tool(const char* tool, std::vector<std::string> args, ToolFds fds) {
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
        if (!g_in_worker) ::setsid();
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

struct Found {
    std::optional<fat::Entry> entry;
    bool ok = false;
};

Found read_entry(int image, const std::string& name83) {
    Found f;
    f.entry = fat::find_in_root(image, name83, f.ok);
    return f;
}

// A file descriptor closed when it goes.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// The temporary folder the environment names, as the standard library's
// temp_directory_path() finds it (which would bring its locale code along).
const char* temp_dir() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
        if (const char* dir = ::secure_getenv(name)) return dir;
    return "/tmp";
}

// An unnamed file for what mtype reads: on disk where the temporary folder
// allows it, so a large file does not sit in memory.
int scratch_file() {
    int fd = ::open(temp_dir(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    return fd >= 0 ? fd : ::memfd_create("tova-read", MFD_CLOEXEC);
}

}  // namespace

namespace {

bool mtools_on(int image, const char* tool, std::vector<std::string> args) {
    args.insert(args.begin(), {"-i", kImagePath});
    return run_tool(tool, std::move(args), {.image = image});
}

// Temporaries of ours in the root whose writer is gone: on a floppy one
// takes the room every later copy needs.
void remove_leftovers(int image) {
    auto names = fat::root_names(image);
    if (!names) return;
    std::vector<std::string> gone;
    for (const std::string& name : *names)
        if (files::short_temporary_left(name)) gone.push_back("::" + name);
    if (!gone.empty()) mtools_on(image, "mdel", gone);
}

// Runs `job` in a process of its own, in a session of its own without the
// terminal, as a tool runs: a signal that ends the program meanwhile leaves
// it to finish the replacement or remove the temporary, never to leave a
// temporary beside the old file.
template <class Job>
bool in_worker(Job job) {
    DefaultChildSignal child_signal;
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        default_signals_in_child();
        ::setsid();
        g_in_worker = true;
        int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd < 0 || !place(null_fd, 0) || !place(null_fd, 1) || !place(null_fd, 2))
            ::_exit(1);
        ::_exit(job() ? 0 : 1);
    }
    int status = 0;
    // A copy, then the quick runs that name or remove it.
    if (!wait_for(pid, std::chrono::steady_clock::now() + 2 * kToolTimeout, status)) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A name of ours that nothing in the root answers to.
std::optional<std::string> free_temporary_name(int image) {
    for (unsigned slot = 0; slot < files::kShortTemporarySlots; ++slot) {
        std::string name = files::short_temporary_name(slot);
        Found f = read_entry(image, name);
        if (!f.ok) return std::nullopt;
        if (!f.entry) return name;
    }
    return std::nullopt;
}

bool holds_copy(const Found& f, std::uint64_t size) {
    return f.ok && f.entry && !f.entry->is_directory() && f.entry->size == size;
}

// The new file copied beside the old one under a temporary name, then moved
// over it: a failure up to the move leaves the old file as it was.
bool put_beside(int image, const std::string& name83, std::FILE* source, std::uint64_t size,
                const fat::Entry& old) {
    auto temp = free_temporary_name(image);
    if (!temp) return false;
    const std::string temp_dest = "::" + *temp, dest = "::" + name83;
    // -D s: should the name be taken after all, skip rather than ask.
    bool copied = run_tool("mcopy", {"-D", "s", "-i", kImagePath, kSourcePath, temp_dest},
                           {.source = ::fileno(source), .image = image});
    if (copied && holds_copy(read_entry(image, *temp), size)) {
        // mmove -o drops the old file and gives the temporary's clusters its
        // name in one run; should it stop between the two, the new file is
        // whole under our name.
        bool moved = mtools_on(image, "mmove", {"-o", temp_dest, dest});
        Found after = read_entry(image, name83);
        if (moved && holds_copy(after, size) && !read_entry(image, *temp).entry) return true;
        // The old file gone and the new one whole under our name: finish.
        if (after.ok && !after.entry && holds_copy(read_entry(image, *temp), size))
            return mtools_on(image, "mren", {temp_dest, dest}) &&
                   holds_copy(read_entry(image, name83), size);
        if (!after.ok || after.entry != old) return false;
    }
    if (read_entry(image, *temp).entry) mtools_on(image, "mdel", {temp_dest});
    return false;
}

// The new file written under its own name, as DOS writes it, where the disk
// holds it only once the old one is gone (or there is no old one).
bool put_in_place(int image, const std::string& name83, std::FILE* source, std::uint64_t size,
                  const std::optional<fat::Entry>& old) {
    const std::string dest = "::" + name83;
    bool copied = run_tool("mcopy", {"-o", "-i", kImagePath, kSourcePath, dest},
                           {.source = ::fileno(source), .image = image});
    Found after = read_entry(image, name83);
    if (copied && holds_copy(after, size)) return true;
    // Whatever stands under the name now and is not the old file untouched
    // is a part of the new one.
    if (after.entry && after.entry != old) mtools_on(image, "mdel", {dest});
    return false;
}

}  // namespace

bool put_with_mtools(const std::string& path, const std::string& name83, std::FILE* source) {
    struct stat src {};
    if (::fstat(::fileno(source), &src) != 0 || !S_ISREG(src.st_mode) || src.st_size < 0 ||
        static_cast<std::uint64_t>(src.st_size) > fat::kMaxFileBytes)
        return false;
    const auto size = static_cast<std::uint64_t>(src.st_size);
    Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) return false;
    const int image = fd.get();
    remove_leftovers(image);
    auto space = fat::space_for(image, name83, size);
    // A read-only file stays as DOS keeps it, for root too; a directory of
    // that name would receive the copy inside it.
    if (!space || !fat::fits(*space)) return false;
    const std::optional<fat::Entry>& old = space->existing;
    if (old && (old->is_read_only() || old->is_directory())) return false;
    if (old && fat::fits_beside(*space))
        return in_worker([&] { return put_beside(image, name83, source, size, *old); });
    return put_in_place(image, name83, source, size, old);
}

std::FILE* read_with_mtools(const std::string& path, const std::string& name83) {
    Fd image(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    Fd out(scratch_file());
    if (image.get() < 0 || out.get() < 0) return nullptr;
    // What a copy onto the image would accept too: a plain file in a root
    // directory that reads to its end.
    Found file = read_entry(image.get(), name83);
    if (!file.ok || !file.entry || file.entry->is_directory()) return nullptr;
    if (!run_tool("mtype", {"-i", kImagePath, "::" + name83},
                  {.image = image.get(), .out = out.get()}) ||
        ::lseek(out.get(), 0, SEEK_SET) != 0)
        return nullptr;
    std::FILE* f = ::fdopen(out.get(), "rb");
    if (f != nullptr) out.release();
    return f;
}

}  // namespace dos::drives::detail
