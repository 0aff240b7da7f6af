// DOS names in an opened folder, and files opened for reading there.
#include "dos/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/ascii.h"
#include "dos/filesdetail.h"
#include "dos/paths.h"

namespace dos::files {
namespace detail {
namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(), base::ascii_upper);
    return out;
}

// What a DOS name may stand for: a regular file, or a link ending at one.
bool is_file(int dir, const char* entry) {
    struct stat st {};
    return ::fstatat(dir, entry, &st, 0) == 0 && S_ISREG(st.st_mode);
}

bool is_there(int dir, const char* entry) {
    struct stat st {};
    return ::fstatat(dir, entry, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

bool plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

Found look_up(std::string_view name, int dir) {
    Found found;
    if (!plain_name(name)) return found;
    const std::string dos_spelling = upper(name);
    // The upper-case spelling, where it is a file, is the file: a folder of
    // many files is read only where it is not.
    if (is_file(dir, dos_spelling.c_str())) {
        found.file = dos_spelling;
        return found;
    }
    base::Fd listing(paths::open_listing(dir));
    DIR* d = listing ? ::fdopendir(listing.get()) : nullptr;
    if (d == nullptr) {
        // A folder that may be searched but not read: the spellings a DOS
        // program would have asked for.
        for (const std::string& spelling : {dos_spelling, std::string(name)}) {
            if (!is_there(dir, spelling.c_str())) continue;
            if (is_file(dir, spelling.c_str())) {
                found.file = spelling;
                return found;
            }
            found.other = true;
        }
        return found;
    }
    listing.release();
    while (const dirent* e = ::readdir(d)) {
        const std::string_view entry = e->d_name;
        if (!base::same_ignoring_case(entry, name)) continue;
        if (!is_file(dir, e->d_name)) {
            found.other = true;
            continue;
        }
        // readdir's order is the file system's; the smallest spelling gives
        // the same answer every time.
        if (!found.file || entry < *found.file) found.file = std::string(entry);
    }
    ::closedir(d);
    return found;
}

base::Fd pin(int dir) {
    return base::Fd(::openat(dir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace detail

std::optional<std::string> resolve(std::string_view name, int dir) {
    return detail::look_up(name, dir).file;
}

std::optional<std::string> resolve(std::string_view name, const std::string& dir) {
    base::Fd folder;
    if (!open_folder(dir, folder)) return std::nullopt;
    return resolve(name, folder.get());
}

bool is_that_file(std::string_view name, int dir, const struct stat& file) {
    const std::optional<std::string> entry = resolve(name, dir);
    paths::Place place;
    return entry && paths::locate(dir, *entry, place, *entry).ok() && place.exists() &&
           paths::same_file(place.st, file);
}

Status open_folder(const std::string& path, base::Fd& out) {
    paths::Place place;
    if (Status s = paths::locate(AT_FDCWD, path, place, path); !s) return s;
    if (!place.exists()) return system_failure(ENOENT, path);
    if (!S_ISDIR(place.st.st_mode)) return system_failure(ENOTDIR, path);
    if (Status s = paths::reopen(place, O_PATH | O_DIRECTORY, out); !s)
        return system_failure(s.failure().error, path);
    return {};
}

Status open_file(std::string_view name, int dir, base::Fd& out) {
    const std::string shown(name);
    const std::optional<std::string> entry = resolve(name, dir);
    if (!entry) return system_failure(ENOENT, shown);
    paths::Place place;
    if (Status s = paths::locate(dir, *entry, place, shown); !s) return s;
    if (!place.exists() || !S_ISREG(place.st.st_mode))
        return system_failure(place.exists() ? EISDIR : ENOENT, shown);
    detail::restore_from_journal(place.dir.get(), place.name, Naming::KeepExisting);
    // O_NONBLOCK: a named pipe swapped in would otherwise hold the open
    // until something writes to it; the check on what was opened refuses it.
    base::Fd fd;
    if (Status s = paths::reopen(place, O_RDONLY | O_NONBLOCK | O_NOCTTY, fd); !s)
        return system_failure(s.failure().error, shown);
    if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return system_failure(errno, shown);
    if (!detail::lock_whole(fd.get(), F_RDLCK, kLockWait))
        return failure("busy (another run is writing it)", shown);
    out = std::move(fd);
    return {};
}

std::FILE* open_read(std::string_view name, int dir) {
    base::Fd fd;
    std::FILE* f = open_file(name, dir, fd) ? ::fdopen(fd.get(), "rb") : nullptr;
    if (f != nullptr) fd.release();
    return f;
}

std::FILE* open_read(std::string_view name, const std::string& dir) {
    base::Fd folder;
    if (!open_folder(dir, folder)) return nullptr;
    return open_read(name, folder.get());
}

}  // namespace dos::files
