// A drive's disk, held for one copy: the drive's path opened once, every
// link on the way checked as a link to a file is, the kind of disk told by
// what was opened, and a lock that keeps every other run off the disk from
// the drive test to the last clean-up. Everything after acts on what was
// opened, never on the path again.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/fd.h"
#include "dos/drives.h"
#include "dos/mounts.h"
#include "dos/status.h"

namespace dos::drives {

// How long a second run waits for the run that holds a disk, and what it
// says when that is up.
inline constexpr std::chrono::milliseconds kDiskWait = std::chrono::seconds(5);
inline constexpr const char* kBusyCause = "busy (another copy holds it)";

class Disk {
  public:
    enum class Use { Write, Read };

    Disk() = default;

    // Opens the disk at `path` and holds it: a folder with a lock on it, an
    // image with a lock on the file, a device opened exclusively (refused
    // while it is mounted, and kept from being mounted). Fails at once for
    // a path there is no disk at, and after `wait` for a disk another run
    // holds. Read use holds nothing.
    static Status open(const std::string& path, Disk& out, Use use = Use::Write,
                       std::chrono::milliseconds wait = kDiskWait);

    // The disk on a blank image just made and held at `path`
    // (make_blank_image hands it over), never opened by name again.
    static Disk made_image(const std::string& path, base::Fd held);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }

    // The drive test on what was opened, within about a second: a folder
    // may be written (and is mounted where it is a mount point); an image
    // holds a FAT file system the way the kernel checks one; a device is
    // readable. `tables` are the mount tables the folder test goes by.
    Status ready(const detail::MountTables& tables = {});

    // Puts the whole regular file open as `source` (read from its start)
    // onto the disk as the upper-case 8.3 `name`, replacing a file of that
    // name in any letter case, and reads it back from the medium. Where the
    // file on the disk is `source` itself (one device and inode, after the
    // links), the disk holds it already and nothing is written. A copy that
    // fails leaves no shortened file, and the old one wherever the disk
    // holds both. A kill at any moment leaves the old file or the new.
    Status put(std::string_view name, int source);

    // Flushes the disk to its medium, once all the files a copy puts are
    // on it: an image or a device (a folder's files are flushed as each is
    // put).
    Status sync();

    // Opens the file `name` of the disk into `out` for reading (letter case
    // ignored).
    Status read(std::string_view name, base::Fd& out);

  private:
    Failure failed(int error) const;
    Failure failed(std::string cause) const;

    Kind kind_ = Kind::None;
    std::string path_;
    base::Fd fd_;  // the folder, the image or the device
};

}  // namespace dos::drives
