// The image is made by open(O_CREAT | O_EXCL) and formatted through that
// descriptor, as the copies onto an image go through the one they opened:
// no other file that appears at the path meanwhile can be formatted.
#include "dos/newimage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fd.h"
#include "base/tempfiles.h"
#include "dos/tools.h"

namespace dos::drives {
namespace {

// 80 tracks, 2 sides, 18 sectors of 512 bytes: what mformat -f 1440 lays out.
constexpr off_t kFloppyBytes = 1440 * 1024;

bool format(int image) {
    // mformat reads the geometry from the file's size only where it has one.
    return ::ftruncate(image, kFloppyBytes) == 0 &&
           detail::run_tool("mformat", {"-i", detail::kImagePath, "-f", "1440", "::"},
                            {.image = image}, detail::Session::Own) &&
           ::fsync(image) == 0;
}

}  // namespace

NewImage make_blank_image(const std::string& path) {
    if (path.empty()) return NewImage::Failed;
    base::Fd image(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!image) return errno == EEXIST ? NewImage::AlreadyThere : NewImage::Failed;
    struct stat made {};
    const bool known = ::fstat(image.get(), &made) == 0;
    // A terminating signal while it is formatted leaves no half-made image.
    const bool registered = base::register_temporary(path);
    bool ok = format(image.get());
    ok = image.close() && ok;
    if (registered) base::unregister_temporary(path);
    if (ok) return NewImage::Made;
    // Removed only while the path still names the file made here.
    struct stat now {};
    if (known && ::lstat(path.c_str(), &now) == 0 && now.st_dev == made.st_dev &&
        now.st_ino == made.st_ino)
        ::unlink(path.c_str());
    return NewImage::Failed;
}

}  // namespace dos::drives
