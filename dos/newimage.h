// A new blank floppy image for a drive: a FAT12 file system of one of the
// DOS floppy sizes made by mtools' own formatter, only where nothing stands
// at the path yet.
#pragma once

#include <array>
#include <string>

#include "base/fd.h"
#include "dos/status.h"

namespace dos::drives {

// The sizes of DOS floppies in KiB, as mformat -f lays each out (tracks,
// sides, sectors per track), and the one made when none is asked for.
inline constexpr std::array<int, 8> kFloppyKib{160, 180, 320, 360, 720, 1200, 1440, 2880};
inline constexpr int kDefaultFloppyKib = 1440;
bool is_floppy_size(int kib);

// Creates `name` in the folder open as `dir` with openat(O_CREAT | O_EXCL |
// O_NOFOLLOW), mode 0600 (the umask can only take more away), so that
// nothing at the name (a file, a folder, a device, a link, dangling or not)
// is ever written over; locks it as hold_image does at once, sizes it and
// formats it through that descriptor, and hands it back still held in
// `held`. Terminating signals wait meanwhile. A failure with error EEXIST
// means something is there, left as it is; any other leaves nothing of the
// image. `place` names it in a failure.
Status make_blank_image(int dir, const std::string& name, const std::string& place, int kib,
                        base::Fd& held);

}  // namespace dos::drives
