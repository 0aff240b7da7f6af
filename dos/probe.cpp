// The drive test. A path or a device that hangs (a floppy drive spinning on no disk, a
// dead network mount) may hold a process in the kernel long after it is
// killed, so the probe is never our child: an intermediate puts itself in a
// process group of its own, forks the probe into it and ends at once. We
// reap the intermediate only once the probe has answered or its second is
// up, so until then the intermediate's pid names that group alone, and
// killing the group at the deadline can hit nothing else. The probe, an
// orphan then, is reaped by init or a subreaper.
#include "dos/probe.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sched.h>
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
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "base/fd.h"
#include "dos/drives.h"
#include "dos/fatimage.h"
#include "dos/tools.h"

namespace dos::drives {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProbeTime = std::chrono::seconds(1);

bool directory_writable(const char* path) {
    struct statvfs fs {};
    return ::faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) == 0 && ::statvfs(path, &fs) == 0 &&
           (fs.f_flag & ST_RDONLY) == 0;
}

bool device_reads(const char* path, std::span<const dev_t> mounted, dev_t rdev) {
    if (std::find(mounted.begin(), mounted.end(), rdev) != mounted.end()) return false;
    // Not O_NDELAY: that open succeeds with no disk in the drive.
    const base::Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    int sector = 512;
    if (::ioctl(fd.get(), BLKSSZGET, &sector) != 0 || sector < 512 || sector > 4096) sector = 512;
    std::array<std::uint8_t, 4096> buf;
    return ::pread(fd.get(), buf.data(), static_cast<std::size_t>(sector), sector) == sector;
}

bool image_reads(const char* path) {
    const base::Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
    return fd && fat::readable(fd.get());
}

// Runs in the grandchild: system calls and the stack only. 0 when ready.
int probe(const char* path, std::span<const dev_t> mounted,
          std::span<const detail::MountPoint> points) {
    struct stat st {};
    if (::stat(path, &st) != 0) return errno;
    bool ready = false;
    if (S_ISDIR(st.st_mode))
        ready = !detail::unmounted_point(st, points) && directory_writable(path);
    else if (S_ISREG(st.st_mode))
        ready = image_reads(path);
    else if (S_ISBLK(st.st_mode))
        ready = device_reads(path, mounted, st.st_rdev);
    return ready ? 0 : EIO;
}

// The device on the descriptor we hold, asked rather than its cache: sector
// 1 reads, and it holds a FAT file system. Runs in the grandchild too.
int probe_device(int fd, std::span<const dev_t> mounted) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    if (!S_ISBLK(st.st_mode)) return ENOTBLK;
    if (std::find(mounted.begin(), mounted.end(), st.st_rdev) != mounted.end()) return EBUSY;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    int sector = 512;
    if (::ioctl(fd, BLKSSZGET, &sector) != 0 || sector < 512 || sector > 4096) sector = 512;
    std::array<std::uint8_t, 4096> buf;
    errno = 0;
    if (::pread(fd, buf.data(), static_cast<std::size_t>(sector), sector) != sector)
        return errno != 0 ? errno : EIO;
    errno = 0;
    if (!fat::readable(fd)) return errno != 0 ? errno : detail::kNotFat;
    return 0;
}

// Waits for the probe's answer on `fd` until `deadline`.
bool read_answer(int fd, Clock::time_point deadline, int& answer) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        const ssize_t n = ::read(fd, &answer, sizeof answer);
        if (n < 0 && errno == EINTR) continue;
        return n == sizeof answer;
    }
}

struct ProbeStart {
    const char* path;  // or nullptr, for the device on `device`
    int device;
    std::span<const dev_t> mounted;
    std::span<const detail::MountPoint> points;
    int answer;  // the pipe's end to write the answer to
};

// The probe, in a process of its own. It goes on from the intermediate's
// stack in its copy of our memory, its frames running on past that stack
// over what lay below: `start` comes by value.
[[noreturn]] void answer_probe(const ProbeStart start) {
    detail::default_signals_in_child();
    const int answer = start.path != nullptr ? probe(start.path, start.mounted, start.points)
                                             : probe_device(start.device, start.mounted);
    ssize_t ignored = ::write(start.answer, &answer, sizeof answer);
    (void)ignored;
    ::_exit(0);
}

// The intermediate. It shares our memory while we wait for it to end, so it
// costs no copy of it, and runs with every signal blocked, so none of the
// program's handlers runs on that memory; _Fork runs no fork handlers there.
// Not instrumented: its frame lies in ours, and leaves no sanitizer marks.
[[gnu::no_sanitize_address]] int start_probe(void* arg) {
    ::setpgid(0, 0);
    if (::_Fork() == 0) answer_probe(*static_cast<const ProbeStart*>(arg));
    return 0;
}

}  // namespace

bool ready(int drive) {
    return ready_at(target(drive));
}

bool ready_at(const std::string& path) {
    return detail::ready_at(path, {});
}

namespace {

// Runs the probe within its second; kNoAnswer when it did not answer.
int run_probe(const char* path, int device, const detail::MountTables& tables) {
    const std::vector<dev_t> mounted = detail::mounted_devices(tables.mounts);
    const std::vector<detail::MountPoint> points =
        path != nullptr ? detail::mount_points(tables) : std::vector<detail::MountPoint>{};
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) return errno;
    const base::Fd answer_in(ends[0]);
    base::Fd answer_out(ends[1]);
    const auto deadline = Clock::now() + kProbeTime;

    ProbeStart start{path, device, mounted, points, answer_out.get()};
    alignas(16) std::array<std::byte, 32768> stack;  // the intermediate's
    sigset_t all, saved;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t group =
        ::clone(start_probe, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (group < 0) return errno;
    answer_out.reset();

    int answer = 0;
    const bool answered = read_answer(answer_in.get(), deadline, answer);
    if (!answered) ::kill(-group, SIGKILL);
    while (::waitpid(group, nullptr, 0) < 0 && errno == EINTR) {
    }
    return answered ? answer : detail::kNoAnswer;
}

}  // namespace

bool detail::ready_at(const std::string& path, const MountTables& tables) try {
    return !path.empty() && run_probe(path.c_str(), -1, tables) == 0;
} catch (const std::exception&) {
    return false;
}

int detail::device_ready(int device) try {
    return run_probe(nullptr, device, {});
} catch (const std::exception&) {
    return ENOMEM;
}

}  // namespace dos::drives
