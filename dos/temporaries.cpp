#include "dos/temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "base/ascii.h"
#include "dos/files.h"
#include "dos/paths.h"

namespace dos::files {
namespace {

using base::same_ignoring_case;
using Clock = std::chrono::steady_clock;

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The 8.3 temporary "~TVppppp.TMP": five base-36 digits hold the writer's
// process id (below the kernel's limit of 2^22) plus a multiple of 2^22 that
// tells apart up to 14 temporaries of one process in one folder.
constexpr std::string_view kBase36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr unsigned long kPidSpan = 1ul << 22;
static_assert(kPidSpan * kShortTemporarySlots <= 36ul * 36 * 36 * 36 * 36);

std::string short_name_of(pid_t pid, unsigned slot) {
    unsigned long v = static_cast<unsigned long>(pid) + kPidSpan * slot;
    std::string digits(5, '0');
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, v /= 36) *it = kBase36[v % 36];
    return "~TV" + digits + ".TMP";
}

}  // namespace

std::string short_temporary_name(unsigned slot) {
    return short_name_of(::getpid(), slot);
}

// An 8.3 name as short_temporary_name makes them; a FAT mount may show it in
// lower case.
bool is_short_temporary(std::string_view entry) {
    if (entry.size() != 12 || !same_ignoring_case(entry.substr(0, 3), "~TV") ||
        !same_ignoring_case(entry.substr(8), ".TMP"))
        return false;
    unsigned long v = 0;
    for (char c : entry.substr(3, 5)) {
        const std::size_t d = kBase36.find(base::ascii_upper(c));
        if (d == std::string_view::npos) return false;
        v = v * 36 + d;
    }
    return v % kPidSpan != 0 && v / kPidSpan < kShortTemporarySlots;
}

}  // namespace dos::files

namespace dos::files::detail {
namespace {

using Clock = std::chrono::steady_clock;

// After a lock was refused: because another holds one, not because the
// file system keeps no locks.
bool held_elsewhere() {
    return errno == EAGAIN || errno == EACCES;
}

bool try_lock(int fd, short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0 || !held_elsewhere();
}

// The dot name a new version of `name` is written in beside it: one name,
// so that finding a leftover takes no look at the rest of the folder.
std::string dot_temporary(std::string_view name) {
    return "." + std::string(name) + ".cfgtova-new";
}

void wait_a_little() {
    ::poll(nullptr, 0, 10);
}

}  // namespace

bool copy_all(int from, int to) {
    std::array<char, 65536> block;
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(from, block.data(), block.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::pwrite(to, block.data() + done, static_cast<std::size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
        at += n;
    }
    return ::ftruncate(to, at) == 0;
}

bool lock_whole(int fd, short type, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
        struct flock l {};
        l.l_type = type;
        l.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return true;
        if (errno != EINTR && !held_elsewhere()) return true;
        if (Clock::now() >= deadline) return false;
        wait_a_little();
    }
}

Left remove_if_left(int dir, const char* entry) {
    struct stat st {};
    if (::fstatat(dir, entry, &st, AT_SYMLINK_NOFOLLOW) != 0) return Left::Removed;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) return Left::NotOurs;
    // Our own lock, held from the check to the removal, keeps a writer from
    // taking the file meanwhile.
    short lock = F_RDLCK;
    base::Fd fd(::openat(dir, entry, O_RDONLY | kOpenFlags));
    if (!fd && errno == EACCES) {
        fd.reset(::openat(dir, entry, O_WRONLY | kOpenFlags));
        lock = F_WRLCK;
    }
    struct stat now {};
    // Gone or changed meanwhile: another remover's, or a new writer's.
    if (!fd || ::fstat(fd.get(), &now) != 0 || !paths::same_file(now, st)) return Left::Held;
    struct flock l {};
    l.l_type = lock;
    l.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_SETLK, &l) != 0) return Left::Held;
    if (::fstatat(dir, entry, &now, AT_SYMLINK_NOFOLLOW) == 0 && paths::same_file(now, st))
        ::unlinkat(dir, entry, 0);
    return Left::Removed;
}

base::Fd create_temporary(int dir, std::string_view name, Naming naming, Clock::time_point deadline,
                          std::string& made) {
    for (unsigned slot = 0;;) {
        made = naming == Naming::ShortName ? short_temporary_name(slot) : dot_temporary(name);
        base::Fd fd(
            ::openat(dir, made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno != EEXIST) return {};
            const Left left = remove_if_left(dir, made.c_str());
            if (left == Left::Removed) continue;
            if (naming == Naming::ShortName) {
                if (++slot == kShortTemporarySlots) return {};
                continue;
            }
            // A live writer's is waited for; anything else of the name stays.
            if (left == Left::NotOurs || Clock::now() >= deadline) {
                errno = EEXIST;
                return {};
            }
            wait_a_little();
            continue;
        }
        // Refused: a remover holds it and removes it. Where the file system
        // keeps no locks, nobody removes it either.
        struct stat opened {
        }, named{};
        if (try_lock(fd.get(), F_WRLCK) && ::fstat(fd.get(), &opened) == 0 &&
            ::fstatat(dir, made.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            paths::same_file(opened, named))
            return fd;
        if (Clock::now() >= deadline) return {};
    }
}

std::optional<std::string> journal_name(std::string_view name, Naming naming) {
    if (naming == Naming::KeepExisting) return "." + std::string(name) + ".cfgtova-old";
    // "~TOVA.EXE" for TOVA.EXE: 8.3 where the name's stem leaves room.
    const std::size_t dot = name.find('.');
    const std::size_t stem = dot == std::string_view::npos ? name.size() : dot;
    if (stem >= 8) return std::nullopt;
    return "~" + std::string(name);
}

void restore_from_journal(int dir, std::string_view name, Naming naming) {
    const std::optional<std::string> journal = journal_name(name, naming);
    if (!journal) return;
    struct stat st {};
    if (::fstatat(dir, journal->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_nlink != 1)
        return;
    base::Fd copy(::openat(dir, journal->c_str(), O_RDWR | kOpenFlags));
    struct stat opened {};
    if (!copy || ::fstat(copy.get(), &opened) != 0 || !paths::same_file(opened, st)) return;
    // Held: its writer is at work, and holds the file too.
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    if (::fcntl(copy.get(), F_OFD_SETLK, &l) != 0 && held_elsewhere()) return;

    const std::string file(name);
    base::Fd fd(::openat(dir, file.c_str(), O_RDWR | kOpenFlags));
    if (!fd && errno == ENOENT) {
        // The file went since: its old contents are all there is of it.
        if (::renameat2(dir, journal->c_str(), dir, file.c_str(), RENAME_NOREPLACE) == 0)
            ::fsync(copy.get());
        return;
    }
    struct stat target {};
    if (!fd || ::fstat(fd.get(), &target) != 0 || !S_ISREG(target.st_mode) ||
        !lock_whole(fd.get(), F_WRLCK, kLockWait))
        return;
    if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) return;
    if (copy_all(copy.get(), fd.get()) && ::fsync(fd.get()) == 0)
        ::unlinkat(dir, journal->c_str(), 0);
}

void remove_short_leftovers(int dir) {
    base::Fd listing(paths::open_listing(dir));
    DIR* d = listing ? ::fdopendir(listing.get()) : nullptr;
    if (d == nullptr) return;
    listing.release();
    std::vector<std::string> left;
    while (const dirent* e = ::readdir(d))
        if (is_short_temporary(e->d_name)) left.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& entry : left) remove_if_left(dir, entry.c_str());
}

}  // namespace dos::files::detail
