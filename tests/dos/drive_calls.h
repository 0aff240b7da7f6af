// The drive service's disk in one call each, as the tests and the bench use
// it: the disk at a path opened, tested, written or read, and dropped.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "dos/disk.h"
#include "dos/drives.h"
#include "dos/paths.h"

namespace disktest {

using dos::drives::Kind;

// What the path holds, as a disk would be told apart.
inline Kind kind_of(const std::string& path) {
    dos::paths::Place place;
    if (path.empty() || !dos::paths::locate(AT_FDCWD, path, place, path) || !place.exists())
        return Kind::None;
    if (S_ISDIR(place.st.st_mode)) return Kind::Directory;
    if (S_ISREG(place.st.st_mode)) return Kind::Image;
    if (S_ISBLK(place.st.st_mode)) return Kind::Device;
    return Kind::None;
}

// The drive test of the disk at `path`, as a copy makes it.
inline bool ready_at(const std::string& path, const dos::drives::detail::MountTables& tables = {}) {
    dos::drives::Disk disk;
    return dos::drives::Disk::open(path, disk) && disk.ready(tables);
}
inline bool ready(int drive) {
    return ready_at(dos::drives::target(drive));
}

// `source` put onto the disk at `path` as `name`, without a drive test.
inline bool put_file_at(const std::string& path, std::string_view name, std::FILE* source) {
    dos::drives::Disk disk;
    return source != nullptr && dos::drives::Disk::open(path, disk) &&
           disk.put(name, ::fileno(source)) && disk.sync();
}

// The file `name` of drive `drive` opened for reading; nullptr when the
// drive or the file cannot be read.
inline std::FILE* open_read(int drive, std::string_view name) {
    dos::drives::Disk disk;
    base::Fd fd;
    if (!dos::drives::Disk::open(dos::drives::target(drive), disk, dos::drives::Disk::Use::Read) ||
        !disk.read(name, fd))
        return nullptr;
    std::FILE* f = ::fdopen(fd.get(), "rb");
    if (f != nullptr) fd.release();
    return f;
}

}  // namespace disktest
