// The drive test of a folder or a device that was opened already, run in a
// process of its own so that a hung target answers "not ready" within its
// second.
#pragma once

#include <string>

#include "dos/drives.h"
#include "dos/mounts.h"

namespace dos::drives::detail {

enum class Answer {
    Ready,
    Unmounted,    // a mount point with nothing mounted on it
    NotWritable,  // a folder this user may not write, or mounted read-only
    Unreadable,   // a device whose first sectors do not read
    NoAnswer,     // nothing within the second
};

// Pre: `fd` is the folder (opened O_RDONLY or O_PATH) or the device (opened
// O_RDWR or O_RDONLY) of a disk, of kind `kind`.
Answer probe(int fd, Kind kind, const MountTables& tables);

}  // namespace dos::drives::detail
