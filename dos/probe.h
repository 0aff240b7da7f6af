// The drive test behind drives::ready_at, with the mount tables it goes by,
// and the timed test of a device on its descriptor.
#pragma once

#include <string>

#include "dos/mounts.h"

namespace dos::drives::detail {

bool ready_at(const std::string& path, const MountTables& tables);

// The drive test of the block device open as `device` (with O_EXCL), in the
// probe, which inherits the descriptor: 0 when it is ready, else an errno,
// kNotFat, or kNoAnswer when it did not answer within its second.
inline constexpr int kNotFat = -1;
inline constexpr int kNoAnswer = -2;
int device_ready(int device);

}  // namespace dos::drives::detail
