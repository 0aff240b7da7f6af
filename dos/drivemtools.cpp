// Floppy images and block devices as drives, written through mtools.
//
// mcopy runs directly (fork and exec, no shell) with -o so it never asks, in
// a session of its own with no terminal, standard input from /dev/null and
// its output discarded, and an environment of ours: HOME and MTOOLSRC point
// where no configuration file can be, and every global mtools variable is
// set, so no ~/.mtoolsrc or exported MTOOLS_* can change what it does.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dos/drivetargets.h"
#include "dos/fatimage.h"

namespace dos::drives::detail {
namespace {

constexpr std::array<const char*, 3> kToolDirs{"/usr/local/bin", "/usr/bin", "/bin"};
// A real floppy takes most of a minute for a full disk; a stuck one is killed.
constexpr auto kToolTimeout = std::chrono::seconds(180);
constexpr int kSourceFd = 3;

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

// Runs an mtools program; `source_fd` (or -1) becomes fd 3, `out_fd` (or
// -1 for /dev/null) its standard output. True when it exits with status 0.
bool run_tool(const char* tool, std::vector<std::string> args, int source_fd, int out_fd) {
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
        ::setsid();
        if (source_fd >= 0 && !place(source_fd, kSourceFd)) ::_exit(127);
        if (out_fd >= 0 && !place(out_fd, 1)) ::_exit(127);
        int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd < 0 || !place(null_fd, 0) || !place(null_fd, 2)) ::_exit(127);
        if (out_fd < 0 && !place(null_fd, 1)) ::_exit(127);
        ::close_range(source_fd >= 0 ? kSourceFd + 1 : kSourceFd, ~0U, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + kToolTimeout;
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<fat::Space> read_space(const std::string& path, const std::string& name83) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto space = fat::space_for(fd, name83);
    ::close(fd);
    return space;
}

std::optional<fat::Entry> read_entry(const std::string& path, const std::string& name83) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto entry = fat::find_in_root(fd, name83);
    ::close(fd);
    return entry;
}

int memory_file(std::span<const std::uint8_t> data) {
    int fd = ::memfd_create("tova-copy", MFD_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return fd;
}

// /proc/self/mounts writes a space in a name as \040.
std::string unescape_mount_field(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        bool octal = field[i] == '\\' && i + 3 < field.size() &&
                     field.find_first_not_of("01234567", i + 1) >= i + 4;
        if (octal) {
            out += static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The whole disk a partition belongs to, from sysfs.
std::optional<dev_t> parent_disk(dev_t part) {
    std::ostringstream path;
    path << "/sys/dev/block/" << major(part) << ":" << minor(part) << "/../dev";
    std::ifstream in(path.str());
    unsigned maj = 0, min = 0;
    char colon = 0;
    if (!(in >> maj >> colon >> min) || colon != ':') return std::nullopt;
    return makedev(maj, min);
}

}  // namespace

std::vector<dev_t> mounted_devices() {
    std::vector<dev_t> out;
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string source;
        fields >> source;
        source = unescape_mount_field(source);
        struct stat st {};
        if (source.empty() || source[0] != '/' || ::stat(source.c_str(), &st) != 0 ||
            !S_ISBLK(st.st_mode))
            continue;
        out.push_back(st.st_rdev);
        if (auto disk = parent_disk(st.st_rdev)) out.push_back(*disk);
    }
    return out;
}

bool put_with_mtools(const std::string& path, const std::string& name83,
                     std::span<const std::uint8_t> data) {
    auto space = read_space(path, name83);
    if (!space || !fat::fits(*space, data.size())) return false;
    int source = memory_file(data);
    if (source < 0) return false;
    std::string dest = "::" + name83;
    bool copied = run_tool("mcopy", {"-o", "-i", path, "/dev/fd/3", dest}, source, -1);
    ::close(source);

    auto after = read_entry(path, name83);
    if (copied && after && after->size == data.size()) return true;
    // Whatever stands under the name now and is not the old file untouched
    // is a part of the new one.
    if (after && after != space->existing) run_tool("mdel", {"-i", path, dest}, -1, -1);
    return false;
}

std::FILE* read_with_mtools(const std::string& path, const std::string& name83) {
    int out = ::memfd_create("tova-read", MFD_CLOEXEC);
    if (out < 0) return nullptr;
    if (!run_tool("mtype", {"-i", path, "::" + name83}, -1, out) ||
        ::lseek(out, 0, SEEK_SET) != 0) {
        ::close(out);
        return nullptr;
    }
    std::FILE* f = ::fdopen(out, "rb");
    if (f == nullptr) ::close(out);
    return f;
}

}  // namespace dos::drives::detail
