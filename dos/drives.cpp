#include "dos/drives.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "dos/drivetargets.h"
#include "dos/fatimage.h"
#include "dos/files.h"
#include "pc/ascii.h"
#include "pc/machine.h"

namespace dos::drives {
namespace {

struct Mapping {
    const char* variable;
    const char* fallback;
};
constexpr std::array<Mapping, kDrives> kMappings{{
    {"TOVA_DRIVE_A", "/media/floppy0"},
    {"TOVA_DRIVE_B", "/media/floppy1"},
}};

constexpr int kProbeMillis = 1000;
constexpr std::string_view kDosPunctuation = "!#$%&'()-@^_`{}~";

// Probes that overran their second, killed but perhaps stuck in the kernel
// (a floppy drive retrying); reaped once they finally go.
std::vector<pid_t> g_lingering;

void reap_lingering() {
    std::erase_if(g_lingering, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool directory_writable(const char* path) {
    struct statvfs fs {};
    return ::faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) == 0 && ::statvfs(path, &fs) == 0 &&
           (fs.f_flag & ST_RDONLY) == 0;
}

bool device_reads(const char* path, std::span<const dev_t> mounted, dev_t rdev) {
    if (std::find(mounted.begin(), mounted.end(), rdev) != mounted.end()) return false;
    // Not O_NDELAY: that open succeeds with no disk in the drive.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int sector = 512;
    if (::ioctl(fd, BLKSSZGET, &sector) != 0 || sector < 512 || sector > 4096) sector = 512;
    std::array<std::uint8_t, 4096> buf;
    ssize_t got = ::pread(fd, buf.data(), static_cast<std::size_t>(sector), sector);
    ::close(fd);
    return got == sector;
}

bool image_reads(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fat::readable(fd);
    ::close(fd);
    return ok;
}

// Runs in the forked child: system calls and the stack only.
bool probe(const char* path, std::span<const dev_t> mounted) {
    struct stat st {};
    if (::stat(path, &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return directory_writable(path);
    if (S_ISREG(st.st_mode)) return image_reads(path);
    if (S_ISBLK(st.st_mode)) return device_reads(path, mounted, st.st_rdev);
    return false;
}

// Waits for one byte on `fd` until `deadline`.
bool read_answer(int fd, std::chrono::steady_clock::time_point deadline, char& answer) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) return false;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        ssize_t n = ::read(fd, &answer, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1;
    }
}

}  // namespace

void detail::default_signals_in_child() {
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::string target(int drive) {
    if (drive < 0 || drive >= kDrives) return {};
    const Mapping& m = kMappings[static_cast<std::size_t>(drive)];
    const char* value = std::getenv(m.variable);
    return value != nullptr && *value != '\0' ? value : m.fallback;
}

Kind kind_of(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return Kind::None;
    if (S_ISDIR(st.st_mode)) return Kind::Directory;
    if (S_ISREG(st.st_mode)) return Kind::Image;
    if (S_ISBLK(st.st_mode)) return Kind::Device;
    return Kind::None;
}

// The drive test comes right before each copy, and a real floppy takes
// seconds: what the program has drawn so far ("Okay, copying files...") is
// shown while the drive works.
bool ready(int drive) {
    pc::show_display();
    return ready_at(target(drive));
}

// The test runs in a child process so that a path that hangs (a floppy drive
// spinning on no disk, a dead network mount) costs a second, not minutes.
bool ready_at(const std::string& path) {
    if (path.empty()) return false;
    reap_lingering();
    std::vector<dev_t> mounted = detail::mounted_devices();
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProbeMillis);
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        return false;
    }
    if (pid == 0) {
        detail::default_signals_in_child();
        ::close(pipefd[0]);
        char answer = probe(path.c_str(), mounted) ? '1' : '0';
        ssize_t ignored = ::write(pipefd[1], &answer, 1);
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipefd[1]);
    char answer = 0;
    bool answered = read_answer(pipefd[0], deadline, answer);
    ::close(pipefd[0]);
    if (answered) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    } else {
        ::kill(pid, SIGKILL);
        if (::waitpid(pid, nullptr, WNOHANG) == 0) g_lingering.push_back(pid);
    }
    return answered && answer == '1';
}

std::optional<std::string> dos_name(std::string_view name) {
    std::string out;
    std::size_t dot = std::string_view::npos;
    for (char c : name) {
        c = pc::ascii_upper(c);
        bool plain = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     kDosPunctuation.find(c) != std::string_view::npos;
        if (c == '.' && dot == std::string_view::npos) {
            dot = out.size();
        } else if (!plain) {
            return std::nullopt;
        }
        out += c;
    }
    std::size_t base = dot == std::string_view::npos ? out.size() : dot;
    std::size_t ext = dot == std::string_view::npos ? 0 : out.size() - dot - 1;
    if (base == 0 || base > 8 || ext > 3) return std::nullopt;
    if (dot != std::string_view::npos && ext == 0) out.pop_back();  // "NAME." is NAME
    return out;
}

bool put_file(int drive, std::string_view name, std::span<const std::uint8_t> data) {
    return put_file_at(target(drive), name, data);
}

bool put_file_at(const std::string& path, std::string_view name,
                 std::span<const std::uint8_t> data) {
    auto name83 = dos_name(name);
    if (!name83) return false;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return detail::put_in_directory(path, *name83, data);
    if (S_ISBLK(st.st_mode)) {
        auto mounted = detail::mounted_devices();
        if (std::find(mounted.begin(), mounted.end(), st.st_rdev) != mounted.end()) return false;
    }
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))
        return detail::put_with_mtools(path, *name83, data);
    return false;
}

std::FILE* open_read(int drive, std::string_view name) {
    std::string path = target(drive);
    switch (kind_of(path)) {
        case Kind::Directory: return files::open_read(name, path);
        case Kind::Image:
        case Kind::Device: {
            auto name83 = dos_name(name);
            return name83 ? detail::read_with_mtools(path, *name83) : nullptr;
        }
        case Kind::None: break;
    }
    return nullptr;
}

}  // namespace dos::drives
