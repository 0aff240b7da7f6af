// A directory as a drive: a mounted floppy, a USB floppy, any folder.
#include <cstdio>

#include "dos/drives.h"
#include "dos/drivetargets.h"
#include "dos/files.h"

namespace dos::drives::detail {

// A FAT mount may keep no long names, hence the 8.3 temporary. Given the
// size, the file service overwrites the old file in place on a floppy that
// holds the new one only once the old is gone, as DOS would.
bool put_in_directory(const std::string& dir, const std::string& name83,
                      std::span<const std::uint8_t> data) {
    files::Replacement out(name83, dir, files::Replacement::Naming::ShortName, data.size());
    if (!out.ok()) return false;
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), out.stream()) != data.size())
        return false;
    return out.commit();
}

}  // namespace dos::drives::detail
