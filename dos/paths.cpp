/*
 * Walks a path one component at a time, holding a descriptor of the folder reached so far, and
 * ends with the containing folder, the entry's name and its stat. resolve and follow call each
 * other: a link's text is walked like a path of its own, and its end either finishes the outer
 * walk or becomes its next folder. A caller locates a place first, then reopens it with the flags
 * it needs, which checks the identity the walk recorded.
 */
#include "dos/paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

namespace dos::paths {
namespace {

// With O_PATH, O_NOFOLLOW opens a link itself instead of failing, so its stat and its text both
// come from one descriptor; no read permission on the entry is needed.
constexpr int kPathFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// Passed by reference through the whole recursion, so links inside links count toward one limit.
struct Walk {
    int links = 0;
    const std::string& shown;
};

Failure refused(const Walk& w, int error) {
    return system_failure(error, w.shown);
}

Status resolve(int at, std::string_view path, Place& out, Walk& w);

// `dir` itself as the place: the entry "." of the folder.
Status here(base::Fd dir, Place& out, const Walk& w) {
    out.dir = std::move(dir);
    out.name.assign(1, '.');  // = "." draws a false -Wrestrict from gcc 12
    if (::fstat(out.dir.get(), &out.st) != 0) return refused(w, errno);
    return {};
}

// The link opened as `link` (named `name` in `dir`), followed by the rule.
Status follow(int dir, const base::Fd& link, const struct stat& st, Place& out, Walk& w) {
    // Counted before the test: the 40th link is still followed, the 41st fails. This also ends a
    // link that leads to itself.
    if (++w.links > kMaxLinks) return refused(w, ELOOP);
    std::array<char, PATH_MAX> to{};
    const ssize_t n = ::readlinkat(link.get(), "", to.data(), to.size());
    // readlinkat cuts a long target without an error, so a full buffer counts as a failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) return refused(w, n < 0 ? errno : EIO);
    // A relative target starts at the folder holding the link; resolve sends an absolute one to
    // "/".
    if (Status s = resolve(dir, std::string_view(to.data(), static_cast<std::size_t>(n)), out, w);
        !s)
        return s;
    // A link that leads nowhere is followed only where it is this user's.
    const bool followed = out.exists() ? may_follow(st, out.st) : st.st_uid == ::geteuid();
    if (!followed) return failure("a link of another user to what is not theirs", w.shown);
    return {};
}

Status resolve(int at, std::string_view path, Place& out, Walk& w) {
    if (path.empty()) return refused(w, ENOENT);
    base::Fd cur(::openat(path.front() == '/' ? AT_FDCWD : at, path.front() == '/' ? "/" : ".",
                          O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!cur) return refused(w, errno);
    const std::vector<std::string_view> parts = components(path);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const std::string name(parts[i]);
        if (name == ".") {
            if (last) return here(std::move(cur), out, w);
            continue;
        }
        base::Fd next(::openat(cur.get(), name.c_str(), kPathFlags));
        struct stat st {};
        if (!next) {
            // Only a missing last component is a result; its zeroed stat makes exists() false.
            if (errno != ENOENT || !last) return refused(w, errno);
            out.dir = std::move(cur);
            out.name = name;
            out.st = {};
            out.through_link = false;
            return {};
        }
        if (::fstat(next.get(), &st) != 0) return refused(w, errno);
        if (S_ISLNK(st.st_mode)) {
            Place end;
            if (Status s = follow(cur.get(), next, st, end, w); !s) return s;
            if (last) {
                out = std::move(end);
                out.through_link = true;
                return {};
            }
            if (!end.exists()) return refused(w, ENOENT);
            if (!S_ISDIR(end.st.st_mode)) return refused(w, ENOTDIR);
            // `end` holds the target's parent folder, so the target must be opened before the walk
            // can go on inside it.
            base::Fd folder;
            if (Status s = reopen(end, O_PATH | O_DIRECTORY, folder); !s) return s;
            cur = std::move(folder);
            continue;
        }
        if (last) {
            // ".." and a folder's own name end at the folder itself.
            if (name == "..") return here(std::move(next), out, w);
            out.dir = std::move(cur);
            out.name = name;
            out.st = st;
            out.through_link = false;
            return {};
        }
        if (!S_ISDIR(st.st_mode)) return refused(w, ENOTDIR);
        cur = std::move(next);
    }
    return here(std::move(cur), out, w);  // "/" or a path of slashes and dots
}

}  // namespace

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    // "/a//b/" gives "a" and "b": empty stretches are skipped. The views point into `path`, which
    // must outlive them.
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        if (end > at) out.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool may_follow(const struct stat& link, const struct stat& end) {
    return link.st_uid == ::geteuid() || link.st_uid == end.st_uid;
}

Status locate(int at, std::string_view path, Place& out, const std::string& shown) {
    Walk w{0, shown};
    return resolve(at, path, out, w);
}

Status reopen(const Place& place, int flags, base::Fd& out) {
    base::Fd fd(::openat(place.dir.get(), place.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return system_failure(errno, place.name);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return system_failure(errno, place.name);
    // Where nothing was there, the recorded stat is zero, so a file that has appeared since is
    // refused too. `out` is set only after a match.
    if (!same_file(st, place.st)) return system_failure(ESTALE, place.name);
    out = std::move(fd);
    return {};
}

// An O_PATH descriptor cannot list entries, so "." is opened anew through it.
base::Fd open_listing(int dir) {
    return base::Fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace dos::paths
