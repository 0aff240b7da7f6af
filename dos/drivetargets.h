// The kinds of drive target behind the drive service (drives.h), and where
// the drives are when their variables are not set.
#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <string>

#include "base/fd.h"
#include "dos/drives.h"
#include "dos/status.h"

namespace dos::drives::detail {

// A floppy's usual mount points: they count as a disk only while something
// is mounted on them, whether fstab names them or not.
inline constexpr std::array<const char*, kDrives> kDefaultTargets{"/media/floppy0",
                                                                  "/media/floppy1"};

// Pre: `name83` is an upper-case 8.3 name; `source` is open for reading on
// a regular file, which is copied from its start; the folder `dir` is held
// for this copy.
Status put_in_folder(int dir, const std::string& name83, int source);

}  // namespace dos::drives::detail
