// A directory as a drive: a mounted floppy, a USB floppy, any folder.
#include <cstdio>

#include "dos/drives.h"
#include "dos/drivetargets.h"
#include "dos/files.h"

namespace dos::drives::detail {

// The file service's replacement, with an 8.3 temporary for FAT mounts that
// keep no long names; its signal handler removes a half-written temporary.
bool put_in_directory(const std::string& dir, const std::string& name83, std::FILE* source) {
    if (std::fseek(source, 0, SEEK_SET) != 0) return false;
    files::Replacement out(name83, dir, files::Replacement::Naming::ShortName);
    if (!out.ok() || !copy_stream(source, out.stream())) return false;
    return out.commit();
}

}  // namespace dos::drives::detail
