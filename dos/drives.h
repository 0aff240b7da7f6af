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

Kind kind_of(const std::string& path);

// The drive test of a copy: asks nothing, answers within about a second
// (a hung device counts as not ready). A directory is ready when it may be
// written, and, when /etc/fstab names it as a mount point or it is one of
// the two default targets, only while something is mounted on it: the
// empty folder of an unmounted floppy is no disk. An image is ready when it
// holds a FAT file system the way the kernel checks one and sector 1 reads;
// a device when it is not mounted, opens and sector 1 reads. ready() first
// presents the display, so the operator sees what was drawn while the drive
// works.
bool ready(int drive);
bool ready_at(const std::string& path);

// `name` in upper case when it is a valid 8.3 DOS name, else nullopt.
std::optional<std::string> dos_name(std::string_view name);

// Puts the whole of the regular file open for reading as `source` (from its
// start, whatever has been read of it) onto the drive as the file `name`
// (stored under its upper-case 8.3 name), replacing a file of that name in
// any letter case. The source is read as a stream: memory does not grow
// with its size. True only once the whole file is on the medium: a
// directory gets the file service's replacement (a temporary synced and
// renamed over the old file, or the old file overwritten in place where the
// disk holds the new one only once the old is gone; a file the user may not
// write is kept); an image or a device is written by mcopy after a check
// that the file fits (by the FAT and by the count mtools goes by) and that
// the name is neither a directory nor a read-only file there, so a copy that
// cannot be made leaves the old file as it was. A failed copy leaves no
// shortened file. Any failure, running out of memory included, is false.
bool put_file(int drive, std::string_view name, std::FILE* source);
bool put_file_at(const std::string& path, std::string_view name, std::FILE* source);

// Copies the rest of `from` onto `to` in blocks; false on a read or a write
// error.
bool copy_stream(std::FILE* from, std::FILE* to);

// Opens the file `name` of the drive for reading in binary mode (letter case
// ignored); nullptr when the drive or the file cannot be read.
std::FILE* open_read(int drive, std::string_view name);

}  // namespace dos::drives
