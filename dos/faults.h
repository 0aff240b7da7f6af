// Seams for the tests of a medium that gives back other bytes than were
// written, and of a copy killed part way: where set, each is called at its
// moment of a copy.
#pragma once

#include <cstdint>

namespace dos::faults {

// Before a file just written is read back (ReadBack: on a folder floppy the
// file, at 0; on an image or a device the medium, at the offset of the
// file's first byte), and on an image or a device before each write the
// drive service makes to it itself (Write, at the offset written).
enum class Medium { Write, ReadBack };
inline void (*at_medium)(Medium at, int fd, std::uint64_t offset) = nullptr;

}  // namespace dos::faults
