// A folder as a drive: a mounted floppy, a USB floppy, any folder.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "dos/drivetargets.h"
#include "dos/files.h"
#include "dos/paths.h"

namespace dos::drives::detail {
namespace {

// The whole of `source`, from its start, onto `to`.
bool copy_from(int source, std::FILE* to) {
    std::array<char, 65536> block;
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(source, block.data(), block.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        if (std::fwrite(block.data(), 1, static_cast<std::size_t>(n), to) !=
            static_cast<std::size_t>(n))
            return false;
        at += n;
    }
}

// Whether the folder's file of the name is `source` itself, through a
// hard link, a link, or the folder being the source's own.
bool holds_already(int dir, const std::string& name83, const struct stat& source) {
    const std::optional<std::string> entry = files::resolve(name83, dir);
    if (!entry) return false;
    paths::Place place;
    return paths::locate(dir, *entry, place, name83).ok() && place.exists() &&
           paths::same_file(place.st, source);
}

}  // namespace

// A FAT mount may keep no long names, hence the 8.3 temporary. Given the
// size, the file service makes room as DOS would on a floppy that holds the
// new file only once the old is gone. A new file takes the source's mode,
// as cp gives it.
Status put_in_folder(int dir, const std::string& name83, int source) {
    struct stat st {};
    if (::fstat(source, &st) != 0) return system_failure(errno, name83);
    if (holds_already(dir, name83, st)) return {};
    files::Replacement out(name83, dir,
                           {.naming = files::Naming::ShortName,
                            .size = static_cast<std::uintmax_t>(st.st_size),
                            .new_mode = st.st_mode & 0777,
                            .compare_with = source});
    if (!out.ok()) return out.failure();
    if (!copy_from(source, out.stream())) return system_failure(errno != 0 ? errno : EIO, name83);
    if (!out.commit()) return out.failure();
    return {};
}

}  // namespace dos::drives::detail
