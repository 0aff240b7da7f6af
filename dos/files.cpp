#include "dos/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/fd.h"
#include "base/tempfiles.h"

namespace dos::files {
namespace {

using base::same_ignoring_case;
using Naming = Replacement::Naming;

// A DOS name never holds a path separator, and "." and ".." are not files.
bool plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string join(const std::string& dir, std::string_view name) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string upper(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(), base::ascii_upper);
    return out;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a DOS name may stand for: a regular file, or a link ending at one.
bool is_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What a DOS name finds in a folder: the file it stands for, and whether
// something else (a folder, a device, a dangling link) has a spelling of it.
struct Found {
    std::optional<std::string> file;
    bool other = false;
};

Found look_up(std::string_view name, const std::string& dir) {
    Found found;
    if (!plain_name(name)) return found;
    const std::string dos_spelling = upper(name);
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        // A folder that may be searched but not read: the spellings a DOS
        // program would have asked for.
        for (const std::string& spelling : {dos_spelling, std::string(name)}) {
            struct stat st {};
            const std::string path = join(dir, spelling);
            if (::lstat(path.c_str(), &st) != 0) continue;
            if (is_file(path)) {
                found.file = spelling;
                return found;
            }
            found.other = true;
        }
        return found;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string_view entry = e->d_name;
        if (!same_ignoring_case(entry, name)) continue;
        if (!is_file(join(dir, entry))) {
            found.other = true;
            continue;
        }
        if (entry == dos_spelling) {
            found.file = std::string(entry);
            break;
        }
        // readdir's order is the file system's; the smallest spelling gives
        // the same answer every time.
        if (!found.file || entry < *found.file) found.file = std::string(entry);
    }
    ::closedir(d);
    return found;
}

// Whole-file locks of an open file description, not of a process: a
// writer's lasts while any descriptor of that description is open, and
// conflicts with a lock taken through any other, in this process too.
bool lock_whole(int fd, short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// After a lock was refused: because another holds one, not because the
// file system keeps no locks.
bool held_elsewhere() {
    return errno == EAGAIN || errno == EACCES;
}

// The 8.3 temporary "~TVppppp.TMP": five base-36 digits hold the writer's
// process id (below the kernel's limit of 2^22) plus a multiple of 2^22 that
// tells apart up to 14 temporaries of one process in one folder.
constexpr std::string_view kBase36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr unsigned long kPidSpan = 1ul << 22;
constexpr unsigned kShortSlots = kShortTemporarySlots;  // 36^5 / 2^22
static_assert(kPidSpan * kShortSlots <= 36ul * 36 * 36 * 36 * 36);

std::string short_temporary_name(pid_t pid, unsigned slot) {
    unsigned long v = static_cast<unsigned long>(pid) + kPidSpan * slot;
    std::string digits(5, '0');
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, v /= 36) *it = kBase36[v % 36];
    return "~TV" + digits + ".TMP";
}

// An 8.3 name as short_temporary_name makes them; a FAT mount may show it in
// lower case.
bool short_form(std::string_view entry) {
    if (entry.size() != 12 || !same_ignoring_case(entry.substr(0, 3), "~TV") ||
        !same_ignoring_case(entry.substr(8), ".TMP"))
        return false;
    unsigned long v = 0;
    for (char c : entry.substr(3, 5)) {
        const std::size_t d = kBase36.find(base::ascii_upper(c));
        if (d == std::string_view::npos) return false;
        v = v * 36 + d;
    }
    return v % kPidSpan != 0 && v / kPidSpan < kShortSlots;
}

bool mkstemp_letter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ".NAME.tmp-PID-XXXXXX" for the file `name`, as make_temporary names it:
// a process id in decimal, then what mkstemp puts for the X's.
bool dot_form(std::string_view entry, std::string_view name) {
    constexpr std::string_view kTag = ".tmp-";
    if (entry.size() < 1 + name.size() + kTag.size() || entry[0] != '.' ||
        entry.substr(1, name.size()) != name || entry.substr(1 + name.size(), kTag.size()) != kTag)
        return false;
    const std::string_view rest = entry.substr(1 + name.size() + kTag.size());
    if (rest.size() < 8 || rest[rest.size() - 7] != '-' ||
        !std::ranges::all_of(rest.substr(rest.size() - 6), mkstemp_letter))
        return false;
    const std::string_view digits = rest.substr(0, rest.size() - 7);
    unsigned long pid = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    return ec == std::errc() && end == digits.data() + digits.size() && digits[0] != '0' &&
           pid < kPidSpan;
}

// Removes `entry` of the folder `dir` when it is a leftover: a regular file
// of this user's with no other name, whose writer's lock nobody holds. Our
// own lock, held from the check to the removal, keeps a writer from taking
// the file meanwhile; a writer that finds its new temporary gone makes
// another.
void remove_if_left(int dir, const char* entry) {
    struct stat st {};
    if (::fstatat(dir, entry, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_nlink != 1)
        return;
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    short lock = F_RDLCK;
    base::Fd fd(::openat(dir, entry, O_RDONLY | kFlags));
    if (!fd && errno == EACCES) {
        fd.reset(::openat(dir, entry, O_WRONLY | kFlags));
        lock = F_WRLCK;
    }
    struct stat now {};
    if (!fd || ::fstat(fd.get(), &now) != 0 || !same_file(now, st) || !lock_whole(fd.get(), lock))
        return;
    if (::fstatat(dir, entry, &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, st))
        ::unlinkat(dir, entry, 0);
}

// Temporaries of ours that a writer killed before it could remove them left
// where the next write of `name` into `dir` makes its own: on a floppy one
// fills the disk for every later copy.
void remove_leftovers(const std::string& dir, std::string_view name, Naming naming) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    std::vector<std::string> left;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view entry = e->d_name;
        if (naming == Naming::ShortName ? short_form(entry) : dot_form(entry, name))
            left.emplace_back(entry);
    }
    for (const std::string& entry : left) remove_if_left(::dirfd(d), entry.c_str());
    ::closedir(d);
}

// An 8.3 temporary in `dir`, created exclusively; -1 when none can be made.
int create_short_temporary(const std::string& dir, std::string& path) {
    for (unsigned slot = 0; slot < kShortSlots; ++slot) {
        path = join(dir, short_temporary_name(::getpid(), slot));
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// A temporary of ours for `name` in `dir`, locked: created exclusively, then
// locked, then found still under its name, so no remover took it for a
// leftover in between. -1 when none can be made.
int create_temporary(const std::string& dir, const std::string& name, Naming naming,
                     std::string& path) {
    constexpr int kTries = 4;
    for (int i = 0; i < kTries; ++i) {
        base::Fd fd;
        if (naming == Naming::ShortName) {
            fd.reset(create_short_temporary(dir, path));
        } else {
            path = join(dir, "." + name + ".tmp-" + std::to_string(::getpid()) + "-XXXXXX");
            fd.reset(::mkostemp(path.data(), O_CLOEXEC));
        }
        if (!fd) return -1;
        // Refused: a remover holds it and removes it. Where the file system
        // keeps no locks, nobody removes it either.
        if (!lock_whole(fd.get(), F_WRLCK) && held_elsewhere()) continue;
        struct stat made {
        }, named{};
        if (::fstat(fd.get(), &made) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            same_file(made, named))
            return fd.release();
    }
    return -1;
}

// Copies the whole of `from` onto `to` from the start of each.
bool copy_contents(int from, int to) {
    std::array<char, 65536> block;
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(from, block.data(), block.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::pwrite(to, block.data() + done, static_cast<std::size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
        at += n;
    }
}

// Other spellings of `name` in `dir` ("tova.exe" beside the new "TOVA.EXE")
// on a file system that tells case apart. On one that does not they are the
// kept entry itself, and stay.
void remove_other_spellings(const std::string& dir, const std::string& name,
                            const std::string& kept_entry) {
    struct stat kept {};
    if (::lstat(join(dir, kept_entry).c_str(), &kept) != 0) return;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
        if (kept_entry == e->d_name || !same_ignoring_case(e->d_name, name)) continue;
        const std::string other = join(dir, e->d_name);
        struct stat st {};
        if (::lstat(other.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (same_file(st, kept)) continue;
        ::unlink(other.c_str());
    }
    ::closedir(d);
}

mode_t default_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Whether this user may follow the link at `path` to `target` by the rule
// the kernel's protected-symlinks setting applies in shared folders, here
// applied everywhere: each link on the way is this user's, or its owner
// owns the target too. Another user's link never leads this user into
// files that user could not have written.
bool may_follow(std::string path, const struct stat& target) {
    constexpr int kMaxLinks = 40;  // as the kernel follows
    const uid_t me = ::geteuid();
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0) return false;
        if (!S_ISLNK(link.st_mode)) return true;
        if (link.st_uid != me && link.st_uid != target.st_uid) return false;
        std::array<char, PATH_MAX> to{};
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size() - 1);
        if (n <= 0) return false;
        const std::string_view next(to.data(), static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        path = next.front() == '/' || slash == std::string::npos
                   ? std::string(next)
                   : path.substr(0, slash + 1) + std::string(next);
    }
    return false;
}

void sync_directory(const std::string& dir, bool& ok) {
    // A directory we may not open for reading cannot be synced, and some
    // file systems refuse fsync on directories.
    const base::Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dfd) return;
    ok = (::fsync(dfd.get()) == 0 || errno == EINVAL) && ok;
}

// A stream of its own on a descriptor of `fd`'s open file description.
std::FILE* stream_on(int fd) {
    base::Fd own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    std::FILE* f = own ? ::fdopen(own.get(), "wb") : nullptr;
    if (f != nullptr) own.release();
    return f;
}

// Signals held while a temporary exists but is not yet registered, so a
// terminating signal can never leave one behind.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t saved_{};
};

}  // namespace

std::optional<std::string> resolve(std::string_view name, const std::string& dir) {
    return look_up(name, dir).file;
}

std::FILE* open_read(std::string_view name, const std::string& dir) {
    const std::optional<std::string> entry = resolve(name, dir);
    if (!entry) return nullptr;
    // O_NONBLOCK: a named pipe of that name would otherwise hold the open
    // until something writes to it. DOS cannot open a directory as a file.
    const std::string path = join(dir, *entry);
    base::Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return nullptr;
    // Another user's link is followed only to that user's own files, for
    // reading as for writing.
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !may_follow(path, st) ||
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd.get(), "rb");
    if (f != nullptr) fd.release();
    return f;
}

Replacement::Replacement(std::string_view name, std::string dir, Naming naming,
                         std::optional<std::uintmax_t> size)
    : dir_(std::move(dir)), name_(name), naming_(naming), size_(size) {
    if (!plain_name(name_)) return;
    const Found found = look_up(name_, dir_);
    if (found.file) {
        entry_ = *found.file;
        if (!open_existing(entry_)) return;
    } else {
        // Nothing but a regular file is written, nor made beside a folder or
        // a link that a spelling of the name already is.
        if (found.other) return;
        put_dir_ = dir_;
        put_name_ = name_;
    }
    remove_leftovers(put_dir_, put_name_, naming_);

    // Free space as the file system counts it, in its allocation units.
    enum class Room { Unknown, Beside, OnlyInPlace, None } room = Room::Unknown;
    struct statvfs fs {};
    if (size_ && old_fd_ && ::fstatvfs(old_fd_.get(), &fs) == 0 && fs.f_frsize > 0) {
        const std::uintmax_t unit = fs.f_frsize;
        const std::uintmax_t need = (*size_ + unit - 1) / unit * unit;
        const std::uintmax_t free = static_cast<std::uintmax_t>(fs.f_bavail) * unit;
        const std::uintmax_t held = static_cast<std::uintmax_t>(old_.st_blocks) * 512;
        room = need <= free ? Room::Beside : need <= free + held ? Room::OnlyInPlace : Room::None;
    }
    if (room != Room::OnlyInPlace && make_temporary()) {
        if (!old_fd_ || new_file_keeps_all()) {
            stream_ = stream_on(temp_fd_.get());
        } else if (keep_copy()) {
            write_in_place();
        } else {
            ::unlink(temp_path_.c_str());
            forget_temporary();
            write_in_place();
        }
    } else if (old_fd_ && room != Room::None) {
        write_in_place();
    }
    old_fd_.reset();
}

// Opens the existing file for writing, as DOS would, without changing it:
// refused exactly when the user may not write it, or when it is reached
// through a link this user may not follow there.
bool Replacement::open_existing(const std::string& entry) {
    const std::string path = join(dir_, entry);
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) return false;
    through_link_ = S_ISLNK(link.st_mode);
    if (!through_link_ && !S_ISREG(link.st_mode)) return false;
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (through_link_ ? 0 : O_NOFOLLOW);
    // For reading too where it may be, for a copy of the old contents.
    base::Fd fd(::open(path.c_str(), O_RDWR | flags));
    if (!fd && errno == EACCES) fd.reset(::open(path.c_str(), O_WRONLY | flags));
    if (!fd) return false;
    if (::fstat(fd.get(), &old_) != 0 || !S_ISREG(old_.st_mode)) return false;
    if (!through_link_) {
        put_dir_ = dir_;
        put_name_ = naming_ == Naming::ShortName ? name_ : entry;
        old_fd_ = std::move(fd);
        return true;
    }
    if (!may_follow(path, old_)) return false;
    // The target's folder and name, checked to be the file just opened.
    char* real = ::realpath(path.c_str(), nullptr);
    struct stat st {};
    const bool same = real != nullptr && ::stat(real, &st) == 0 && same_file(st, old_);
    if (same) {
        const std::string_view target(real);
        const std::size_t slash = target.rfind('/');
        put_dir_ = slash == 0 ? "/" : std::string(target.substr(0, slash));
        put_name_ = target.substr(slash + 1);
    }
    std::free(real);
    if (!same) return false;
    old_fd_ = std::move(fd);
    return true;
}

bool Replacement::make_temporary() {
    const SignalsHeld held;
    base::Fd fd(create_temporary(put_dir_, put_name_, naming_, temp_path_));
    if (fd && base::register_temporary(temp_path_)) {
        temp_fd_ = std::move(fd);
        return true;
    }
    if (fd) ::unlink(temp_path_.c_str());
    temp_path_.clear();
    return false;
}

// Whether the temporary, once renamed, is all the old file was to those who
// use it: its owner, group and mode (less the special bits), and the only
// name of those contents, so that no other name keeps the old ones.
bool Replacement::new_file_keeps_all() {
    const int fd = temp_fd_.get();
    struct stat st {};
    return old_.st_nlink == 1 && ::fchown(fd, old_.st_uid, old_.st_gid) == 0 &&
           ::fchmod(fd, old_.st_mode & 0777) == 0 && ::fstat(fd, &st) == 0 &&
           st.st_uid == old_.st_uid && st.st_gid == old_.st_gid;
}

// The old contents copied into the temporary and synced, so the file can be
// written in place and put back should that fail. The copy must outlast a
// crash, so no signal removes it.
bool Replacement::keep_copy() {
    if (!copy_contents(old_fd_.get(), temp_fd_.get()) || ::fsync(temp_fd_.get()) != 0) return false;
    base::unregister_temporary(temp_path_);
    kept_copy_ = true;
    return true;
}

// The signals that end the program wait while the file is written in place
// over a kept copy: a write they cut short could not be put back.
void Replacement::hold_signals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&ending, sig);
    holding_signals_ = ::pthread_sigmask(SIG_BLOCK, &ending, &saved_signals_) == 0;
}

void Replacement::release_signals() {
    if (std::exchange(holding_signals_, false))
        ::pthread_sigmask(SIG_SETMASK, &saved_signals_, nullptr);
}

// DOS's own write: the file truncated and written as it stands. Without a
// kept copy, on a floppy what was begun is removed if the write fails or a
// signal comes; it is registered for that before the truncate, so no signal
// leaves the file empty.
void Replacement::write_in_place() {
    const int fd = old_fd_.get();
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return;
    std::FILE* f = stream_on(fd);
    if (f == nullptr) return;
    const std::string path = join(dir_, entry_);
    const bool removable = naming_ == Naming::ShortName && !through_link_ && !kept_copy_;
    if (removable) base::register_temporary(path);
    if (kept_copy_) hold_signals();
    if (::ftruncate(fd, 0) != 0) {
        std::fclose(f);
        if (removable) base::unregister_temporary(path);
        if (kept_copy_) drop_copy();  // the file as it was
        return;
    }
    if (kept_copy_) file_fd_ = std::move(old_fd_);
    stream_ = f;
    in_place_ = true;
}

void Replacement::forget_temporary() {
    if (!temp_path_.empty()) base::unregister_temporary(temp_path_);
    temp_path_.clear();
    temp_fd_.reset();
}

// The new contents are synced in place: the copy of the old ones goes.
void Replacement::drop_copy() {
    ::unlink(temp_path_.c_str());
    forget_temporary();
    file_fd_.reset();
    release_signals();
}

// A write in place that did not finish. Over a kept copy, the old contents
// go back (the copy stays should that fail too); on a floppy without one the
// file is removed, the source being still here; elsewhere it stays as far
// as it got.
void Replacement::abandon() {
    if (kept_copy_) {
        const int file = file_fd_.get();
        if (::ftruncate(file, 0) == 0 && copy_contents(temp_fd_.get(), file) && ::fsync(file) == 0)
            ::unlink(temp_path_.c_str());
        forget_temporary();
        file_fd_.reset();
        release_signals();
        return;
    }
    if (naming_ != Naming::ShortName || through_link_) return;
    const std::string path = join(dir_, entry_);
    ::unlink(path.c_str());
    base::unregister_temporary(path);
}

Replacement::~Replacement() {
    if (stream_ != nullptr) {
        std::fclose(std::exchange(stream_, nullptr));
        if (in_place_) abandon();
    }
    if (!temp_path_.empty() && !done_) ::unlink(temp_path_.c_str());
    forget_temporary();
    release_signals();
}

bool Replacement::commit() {
    if (stream_ == nullptr || done_) return false;
    std::FILE* f = std::exchange(stream_, nullptr);
    const int fd = ::fileno(f);
    const bool existed = !entry_.empty();

    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    if (in_place_) {
        // For anyone but the owner (or root) the kernel has already cleared
        // set-user-ID and set-group-ID on the first write.
        if ((old_.st_mode & 07000) != 0) ::fchmod(fd, old_.st_mode & 0777);
        ok = ::fsync(fd) == 0 && ok;
        ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            abandon();
            return false;
        }
        done_ = true;
        if (kept_copy_) drop_copy();
        if (naming_ == Naming::ShortName && !through_link_) {
            base::unregister_temporary(join(dir_, entry_));
            if (entry_ != name_ &&
                ::rename(join(dir_, entry_).c_str(), join(dir_, name_).c_str()) == 0)
                entry_ = name_;
            remove_other_spellings(dir_, name_, entry_);
            sync_directory(dir_, ok);
        }
        return ok;
    }

    // mkstemp made the file private; a new file takes the mode a plain
    // create would have given, a replacement has the old one's already.
    if (!existed) ok = ok && ::fchmod(fd, default_mode()) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = (std::fclose(f) == 0) && ok;
    // Renamed while the temporary's own descriptor still holds its lock.
    ok = ok && ::rename(temp_path_.c_str(), join(put_dir_, put_name_).c_str()) == 0;
    if (!ok) {
        ::unlink(temp_path_.c_str());
        forget_temporary();
        return false;
    }
    done_ = true;
    forget_temporary();
    if (naming_ == Naming::ShortName)
        remove_other_spellings(dir_, name_, through_link_ ? entry_ : name_);

    // The new content is in place now; syncing the directory makes the
    // rename itself survive a crash.
    sync_directory(put_dir_, ok);
    return ok;
}

std::string short_temporary_name(unsigned slot) {
    return short_temporary_name(::getpid(), slot);
}

bool is_short_temporary(std::string_view name) {
    return short_form(name);
}

}  // namespace dos::files
