#include "dos/drives.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <mntent.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "dos/drivetargets.h"
#include "dos/fatimage.h"
#include "dos/files.h"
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

// A folder that may have a floppy mounted on it. Its parent is the other
// way to tell that something is mounted: a file system of its own.
struct MountPoint {
    std::string path;
    std::string parent;
    bool listed = false;  // in the table of what is mounted
};

// The mount points a table names, as the C library reads its fields.
std::vector<std::string> mount_dirs(const char* table) {
    std::vector<std::string> out;
    std::FILE* f = ::setmntent(table, "r");
    if (f == nullptr) return out;
    while (const mntent* m = ::getmntent(f)) {
        if (m->mnt_dir != nullptr && m->mnt_dir[0] == '/') out.emplace_back(m->mnt_dir);
    }
    ::endmntent(f);
    return out;
}

// The path with no empty, "." or "name/.." parts and no slash at the end,
// read without looking at the file system. By hand: the standard library's
// path type drags its locale machinery into the program.
std::string plain_path(const std::string& p) {
    const bool absolute = !p.empty() && p.front() == '/';
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= p.size();) {
        std::size_t end = p.find('/', at);
        if (end == std::string::npos) end = p.size();
        const std::string part = p.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part != "..")
            parts.push_back(part);
        else if (!parts.empty() && parts.back() != "..")
            parts.pop_back();
        else if (!absolute)
            parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (const std::string& part : parts) {
        if (!out.empty() && out.back() != '/') out += '/';
        out += part;
    }
    return out.empty() ? "." : out;
}

// The folders fstab names and the default targets, each with whether the
// table of mounts lists it. Read before the fork: the tables are local
// files, and the child allocates nothing.
std::vector<MountPoint> mount_points(const detail::MountTables& tables) {
    std::vector<std::string> mounted = mount_dirs(tables.mounts);
    for (auto& m : mounted) m = plain_path(m);
    std::vector<std::string> named = mount_dirs(tables.fstab);
    for (const Mapping& m : kMappings) named.emplace_back(m.fallback);
    std::vector<MountPoint> out;
    for (const auto& n : named) {
        std::string path = plain_path(n);
        bool listed = std::find(mounted.begin(), mounted.end(), path) != mounted.end();
        out.push_back({path, path + "/..", listed});
    }
    return out;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the folder `dir` is a mount point with nothing mounted on it. Only
// points not listed as mounted are looked at: a dead network mount among the
// others cannot hold up the test.
bool unmounted_point(const struct stat& dir, std::span<const MountPoint> points) {
    for (const MountPoint& p : points) {
        struct stat at {};
        struct stat parent {};
        if (p.listed || ::stat(p.path.c_str(), &at) != 0 || !same_file(at, dir)) continue;
        bool own_file_system = ::stat(p.parent.c_str(), &parent) == 0 &&
                               (parent.st_dev != at.st_dev || same_file(parent, at));
        if (!own_file_system) return true;
    }
    return false;
}

// Runs in the forked child: system calls and the stack only.
bool probe(const char* path, std::span<const dev_t> mounted, std::span<const MountPoint> points) {
    struct stat st {};
    if (::stat(path, &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return !unmounted_point(st, points) && directory_writable(path);
    if (S_ISREG(st.st_mode)) return image_reads(path);
    if (S_ISBLK(st.st_mode)) return device_reads(path, mounted, st.st_rdev);
    return false;
}

// The whole disk a partition belongs to, from sysfs.
std::optional<dev_t> parent_disk(dev_t part) {
    std::string path = "/sys/dev/block/" + std::to_string(major(part)) + ":" +
                       std::to_string(minor(part)) + "/../dev";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::array<char, 32> text{};
    const ssize_t n = ::read(fd, text.data(), text.size() - 1);
    ::close(fd);
    unsigned maj = 0, min = 0;
    char colon = 0;
    if (n <= 0 || std::sscanf(text.data(), "%u %c %u", &maj, &colon, &min) != 3 || colon != ':')
        return std::nullopt;
    return makedev(maj, min);
}

// Block devices that are mounted, and the whole disks their partitions
// belong to.
std::vector<dev_t> mounted_devices(const char* mounts) {
    std::vector<dev_t> out;
    std::FILE* f = ::setmntent(mounts, "r");
    if (f == nullptr) return out;
    while (const mntent* m = ::getmntent(f)) {
        struct stat st {};
        if (m->mnt_fsname == nullptr || m->mnt_fsname[0] != '/' ||
            ::stat(m->mnt_fsname, &st) != 0 || !S_ISBLK(st.st_mode))
            continue;
        out.push_back(st.st_rdev);
        if (auto disk = parent_disk(st.st_rdev)) out.push_back(*disk);
    }
    ::endmntent(f);
    return out;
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

bool ready_at(const std::string& path) {
    return detail::ready_at(path, {});
}

// The test runs in a child process so that a path that hangs (a floppy drive
// spinning on no disk, a dead network mount) costs a second, not minutes.
bool detail::ready_at(const std::string& path, const MountTables& tables) try {
    if (path.empty()) return false;
    reap_lingering();
    std::vector<dev_t> mounted = mounted_devices(tables.mounts);
    std::vector<MountPoint> points = mount_points(tables);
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
        char answer = probe(path.c_str(), mounted, points) ? '1' : '0';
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
} catch (const std::exception&) {
    return false;
}

std::optional<std::string> dos_name(std::string_view name) {
    std::string out;
    std::size_t dot = std::string_view::npos;
    for (char c : name) {
        c = base::ascii_upper(c);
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

bool put_file(int drive, std::string_view name, std::FILE* source) {
    return put_file_at(target(drive), name, source);
}

bool put_file_at(const std::string& path, std::string_view name, std::FILE* source) try {
    auto name83 = dos_name(name);
    if (!name83 || source == nullptr) return false;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return detail::put_in_directory(path, *name83, source);
    if (S_ISBLK(st.st_mode)) {
        auto mounted = mounted_devices(detail::MountTables{}.mounts);
        if (std::find(mounted.begin(), mounted.end(), st.st_rdev) != mounted.end()) return false;
    }
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))
        return detail::put_with_mtools(path, *name83, source);
    return false;
} catch (const std::exception&) {
    return false;
}

bool copy_stream(std::FILE* from, std::FILE* to) {
    std::array<char, 65536> block;
    for (;;) {
        std::size_t n = std::fread(block.data(), 1, block.size(), from);
        if (n > 0 && std::fwrite(block.data(), 1, n, to) != n) return false;
        if (n < block.size()) return std::ferror(from) == 0;
    }
}

std::FILE* open_read(int drive, std::string_view name) try {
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
} catch (const std::exception&) {
    return nullptr;
}

}  // namespace dos::drives
