/*
 * Turns the system's mount tables into plain data for the drive test, then judges a folder against
 * it. mount_points and mounted_devices read the tables and allocate, so they run before the probe
 * starts; unmounted_point later works on their results with stat calls alone. Paths from both
 * tables go through plain_path first, because listing is decided by comparing strings.
 */
#include "dos/mounts.h"

#include <fcntl.h>
#include <mntent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/fd.h"
#include "dos/drivetargets.h"

namespace dos::drives::detail {
namespace {

// The mount points a table names, as the C library reads its fields.
std::vector<std::string> mount_dirs(const char* table) {
    std::vector<std::string> out;
    std::FILE* f = ::setmntent(table, "r");
    // A table that can't be opened counts as empty, so with no mounts table no point is marked as
    // listed.
    if (f == nullptr) return out;
    while (const mntent* m = ::getmntent(f)) {
        // Entries without an absolute path, such as a swap line's "none", are no folders and are
        // skipped.
        if (m->mnt_dir != nullptr && m->mnt_dir[0] == '/') out.emplace_back(m->mnt_dir);
    }
    ::endmntent(f);
    return out;
}

// The path with no empty, "." or "name/.." parts and no slash at the end,
// read without looking at the file system.
std::string plain_path(const std::string& p) {
    // "/media//floppy/./" becomes "/media/floppy", "/.." becomes "/" and "a/.." becomes ".". Links
    // are not followed, so a ".." after a link may name another folder than the kernel would
    // reach.
    const bool absolute = !p.empty() && p.front() == '/';
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= p.size();) {
        std::size_t end = p.find('/', at);
        if (end == std::string::npos) end = p.size();
        const std::string part = p.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part != "..")
            parts.push_back(part);
        else if (!parts.empty() && parts.back() != "..")
            parts.pop_back();
        else if (!absolute)
            parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (const std::string& part : parts) {
        if (!out.empty() && out.back() != '/') out += '/';
        out += part;
    }
    return out.empty() ? "." : out;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The whole disk a partition belongs to, from sysfs.
std::optional<dev_t> parent_disk(dev_t part) {
    // The sysfs entry is a link into the disk's own folder, so the kernel's ".." leads from a
    // partition to its disk. A whole disk has no such file above it and gives nullopt.
    std::string path = "/sys/dev/block/" + std::to_string(major(part)) + ":" +
                       std::to_string(minor(part)) + "/../dev";
    const base::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::array<char, 32> text{};
    const ssize_t n = ::read(fd.get(), text.data(), text.size() - 1);
    unsigned maj = 0, min = 0;
    char colon = 0;
    if (n <= 0 || std::sscanf(text.data(), "%u %c %u", &maj, &colon, &min) != 3 || colon != ':')
        return std::nullopt;
    return makedev(maj, min);
}

}  // namespace

// Read before the probe's fork: the tables are local files, and the probe
// allocates nothing.
std::vector<MountPoint> mount_points(const MountTables& tables) {
    std::vector<std::string> mounted = mount_dirs(tables.mounts);
    for (auto& m : mounted) m = plain_path(m);
    std::vector<std::string> named = mount_dirs(tables.fstab);
    named.insert(named.end(), kDefaultTargets.begin(), kDefaultTargets.end());
    std::vector<MountPoint> out;
    for (const auto& n : named) {
        std::string path = plain_path(n);
        bool listed = std::find(mounted.begin(), mounted.end(), path) != mounted.end();
        // The "/.." is left for the kernel to resolve, so a point that is a link gets the parent
        // of its target.
        out.push_back({path, path + "/..", listed});
    }
    return out;
}

std::vector<dev_t> mounted_devices(const char* mounts) {
    std::vector<dev_t> out;
    std::FILE* f = ::setmntent(mounts, "r");
    if (f == nullptr) return out;
    while (const mntent* m = ::getmntent(f)) {
        struct stat st {};
        // Sources such as "tmpfs" or "host:/dir" don't start with a slash and are passed over
        // before any stat.
        if (m->mnt_fsname == nullptr || m->mnt_fsname[0] != '/' ||
            ::stat(m->mnt_fsname, &st) != 0 || !S_ISBLK(st.st_mode))
            continue;
        out.push_back(st.st_rdev);
        if (auto disk = parent_disk(st.st_rdev)) out.push_back(*disk);
    }
    ::endmntent(f);
    return out;
}

bool unmounted_point(const struct stat& dir, std::span<const MountPoint> points) {
    for (const MountPoint& p : points) {
        struct stat at {};
        struct stat parent {};
        // The listed flag is tested first, so stat is never called on a listed point.
        if (p.listed || ::stat(p.path.c_str(), &at) != 0 || !same_file(at, dir)) continue;
        // The root folder is its own parent, hence the second test. A parent that can't be
        // examined counts as no sign of a mount.
        bool own_file_system = ::stat(p.parent.c_str(), &parent) == 0 &&
                               (parent.st_dev != at.st_dev || same_file(parent, at));
        if (!own_file_system) return true;
    }
    return false;
}

}  // namespace dos::drives::detail
