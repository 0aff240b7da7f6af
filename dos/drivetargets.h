// The kinds of drive target behind the drive service (drives.h), and where
// the drives are when their variables are not set.
#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <string>

#include "dos/drives.h"
#include "dos/images.h"

namespace dos::drives::detail {

// A floppy's usual mount points: they count as a disk only while something
// is mounted on them, whether fstab names them or not.
inline constexpr std::array<const char*, kDrives> kDefaultTargets{"/media/floppy0",
                                                                  "/media/floppy1"};

// Pre: `name83` is an upper-case 8.3 name; `source` is open for reading on
// a regular file, which is copied from its start.
bool put_in_directory(const std::string& dir, const std::string& name83, std::FILE* source);
// The descriptor forms of images.h on a path, opened with O_NOFOLLOW (a
// device with O_EXCL) and its type checked on the descriptor; the copy
// holds the disk, waiting up to `wait` for another.
bool put_with_mtools(const std::string& path, const std::string& name83, std::FILE* source,
                     std::chrono::milliseconds wait = kImageWait);
std::FILE* read_with_mtools(const std::string& path, const std::string& name83);

}  // namespace dos::drives::detail
