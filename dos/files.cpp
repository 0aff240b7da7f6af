#include "dos/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "pc/ascii.h"
#include "pc/tempfiles.h"

namespace dos::files {
namespace {

using pc::same_ignoring_case;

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

// An 8.3 temporary in `dir`, created exclusively; -1 when none can be made.
int create_short_temporary(const std::string& dir, std::string& path) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[16];
        const unsigned tag = (static_cast<unsigned>(::getpid()) * 31u + counter++) & 0xFFFFFu;
        std::snprintf(name, sizeof name, "~TV%05X.TMP", tag);
        path = join(dir, name);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Other spellings of `name` in `dir` ("tova.exe" beside the new "TOVA.EXE")
// on a file system that tells case apart. On one that does not they are the
// new file itself, and stay.
void remove_other_spellings(const std::string& dir, const std::string& name) {
    struct stat kept {};
    if (::stat(join(dir, name).c_str(), &kept) != 0) return;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
        if (name == e->d_name || !same_ignoring_case(e->d_name, name)) continue;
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

}  // namespace

std::optional<std::string> resolve(std::string_view name, const std::string& dir) {
    if (!plain_name(name)) return std::nullopt;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view entry = e->d_name;
        if (entry == name) {
            found = std::string(entry);
            break;
        }
        // readdir's order is the file system's; take the smallest spelling
        // so that the same directory always gives the same answer.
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
    const int fd = ::open(join(dir, *entry).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) ::close(fd);
    return f;
}

// The temporary's name starts with a dot and is longer than 8.3, so no DOS
// name can ever resolve to it.
Replacement::Replacement(std::string_view name, std::string dir, Naming naming)
    : dir_(std::move(dir)), name_(name), naming_(naming) {
    if (!plain_name(name_)) return;
    int fd = -1;
    if (naming_ == Naming::ShortName) {
        fd = create_short_temporary(dir_, temp_path_);
    } else {
        std::string pattern = join(dir_, "." + name_ + ".tmp-XXXXXX");
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        fd = ::mkstemp(buf.data());
        temp_path_ = buf.data();
    }
    if (fd < 0) {
        temp_path_.clear();
        return;
    }
    if (!pc::register_temporary(temp_path_)) {
        ::close(fd);
        ::unlink(temp_path_.c_str());
        temp_path_.clear();
        return;
    }
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        ::close(fd);
        ::unlink(temp_path_.c_str());
        pc::unregister_temporary(temp_path_);
        temp_path_.clear();
    }
}

Replacement::~Replacement() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (!temp_path_.empty()) {
        if (!done_) ::unlink(temp_path_.c_str());
        pc::unregister_temporary(temp_path_);
    }
}

bool Replacement::commit() {
    if (stream_ == nullptr || done_) return false;
    std::FILE* f = stream_;
    stream_ = nullptr;
    const int fd = ::fileno(f);

    // mkstemp made the file private; give it the mode of the file it
    // replaces, or the one a plain create would have given.
    const std::optional<std::string> existing = resolve(name_, dir_);
    mode_t mode = default_mode();
    struct stat st;
    if (existing && ::stat(join(dir_, *existing).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 07777;

    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = ok && ::fchmod(fd, mode) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = (std::fclose(f) == 0) && ok;
    const std::string target = naming_ == Naming::ShortName ? name_ : existing.value_or(name_);
    ok = ok && ::rename(temp_path_.c_str(), join(dir_, target).c_str()) == 0;
    if (!ok) {
        ::unlink(temp_path_.c_str());
        pc::unregister_temporary(temp_path_);
        temp_path_.clear();
        return false;
    }
    done_ = true;
    pc::unregister_temporary(temp_path_);
    if (naming_ == Naming::ShortName) remove_other_spellings(dir_, name_);

    // The new content is in place now. Syncing the directory makes the
    // rename itself survive a crash; a directory we may not open for reading
    // cannot be synced, and some file systems refuse fsync on directories.
    const int dfd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return true;
    const bool synced = ::fsync(dfd) == 0 || errno == EINVAL;
    ::close(dfd);
    return synced;
}

}  // namespace dos::files
