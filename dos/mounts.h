// The mount tables the drive test goes by: what may be mounted (fstab) and
// what is, read as the C library reads them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <span>
#include <string>
#include <vector>

namespace dos::drives::detail {

// Tests hand in tables of their own.
struct MountTables {
    const char* fstab = "/etc/fstab";
    const char* mounts = "/proc/self/mounts";
};

// A folder that may have a floppy mounted on it. Its parent is the other
// way to tell that something is mounted: a file system of its own.
struct MountPoint {
    std::string path;
    std::string parent;
    bool listed = false;  // in the table of what is mounted
};

// The folders fstab names and the default targets, each with whether the
// table of mounts lists it.
std::vector<MountPoint> mount_points(const MountTables& tables);

// Block devices that are mounted, and the whole disks their partitions
// belong to.
std::vector<dev_t> mounted_devices(const char* mounts);

// Whether the folder `dir` is a mount point with nothing mounted on it. Only
// points not listed as mounted are looked at: a dead network mount among the
// others cannot hold up the test. System calls only: the probe runs it.
bool unmounted_point(const struct stat& dir, std::span<const MountPoint> points);

}  // namespace dos::drives::detail
