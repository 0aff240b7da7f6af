// FAT floppy images and floppy devices as drives, by descriptor: the disk
// held for a whole Make a Disk, its drive test, a file put into its root
// directory and a file read from it.
//
// Pre for all: `image` is open on a regular file, or on a block device
// opened with O_EXCL (which refuses a mounted one and keeps it from being
// mounted), O_RDWR where they write; its type was checked with fstat on
// this descriptor. `place` (the image's or the device's path) names it in a
// failure, whose cause is said in the words of Unix tools.
#pragma once

#include <chrono>
#include <string>

#include "base/fd.h"
#include "dos/disk.h"
#include "dos/status.h"

namespace dos::drives {

// The disk ours alone until `image` is closed: an open-file-description
// lock (a write lock, or a read lock on a descriptor open for reading only),
// which every tool and every descriptor of this description share. Another
// copy's hold waits up to `wait`, then fails: "busy (another copy holds
// it)". A file system that keeps no locks counts as held. It never meets a
// flock, such as mtools takes on what it opens. A device opened with O_EXCL
// is held as well.
Status hold_image(int image, const std::string& place, std::chrono::milliseconds wait = kDiskWait);

// The drive test on this descriptor, within about a second: an image
// in-process, by its boot sector as the kernel checks one before it mounts
// it, its first FAT byte and a readable sector 1; a device by the same in
// the timed probe, which inherits the descriptor, the drive asked and not
// its cache ("not answering" after a second), then its FAT as an image's.
Status image_ready(int image, const std::string& place);

// Pre: the disk is held. Puts the regular file open as `source`, read from
// its start with pread (whatever its offset), into the root directory as
// the upper-case 8.3 `name83`, replacing the file that name stands for in
// any letter case, by its short or its long name. Temporaries of ours that
// a killed copy left are cleared first. The new file is copied by one mcopy
// under a temporary name, read back through the FAT reader and compared
// byte for byte (a device synced first and read bypassing the page cache),
// and only then
// takes the name, in place of the old file, in one sector's write; the old
// file's clusters are freed in every FAT after. A kill at any moment leaves
// the old file or the new one under the name, never a part of one, and the
// next copy clears what is left. Where the disk holds the new file only
// once the old one is gone, the old one goes first (a kill then leaves no
// file under the name). Terminating signals wait until it returns; the
// disk is synced by its Disk, once all its files are on it.
Status put_on_image(int image, const std::string& place, const std::string& name83, int source);

// The file `name83` of the root directory (by its short or long name, in
// any case), read through the FAT reader into an unnamed scratch file in
// `out`, positioned at its start.
Status read_from_image(int image, const std::string& place, const std::string& name83,
                       base::Fd& out);

}  // namespace dos::drives
