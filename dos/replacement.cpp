// A file's new version, written where it can be all the old one was.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/tempfiles.h"
#include "dos/endingsignals.h"
#include "dos/faults.h"
#include "dos/files.h"
#include "dos/filesdetail.h"
#include "dos/paths.h"

namespace dos::files {
namespace {

using Clock = std::chrono::steady_clock;
using detail::lock_whole;

constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;

mode_t umask_now() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A stream of its own on a descriptor of `fd`'s open file description.
std::FILE* stream_on(int fd) {
    base::Fd own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    std::FILE* f = own ? ::fdopen(own.get(), "wb") : nullptr;
    if (f != nullptr) own.release();
    return f;
}

void sync_folder(int dir, bool& ok) {
    // A folder we may not open for reading cannot be synced, and some file
    // systems refuse fsync on folders.
    const base::Fd d(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!d) return;
    ok = (::fsync(d.get()) == 0 || errno == EINVAL) && ok;
}

std::vector<char> attribute_names(int fd, bool& ok) {
    ok = true;
    for (;;) {
        const ssize_t n = ::flistxattr(fd, nullptr, 0);
        if (n < 0) {
            ok = errno == ENOTSUP;
            return {};
        }
        std::vector<char> names(static_cast<std::size_t>(n));
        const ssize_t got = n == 0 ? 0 : ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) {
            ok = false;
            return {};
        }
    }
}

// Every extended attribute of `from` (an ACL among them) set on `to`;
// false when one cannot be read or set.
bool copy_attributes(int from, int to) {
    bool ok = false;
    const std::vector<char> names = attribute_names(from, ok);
    if (!ok) return false;
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        const ssize_t n = ::fgetxattr(from, name, nullptr, 0);
        if (n < 0) return false;
        value.resize(static_cast<std::size_t>(n));
        const ssize_t got = n == 0 ? 0 : ::fgetxattr(from, name, value.data(), value.size());
        if (got < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0)
            return false;
    }
    return true;
}

// Whether the two files hold the same bytes, `written` read back from its
// medium: its pages, synced already, are dropped from the cache first.
bool same_contents(int written, int source) {
    if (faults::at_medium != nullptr) faults::at_medium(faults::Medium::ReadBack, written, 0);
    ::posix_fadvise(written, 0, 0, POSIX_FADV_DONTNEED);
    std::array<char, 32768> a, b;
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(written, a.data(), a.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        for (ssize_t got = 0; got < n || n == 0;) {
            const ssize_t m = ::pread(source, b.data() + got,
                                      static_cast<std::size_t>((n == 0 ? 1 : n) - got), at + got);
            if (m < 0 && errno == EINTR) continue;
            if (m < 0) return false;
            if (n == 0) return m == 0;  // both end here
            if (m == 0) return false;
            got += m;
        }
        if (std::memcmp(a.data(), b.data(), static_cast<std::size_t>(n)) != 0) return false;
        at += n;
    }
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

namespace {

base::Fd folder_for(const std::string& dir) {
    base::Fd folder;
    if (!open_folder(dir, folder)) return {};
    return folder;
}

WriteOptions options_of(Naming naming, std::optional<std::uintmax_t> size) {
    WriteOptions options;
    options.naming = naming;
    options.size = size;
    return options;
}

}  // namespace

// The folder is opened by name only for the constructor it hands on to,
// which holds its own descriptor of it.
Replacement::Replacement(std::string_view name, const std::string& dir, Naming naming,
                         std::optional<std::uintmax_t> size)
    : Replacement(name, folder_for(dir).get(), options_of(naming, size)) {}

Replacement::Replacement(std::string_view name, int dir, WriteOptions options)
    : name_(name), options_(options) {
    if (!detail::plain_name(name_)) {
        fail(EINVAL);
        return;
    }
    dir_ = detail::pin(dir);
    if (!dir_) {
        fail(errno);
        return;
    }
    const auto deadline = Clock::now() + kLockWait;
    if (!find(deadline)) return;
    if (options_.naming == Naming::ShortName) detail::remove_short_leftovers(put_dir_.get());

    // Free space as the file system counts it, in its allocation units.
    enum class Room { Unknown, Beside, OnlyInPlace, None } room = Room::Unknown;
    struct statvfs fs {};
    if (options_.size && old_fd_ && ::fstatvfs(old_fd_.get(), &fs) == 0 && fs.f_frsize > 0) {
        const std::uintmax_t unit = fs.f_frsize;
        const std::uintmax_t need = (*options_.size + unit - 1) / unit * unit;
        const std::uintmax_t free = static_cast<std::uintmax_t>(fs.f_bavail) * unit;
        const std::uintmax_t held = static_cast<std::uintmax_t>(old_.st_blocks) * 512;
        room = need <= free ? Room::Beside : need <= free + held ? Room::OnlyInPlace : Room::None;
    }
    if (room != Room::OnlyInPlace && make_temporary(deadline)) {
        if (!old_fd_ || new_file_keeps_all()) {
            stream_ = stream_on(temp_fd_.get());
        } else if (keep_copy()) {
            write_in_place();
        } else {
            ::unlinkat(put_dir_.get(), temp_name_.c_str(), 0);
            forget_temporary();
            write_in_place();
        }
    } else if (room == Room::OnlyInPlace && remove_old_first(deadline)) {
        stream_ = stream_on(temp_fd_.get());
    } else if (old_fd_ && room != Room::None) {
        write_in_place();
    } else if (room == Room::None) {
        fail(ENOSPC);
    }
    if (stream_ == nullptr && failure_.place.empty()) fail(EIO);
}

void Replacement::fail(int error) {
    failure_ = system_failure(error, name_);
}

void Replacement::fail(std::string cause) {
    failure_ = dos::failure(std::move(cause), name_);
}

// The file the name stands for, opened and locked; or, where there is
// none, the place a new one goes. A name another writer changes meanwhile
// is looked up anew.
bool Replacement::find(Clock::time_point deadline) {
    constexpr int kTries = 8;
    for (int tries = 0; tries < kTries; ++tries) {
        const detail::Found found = detail::look_up(name_, dir_.get());
        if (found.file) {
            entry_ = *found.file;
            switch (open_existing(entry_, deadline)) {
                case Step::Done: return true;
                case Step::Failed: return false;
                case Step::Again: continue;
            }
        }
        // Nothing but a regular file is written, nor made beside a folder
        // or a link that a spelling of the name already is.
        if (found.other) {
            fail("not a regular file");
            return false;
        }
        put_dir_ = detail::pin(dir_.get());
        file_name_ = put_name_ = name_;
        // A journal whose file went becomes the file again: look again.
        detail::restore_from_journal(put_dir_.get(), name_, options_.naming);
        struct stat st {};
        if (::fstatat(put_dir_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        return true;
    }
    fail(EAGAIN);
    return false;
}

// Opens the existing file for writing, as DOS would, without changing it:
// refused exactly when the user may not write it, or when it is reached
// through a link this user may not follow there.
Replacement::Step Replacement::open_existing(const std::string& entry, Clock::time_point deadline) {
    paths::Place place;
    if (Status s = paths::locate(dir_.get(), entry, place, name_); !s) {
        failure_ = s.failure();
        return Step::Failed;
    }
    if (!place.exists() || !S_ISREG(place.st.st_mode)) return Step::Again;
    through_link_ = place.through_link;
    detail::restore_from_journal(place.dir.get(), place.name, options_.naming);
    // For reading too where it may be, for a journal of the old contents.
    base::Fd fd(::openat(place.dir.get(), place.name.c_str(), O_RDWR | kOpenFlags));
    if (!fd && errno == EACCES)
        fd.reset(::openat(place.dir.get(), place.name.c_str(), O_WRONLY | kOpenFlags));
    if (!fd) {
        if (errno == ENOENT || errno == ELOOP) return Step::Again;
        fail(errno);
        return Step::Failed;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !paths::same_file(st, place.st))
        return Step::Again;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!lock_whole(fd.get(), F_WRLCK, std::max(left, std::chrono::milliseconds(0)))) {
        fail("busy (another run holds it)");
        return Step::Failed;
    }
    // The name may have gone to another file while the lock was awaited.
    struct stat now {};
    if (::fstatat(place.dir.get(), place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !paths::same_file(now, st))
        return Step::Again;
    ::fstat(fd.get(), &old_);
    old_fd_ = std::move(fd);
    put_dir_ = std::move(place.dir);
    file_name_ = place.name;
    put_name_ =
        options_.naming == Naming::ShortName && !through_link_ ? name_ : std::move(place.name);
    return Step::Done;
}

bool Replacement::make_temporary(Clock::time_point deadline) {
    const SignalsHeld held;
    base::Fd fd =
        detail::create_temporary(put_dir_.get(), put_name_, options_.naming, deadline, temp_name_);
    if (fd && base::register_temporary(put_dir_.get(), temp_name_)) {
        temp_fd_ = std::move(fd);
        return true;
    }
    fail(fd ? ENOSPC : errno);
    if (fd) ::unlinkat(put_dir_.get(), temp_name_.c_str(), 0);
    temp_name_.clear();
    return false;
}

// Whether the temporary, once renamed, is all the old file was to those who
// use it: its owner, group and mode (less the special bits), its extended
// attributes, and the only name of those contents, so that no other name
// keeps the old ones.
bool Replacement::new_file_keeps_all() {
    const int fd = temp_fd_.get();
    struct stat st {};
    return old_.st_nlink == 1 && ::fchown(fd, old_.st_uid, old_.st_gid) == 0 &&
           ::fchmod(fd, old_.st_mode & 0777) == 0 && copy_attributes(old_fd_.get(), fd) &&
           ::fstat(fd, &st) == 0 && st.st_uid == old_.st_uid && st.st_gid == old_.st_gid;
}

// The old contents copied into the temporary, synced, and given the
// journal's name, so the file can be written in place and put back should
// that fail or not finish. The journal must outlast a crash, so no signal
// removes it; until it has its name, a copy cut short is a plain leftover.
bool Replacement::keep_copy() {
    const std::optional<std::string> journal = detail::journal_name(file_name_, options_.naming);
    if (!journal || !detail::copy_all(old_fd_.get(), temp_fd_.get()) ||
        ::fsync(temp_fd_.get()) != 0)
        return false;
    const int dir = put_dir_.get();
    if (::renameat2(dir, temp_name_.c_str(), dir, journal->c_str(), RENAME_NOREPLACE) != 0)
        return false;
    base::unregister_temporary(dir, temp_name_);
    temp_name_ = *journal;
    bool synced = true;
    sync_folder(dir, synced);
    kept_copy_ = true;
    return true;
}

// With no room for both, a file that is only this name goes first, and
// the new one is made whole under a temporary name and renamed: a kill at
// any moment leaves the new file, or none, and no short one.
bool Replacement::remove_old_first(Clock::time_point deadline) {
    bool listed = false;
    if (!old_fd_ || old_.st_nlink != 1 || attribute_names(old_fd_.get(), listed).size() != 0 ||
        !listed)
        return false;
    const int dir = put_dir_.get();
    struct stat now {};
    if (::fstatat(dir, file_name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !paths::same_file(now, old_) || ::unlinkat(dir, file_name_.c_str(), 0) != 0)
        return false;
    old_fd_.reset();  // its blocks are free once no descriptor holds it
    if (!make_temporary(deadline)) return false;
    const int fd = temp_fd_.get();
    // As far as this user may; the file was its only name, and is gone.
    if (::fchown(fd, old_.st_uid, old_.st_gid) != 0)
        ::fchown(fd, static_cast<uid_t>(-1), old_.st_gid);
    ::fchmod(fd, old_.st_mode & 0777);
    return true;
}

// DOS's own write: the file truncated and written as it stands. Without a
// journal, on a floppy what was begun is removed if the write fails or a
// signal comes; it is registered for that before the truncate, so no signal
// leaves the file empty.
void Replacement::write_in_place() {
    const int fd = old_fd_.get();
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return fail(errno);
    std::FILE* f = stream_on(fd);
    if (f == nullptr) return fail(errno);
    const int dir = put_dir_.get();
    if (options_.naming == Naming::ShortName && !through_link_ && !kept_copy_)
        registered_file_ = base::register_temporary(dir, file_name_);
    // A write cut short over a journal could not be put back.
    if (kept_copy_) ending_.emplace();
    if (::ftruncate(fd, 0) != 0) {
        const int error = errno;
        std::fclose(f);
        if (std::exchange(registered_file_, false)) base::unregister_temporary(dir, file_name_);
        if (kept_copy_) drop_copy();  // the file as it was
        return fail(error);
    }
    file_fd_ = std::move(old_fd_);
    stream_ = f;
    in_place_ = true;
}

void Replacement::forget_temporary() {
    if (!temp_name_.empty()) base::unregister_temporary(put_dir_.get(), temp_name_);
    temp_name_.clear();
    temp_fd_.reset();
}

// The new contents are synced in place: the journal goes.
void Replacement::drop_copy() {
    ::unlinkat(put_dir_.get(), temp_name_.c_str(), 0);
    forget_temporary();
    kept_copy_ = false;
    ending_.reset();
}

// A write in place that did not finish. Over a journal, the old contents
// go back (the journal stays should that fail too, for the next run); on a
// floppy without one the file is removed, the source being still here;
// elsewhere it stays as far as it got.
void Replacement::abandon() {
    if (kept_copy_) {
        const int file = file_fd_.get();
        if (detail::copy_all(temp_fd_.get(), file) && ::fsync(file) == 0)
            ::unlinkat(put_dir_.get(), temp_name_.c_str(), 0);
        forget_temporary();
        kept_copy_ = false;
        file_fd_.reset();
        ending_.reset();
        return;
    }
    if (!std::exchange(registered_file_, false)) return;
    ::unlinkat(put_dir_.get(), file_name_.c_str(), 0);
    base::unregister_temporary(put_dir_.get(), file_name_);
}

Replacement::~Replacement() {
    if (stream_ != nullptr) {
        std::fclose(std::exchange(stream_, nullptr));
        if (in_place_) abandon();
    }
    if (!temp_name_.empty() && !done_ && !kept_copy_)
        ::unlinkat(put_dir_.get(), temp_name_.c_str(), 0);
    forget_temporary();
    ending_.reset();
}

bool Replacement::read_back(int fd) {
    if (options_.compare_with < 0 || same_contents(fd, options_.compare_with)) return true;
    fail("read back differs from what was written");
    return false;
}

Status Replacement::commit() {
    if (stream_ == nullptr || done_) return system_failure(EBADF, name_);
    failure_ = {};
    if (finish()) return {};
    return failure_.place.empty() ? system_failure(EIO, name_) : failure_;
}

bool Replacement::finish() {
    std::FILE* f = std::exchange(stream_, nullptr);
    const int fd = ::fileno(f);
    const int dir = put_dir_.get();

    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    int error = ok ? 0 : errno;
    if (in_place_) {
        // For anyone but the owner (or root) the kernel has already cleared
        // set-user-ID and set-group-ID on the first write.
        if ((old_.st_mode & 07000) != 0) ::fchmod(fd, old_.st_mode & 0777);
        if (ok && ::fsync(fd) != 0) ok = false, error = errno;
        if (std::fclose(f) != 0 && ok) ok = false, error = errno;
        if (!ok || !read_back(file_fd_.get())) {
            if (error != 0) fail(error);
            abandon();
            return false;
        }
        done_ = true;
        if (kept_copy_) drop_copy();
        if (std::exchange(registered_file_, false)) {
            base::unregister_temporary(dir, file_name_);
            if (file_name_ != name_ && ::renameat(dir, file_name_.c_str(), dir, name_.c_str()) == 0)
                file_name_ = name_;
            remove_other_spellings();
            sync_folder(dir, ok);
            if (!ok) fail(errno);
        }
        return ok;
    }

    // The temporary was made private; a new file takes the mode it is
    // given, a replacement has the old one's already.
    if (old_.st_mode == 0 && ::fchmod(fd, options_.new_mode & ~umask_now()) != 0 && ok)
        ok = false, error = errno;
    if (ok && ::fsync(fd) != 0) ok = false, error = errno;
    if (std::fclose(f) != 0 && ok) ok = false, error = errno;
    ok = ok && read_back(temp_fd_.get());
    // Renamed while the temporary's own descriptor still holds its lock.
    if (ok && ::renameat(dir, temp_name_.c_str(), dir, put_name_.c_str()) != 0)
        ok = false, error = errno;
    if (!ok) {
        if (error != 0) fail(error);
        ::unlinkat(dir, temp_name_.c_str(), 0);
        forget_temporary();
        return false;
    }
    done_ = true;
    base::unregister_temporary(dir, temp_name_);
    temp_name_.clear();
    file_fd_ = std::move(temp_fd_);
    if (options_.naming == Naming::ShortName) remove_other_spellings();

    // The new content is in place now, whole on the medium: a crash leaves
    // the old file or the new. On a floppy the rename itself is flushed too,
    // before the copy counts as done.
    if (options_.naming == Naming::ShortName) sync_folder(dir, ok);
    if (!ok) fail(errno);
    return ok;
}

// Other spellings of the name ("tova.exe" beside the new "TOVA.EXE") in a
// floppy's folder that tells case apart. On one that does not they are the
// kept entry itself, and stay.
void Replacement::remove_other_spellings() {
    if (through_link_) return;
    const int dir = put_dir_.get();
    struct stat kept {};
    if (::fstatat(dir, name_.c_str(), &kept, AT_SYMLINK_NOFOLLOW) != 0) return;
    std::vector<std::string> others;
    {
        base::Fd listing(paths::open_listing(dir));
        DIR* d = listing ? ::fdopendir(listing.get()) : nullptr;
        if (d == nullptr) return;
        listing.release();
        while (const dirent* e = ::readdir(d))
            if (name_ != e->d_name && base::same_ignoring_case(e->d_name, name_))
                others.emplace_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& other : others) {
        struct stat st {};
        if (::fstatat(dir, other.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode) ||
            paths::same_file(st, kept))
            continue;
        ::unlinkat(dir, other.c_str(), 0);
    }
}

base::Fd Replacement::take_file() {
    return done_ ? std::move(file_fd_) : base::Fd();
}

}  // namespace dos::files
