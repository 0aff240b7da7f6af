// Drives A: and B: on Linux: each is mapped onto a target path (a directory,
// a FAT floppy image or a block device) named by TOVA_DRIVE_A / TOVA_DRIVE_B,
// as an emulator's mount command maps a drive letter. What the path holds
// decides the kind of drive.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace dos::drives {

inline constexpr int kDrives = 2;  // 0 is A:, 1 is B:

enum class Kind {
    None,       // nothing there, or nothing we can use
    Directory,  // a mounted floppy, a USB floppy, any folder
    Image,      // a FAT floppy image file for an emulator or dd
    Device,     // a block device such as /dev/fd0
};

// The path drive `drive` stands for: $TOVA_DRIVE_A / $TOVA_DRIVE_B when set
// and not empty, else /media/floppy0 / /media/floppy1. Empty for any other
// drive number.
std::string target(int drive);
// Whether the drive's variable names its path, and the variable.
bool target_named(int drive);
const char* variable_of(int drive);

Kind kind_of(const std::string& path);

// The drive test of a copy: asks nothing, answers within about a second
// (a hung device counts as not ready). A directory is ready when it may be
// written, and, when /etc/fstab names it as a mount point or it is one of
// the two default targets, only while something is mounted on it: the
// empty folder of an unmounted floppy is no disk. An image is ready when it
// holds a FAT file system the way the kernel checks one and sector 1 reads;
// a device when it is not mounted, opens and sector 1 reads. It shows
// nothing: a caller that wants the screen seen meanwhile presents it first.
bool ready(int drive);
bool ready_at(const std::string& path);

// `name` in upper case when it is a valid 8.3 DOS name, else nullopt.
std::optional<std::string> dos_name(std::string_view name);

// Puts the whole of the regular file open as `source`, from its start and
// read as a stream, onto the drive as its upper-case 8.3 `name`, replacing
// a file of that name in any letter case. True only once the whole file is
// on the medium; a copy that fails, running out of memory included, leaves
// no shortened file, and the old one wherever the disk holds both.
bool put_file(int drive, std::string_view name, std::FILE* source);
bool put_file_at(const std::string& path, std::string_view name, std::FILE* source);

// Copies the whole of `source`, from its start whatever its offset, onto
// `to` in blocks; false on a read or a write error.
bool copy_from(int source, std::FILE* to);

// Opens the file `name` of the drive for reading in binary mode (letter case
// ignored); nullptr when the drive or the file cannot be read.
std::FILE* open_read(int drive, std::string_view name);

}  // namespace dos::drives
