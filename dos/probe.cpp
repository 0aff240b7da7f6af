// The drive test. A disk that hangs (a floppy drive spinning on no disk, a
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

bool directory_writable(int dir) {
    struct statvfs fs {};
    return ::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) == 0 && ::fstatvfs(dir, &fs) == 0 &&
           (fs.f_flag & ST_RDONLY) == 0;
}

// The drive asked, not what the kernel has cached of it.
bool device_reads(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    int sector = 512;
    if (::ioctl(fd, BLKSSZGET, &sector) != 0 || sector < 512 || sector > 4096) sector = 512;
    std::array<std::uint8_t, 4096> buf;
    return ::pread(fd, buf.data(), static_cast<std::size_t>(sector), sector) == sector;
}

// The answer as one byte through the pipe.
constexpr std::array<std::pair<detail::Answer, char>, 4> kAnswerBytes{{
    {detail::Answer::Ready, '1'},
    {detail::Answer::Unmounted, 'm'},
    {detail::Answer::NotWritable, 'w'},
    {detail::Answer::Unreadable, 'r'},
}};

// Runs in the grandchild: system calls and the stack only.
detail::Answer probe_in_child(int fd, Kind kind, std::span<const detail::MountPoint> points) {
    using detail::Answer;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Answer::Unreadable;
    if (kind == Kind::Directory && S_ISDIR(st.st_mode)) {
        if (detail::unmounted_point(st, points)) return Answer::Unmounted;
        return directory_writable(fd) ? Answer::Ready : Answer::NotWritable;
    }
    if (kind == Kind::Device && S_ISBLK(st.st_mode))
        return device_reads(fd) ? Answer::Ready : Answer::Unreadable;
    return Answer::Unreadable;
}

// Waits for one byte on `fd` until `deadline`.
bool read_answer(int fd, Clock::time_point deadline, char& answer) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        const ssize_t n = ::read(fd, &answer, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1;
    }
}

struct ProbeStart {
    int fd;
    Kind kind;
    std::span<const detail::MountPoint> points;
    int answer;  // the pipe's end to write the answer's byte to
};

// The probe, in a process of its own. It goes on from the intermediate's
// stack in its copy of our memory, its frames running on past that stack
// over what lay below: `start` comes by value.
[[noreturn]] void answer_probe(const ProbeStart start) {
    detail::default_signals_in_child();
    const detail::Answer got = probe_in_child(start.fd, start.kind, start.points);
    char answer = '0';
    for (const auto& [a, byte] : kAnswerBytes)
        if (a == got) answer = byte;
    ssize_t ignored = ::write(start.answer, &answer, 1);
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

detail::Answer detail::probe(int fd, Kind kind, const MountTables& tables) try {
    using detail::Answer;
    const std::vector<MountPoint> points =
        kind == Kind::Directory ? mount_points(tables) : std::vector<MountPoint>{};
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) return Answer::NoAnswer;
    const base::Fd answer_in(ends[0]);
    base::Fd answer_out(ends[1]);
    const auto deadline = Clock::now() + kProbeTime;

    ProbeStart start{fd, kind, points, answer_out.get()};
    const pid_t group = start_sharing_memory(start_probe, &start);
    if (group < 0) return Answer::NoAnswer;
    answer_out.reset();

    char answer = 0;
    const bool answered = read_answer(answer_in.get(), deadline, answer);
    if (!answered) ::kill(-group, SIGKILL);
    while (::waitpid(group, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!answered) return Answer::NoAnswer;
    for (const auto& [a, byte] : kAnswerBytes)
        if (byte == answer) return a;
    return Answer::Unreadable;
} catch (const std::exception&) {
    return detail::Answer::NoAnswer;
}

}  // namespace dos::drives
