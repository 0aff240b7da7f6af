// A path opened one component at a time from a folder's descriptor. Each
// link is read from what was opened, not looked up again by name, and is
// followed only where the kernel's protected-symlinks rule would let it be
// followed in any folder: the link is this user's, or its owner also owns
// what it leads to. What was opened is what is used afterwards, so a name
// that another user swaps meanwhile changes nothing.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/fd.h"
#include "dos/status.h"

namespace dos::paths {

inline constexpr int kMaxLinks = 40;  // as many as the kernel follows in one lookup

// An entry of an opened folder: where a path ends, after its links.
struct Place {
    base::Fd dir;      // the folder that holds the entry (opened O_PATH)
    std::string name;  // the entry's name there; "." when the place is that folder itself
    // The entry as fstatat(AT_SYMLINK_NOFOLLOW) saw it, never a link;
    // st_mode 0 when nothing is there.
    struct stat st {};
    bool through_link = false;  // the path's last component was a link
    bool exists() const { return st.st_mode != 0; }
};

// Follows `path`, absolute or relative to the folder `at` (AT_FDCWD: the
// current directory), to the entry it names. The last entry need not be
// there (a dangling link ends where it points). Fails on a component on
// the way that is missing or no folder, a link the rule refuses (EACCES),
// too many links (ELOOP), an empty path. `shown` is the path as messages
// name it.
Status locate(int at, std::string_view path, Place& out, const std::string& shown);

// Whether the entry `link` (a link, opened O_PATH) may be followed to the
// entry `end` it leads to, by the rule above.
bool may_follow(const struct stat& link, const struct stat& end);

// The place's entry opened with `flags` (O_NOFOLLOW added) and found to be
// the entry located: a swap since then fails (ESTALE).
Status reopen(const Place& place, int flags, base::Fd& out);

// The folder `dir` opened for reading its entries; invalid where it may be
// searched but not read (mode 0333).
base::Fd open_listing(int dir);

bool same_file(const struct stat& a, const struct stat& b);

// The names between the slashes of `path`, in order, none empty.
std::vector<std::string_view> components(std::string_view path);

}  // namespace dos::paths
