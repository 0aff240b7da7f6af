// A folder as a drive: a mounted floppy, a USB floppy, any folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/drivetargets.h"
#include "dos/files.h"

namespace dos::drives::detail {

// A FAT mount may keep no long names, hence the 8.3 temporary. Given the
// size, the file service makes room as DOS would on a floppy that holds the
// new file only once the old is gone. A new file takes the source's mode,
// as cp gives it.
Status put_in_folder(int dir, const std::string& name83, int source) {
    struct stat st {};
    if (::fstat(source, &st) != 0) return system_failure(errno, name83);
    files::WriteOptions options;
    options.naming = files::Naming::ShortName;
    options.new_mode = st.st_mode & 0777;
    options.compare_with = source;
    return files::copy_in(name83, dir, source, options);
}

}  // namespace dos::drives::detail
