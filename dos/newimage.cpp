// The image is made and formatted through the one descriptor that created
// it, as the copies onto an image go through the one they opened: no other
// file that appears at the path meanwhile can be formatted.
#include "dos/newimage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "dos/endingsignals.h"
#include "dos/images.h"
#include "dos/tools.h"

namespace dos::drives {
namespace {

Status format(int image, const std::string& place, int kib) {
    // mformat reads the geometry from -f; the file is sized first, as a
    // floppy of that size is.
    if (::ftruncate(image, off_t{kib} * 1024) != 0) return system_failure(errno, place);
    Status formatted = detail::run_tool(
        "mformat", {"-i", detail::kImagePath, "-f", std::to_string(kib), "::"}, {.image = image});
    if (!formatted) {
        Failure f = formatted.failure();
        f.place = place;
        return f;
    }
    if (::fsync(image) != 0) return system_failure(errno, place);
    return {};
}

}  // namespace

bool is_floppy_size(int kib) {
    return std::find(kFloppyKib.begin(), kFloppyKib.end(), kib) != kFloppyKib.end();
}

Status make_blank_image(int dir, const std::string& name, const std::string& place, int kib,
                        base::Fd& held) {
    if (!is_floppy_size(kib)) return failure("not a DOS floppy size", place);
    const EndingSignalsWait ending;
    base::Fd image(
        ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!image) return system_failure(errno, place);
    struct stat made {};
    const bool known = ::fstat(image.get(), &made) == 0;
    Status ok = hold_image(image.get(), place);
    if (ok) ok = format(image.get(), place, kib);
    if (ok) {
        held = std::move(image);
        return ok;
    }
    image.reset();
    // Removed only while the name still stands for the file made here.
    struct stat now {};
    if (known && ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == made.st_dev && now.st_ino == made.st_ino)
        ::unlinkat(dir, name.c_str(), 0);
    return ok;
}

}  // namespace dos::drives
