// A new blank floppy image for a drive: a 1.44 MB FAT12 file system made by
// mtools' own formatter, only where nothing stands at the path yet.
#pragma once

#include <string>

namespace dos::drives {

enum class NewImage {
    Made,          // the file was made and formatted
    AlreadyThere,  // something stands at the path; it is left as it is
    Failed,        // not made or not formatted; nothing of it is left
};

// Creates the file `path` exclusively, so that nothing at the path (a file,
// a folder, a device, a link, dangling or not) is ever written over, sizes
// it as a 1.44 MB floppy and formats it with mformat.
NewImage make_blank_image(const std::string& path);

}  // namespace dos::drives
