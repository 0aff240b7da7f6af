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

// `name` in upper case when it is a valid 8.3 DOS name, else nullopt.
std::optional<std::string> dos_name(std::string_view name);

}  // namespace dos::drives
