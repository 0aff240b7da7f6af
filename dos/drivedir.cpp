// A directory as a drive: a mounted floppy, a USB floppy, any folder.
#include <sys/stat.h>

#include <cstdio>

#include "dos/drives.h"
#include "dos/drivetargets.h"
#include "dos/files.h"

namespace dos::drives::detail {

// A FAT mount may keep no long names, hence the 8.3 temporary. Given the
// size, the file service overwrites the old file in place on a floppy that
// holds the new one only once the old is gone, as DOS would.
bool put_in_directory(const std::string& dir, const std::string& name83, std::FILE* source) {
    struct stat st {};
    if (std::fseek(source, 0, SEEK_SET) != 0 || ::fstat(::fileno(source), &st) != 0) return false;
    files::Replacement out(name83, dir, files::Replacement::Naming::ShortName,
                           static_cast<std::uintmax_t>(st.st_size));
    if (!out.ok() || !copy_stream(source, out.stream())) return false;
    return out.commit();
}

}  // namespace dos::drives::detail
