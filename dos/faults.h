// A seam for the tests of a medium that gives back other bytes than were
// written: where set, it is called on each file just written to a disk,
// before the file is read back.
#pragma once

namespace dos::faults {

inline void (*before_read_back)(int fd) = nullptr;

}  // namespace dos::faults
