// A folder as a drive: a mounted floppy, a USB floppy, any folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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
    if (files::is_that_file(name83, dir, st)) return {};
    files::WriteOptions options;
    options.naming = files::Naming::ShortName;
    options.size = static_cast<std::uintmax_t>(st.st_size);
    options.new_mode = st.st_mode & 0777;
    options.compare_with = source;
    files::Replacement out(name83, dir, options);
    if (!out.ok()) return out.failure();
    if (!copy_from(source, out.stream())) return system_failure(errno != 0 ? errno : EIO, name83);
    return out.commit();
}

}  // namespace dos::drives::detail
