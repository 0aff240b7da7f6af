// Seams for the tests of a medium that gives back other bytes than were
// written, and of a copy killed part way: where set, each is called at its
// moment of a copy.
#pragma once

#include <cstdint>

namespace dos::faults {

// On each file just written to a folder floppy, before it is read back.
inline void (*before_read_back)(int fd) = nullptr;

// On an image or a device: before each write the drive service makes to it
// itself (Write, at the offset written), and before a file just written is
// read back (ReadBack, at the offset of its first byte).
enum class Medium { Write, ReadBack };
inline void (*at_medium)(Medium at, int fd, std::uint64_t offset) = nullptr;

}  // namespace dos::faults
