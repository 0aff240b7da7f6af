#include "dos/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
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

// The writer's process id when `entry` is one of our temporaries, in either
// form; a FAT mount may show an 8.3 name in lower case.
std::optional<pid_t> writer_of(std::string_view entry) {
    if (entry.size() == 12 && same_ignoring_case(entry.substr(0, 3), "~TV") &&
        same_ignoring_case(entry.substr(8), ".TMP")) {
        unsigned long v = 0;
        for (char c : entry.substr(3, 5)) {
            const std::size_t d = kBase36.find(base::ascii_upper(c));
            if (d == std::string_view::npos) return std::nullopt;
            v = v * 36 + d;
        }
        const auto pid = static_cast<pid_t>(v % kPidSpan);
        return pid > 0 ? std::optional(pid) : std::nullopt;
    }
    // ".NAME.tmp-PID-XXXXXX", XXXXXX from mkstemp.
    const std::size_t tag = entry.rfind(".tmp-");
    if (entry.empty() || entry[0] != '.' || tag == std::string_view::npos) return std::nullopt;
    const std::string_view rest = entry.substr(tag + 5);
    if (rest.size() < 8 || rest[rest.size() - 7] != '-') return std::nullopt;
    const std::string_view digits = rest.substr(0, rest.size() - 7);
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
    return pid;
}

// The temporaries this process has open, by file: one of our own process id
// that is not among them was left by an earlier process with that id.
std::vector<std::pair<dev_t, ino_t>> g_open_temporaries;

bool is_open_temporary(const struct stat& st) {
    return std::ranges::find(g_open_temporaries, std::pair(st.st_dev, st.st_ino)) !=
           g_open_temporaries.end();
}

bool writer_may_live(pid_t pid) {
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Temporaries of ours in `dir` whose writer was killed before it could
// remove them: on a floppy one fills the disk for every later copy.
void remove_leftovers(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    std::vector<std::string> gone;
    while (const dirent* e = ::readdir(d)) {
        const std::optional<pid_t> writer = writer_of(e->d_name);
        struct stat st {};
        if (!writer || ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        if (*writer == ::getpid() ? !is_open_temporary(st) : !writer_may_live(*writer))
            gone.emplace_back(e->d_name);
    }
    for (const std::string& name : gone) ::unlinkat(::dirfd(d), name.c_str(), 0);
    ::closedir(d);
}

// An 8.3 temporary in `dir`, created exclusively; -1 when none can be made.
int create_short_temporary(const std::string& dir, std::string& path) {
    for (unsigned slot = 0; slot < kShortSlots; ++slot) {
        path = join(dir, short_temporary_name(::getpid(), slot));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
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
        if (st.st_dev == kept.st_dev && st.st_ino == kept.st_ino) continue;
        ::unlink(other.c_str());
    }
    ::closedir(d);
}

mode_t default_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The owner and group of the file replaced, as far as this user may give
// them (root all, others a group they are in). True when the new file has
// at least the old one's group.
bool take_owner(int fd, const struct stat& old) {
    return ::fchown(fd, old.st_uid, old.st_gid) == 0 ||
           ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
}

void sync_directory(const std::string& dir, bool& ok) {
    // A directory we may not open for reading cannot be synced, and some
    // file systems refuse fsync on directories.
    const base::Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dfd) return;
    ok = (::fsync(dfd.get()) == 0 || errno == EINVAL) && ok;
}

}  // namespace

std::optional<std::string> resolve(std::string_view name, const std::string& dir) {
    if (!plain_name(name)) return std::nullopt;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return std::nullopt;
    const std::string dos_spelling = upper(name);
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view entry = e->d_name;
        if (entry == dos_spelling) {
            found = std::string(entry);
            break;
        }
        // readdir's order is the file system's; the smallest spelling gives
        // the same answer every time.
        if (same_ignoring_case(entry, name) && (!found || entry < *found))
            found = std::string(entry);
    }
    ::closedir(d);
    return found;
}

std::FILE* open_read(std::string_view name, const std::string& dir) {
    const std::optional<std::string> entry = resolve(name, dir);
    if (!entry) return nullptr;
    // O_NONBLOCK: a named pipe of that name would otherwise hold the open
    // until something writes to it. DOS cannot open a directory as a file.
    base::Fd fd(::open(join(dir, *entry).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return nullptr;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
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
    if (const std::optional<std::string> entry = resolve(name_, dir_)) {
        entry_ = *entry;
        if (!open_existing(entry_)) return;
    } else {
        put_dir_ = dir_;
        put_name_ = name_;
    }
    remove_leftovers(put_dir_);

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
    if (room == Room::OnlyInPlace || (!make_temporary() && old_fd_ && room != Room::None))
        write_in_place();
    old_fd_.reset();
}

// Opens the existing file for writing, as DOS would, without changing it:
// refused exactly when the user may not write it.
bool Replacement::open_existing(const std::string& entry) {
    const std::string path = join(dir_, entry);
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) return false;
    through_link_ = S_ISLNK(link.st_mode);
    if (!through_link_ && !S_ISREG(link.st_mode)) return false;
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    base::Fd fd(::open(path.c_str(), through_link_ ? flags : flags | O_NOFOLLOW));
    if (!fd) return false;
    if (::fstat(fd.get(), &old_) != 0 || !S_ISREG(old_.st_mode)) return false;
    if (!through_link_) {
        put_dir_ = dir_;
        put_name_ = naming_ == Naming::ShortName ? name_ : entry;
        old_fd_ = std::move(fd);
        return true;
    }
    // The target's folder and name, checked to be the file just opened.
    char* real = ::realpath(path.c_str(), nullptr);
    struct stat st {};
    const bool same = real != nullptr && ::stat(real, &st) == 0 && st.st_dev == old_.st_dev &&
                      st.st_ino == old_.st_ino;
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

namespace {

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

bool Replacement::make_temporary() {
    const SignalsHeld held;
    base::Fd fd;
    if (naming_ == Naming::ShortName) {
        fd.reset(create_short_temporary(put_dir_, temp_path_));
    } else {
        std::string pattern =
            join(put_dir_, "." + put_name_ + ".tmp-" + std::to_string(::getpid()) + "-XXXXXX");
        fd.reset(::mkstemp(pattern.data()));
        temp_path_ = pattern;
    }
    struct stat st {};
    if (fd && ::fstat(fd.get(), &st) == 0 && base::register_temporary(temp_path_)) {
        temp_id_ = {st.st_dev, st.st_ino};
        g_open_temporaries.push_back(temp_id_);
        stream_ = ::fdopen(fd.get(), "wb");
        if (stream_ != nullptr) {
            fd.release();
            return true;
        }
    }
    if (fd) {
        fd.reset();
        ::unlink(temp_path_.c_str());
    }
    forget_temporary();
    return false;
}

// DOS's own write: the file truncated and written as it stands. On a floppy
// what was begun is removed if the write fails or a signal comes.
void Replacement::write_in_place() {
    const int fd = old_fd_.get();
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0)
        return;
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) return;
    old_fd_.release();
    in_place_ = true;
    if (naming_ == Naming::ShortName && !through_link_)
        base::register_temporary(join(dir_, entry_));
}

void Replacement::forget_temporary() {
    if (temp_path_.empty()) return;
    base::unregister_temporary(temp_path_);
    const auto open = std::ranges::find(g_open_temporaries, temp_id_);
    if (open != g_open_temporaries.end()) g_open_temporaries.erase(open);
    temp_path_.clear();
}

// A write in place that did not finish: on a floppy the file is removed, the
// source being still here; elsewhere it stays as far as it got.
void Replacement::abandon() {
    if (naming_ != Naming::ShortName || through_link_) return;
    const std::string path = join(dir_, entry_);
    ::unlink(path.c_str());
    base::unregister_temporary(path);
}

Replacement::~Replacement() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        if (in_place_) abandon();
    }
    if (!temp_path_.empty() && !done_) ::unlink(temp_path_.c_str());
    forget_temporary();
}

bool Replacement::commit() {
    if (stream_ == nullptr || done_) return false;
    std::FILE* f = stream_;
    stream_ = nullptr;
    const int fd = ::fileno(f);
    const bool existed = !entry_.empty();
    const mode_t mode = existed ? old_.st_mode & 0777 : default_mode();

    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    if (in_place_) {
        // For anyone but the owner (or root) the kernel has already cleared
        // set-user-ID and set-group-ID on the first write.
        if ((old_.st_mode & 07000) != 0) ::fchmod(fd, mode);
        ok = ::fsync(fd) == 0 && ok;
        ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            abandon();
            return false;
        }
        done_ = true;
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

    // mkstemp made the file private; it takes the mode and owner of the file
    // it replaces, or the mode a plain create would have given. An owner the
    // user may not give is no reason to keep the old file.
    if (existed) take_owner(fd, old_);
    ok = ok && ::fchmod(fd, mode) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = (std::fclose(f) == 0) && ok;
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

bool short_temporary_left(std::string_view name) {
    if (name.size() != 12 || name[0] != '~') return false;
    const std::optional<pid_t> writer = writer_of(name);
    return writer && (*writer == ::getpid() || !writer_may_live(*writer));
}

}  // namespace dos::files
