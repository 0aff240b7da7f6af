// Any bytes as a floppy image: the boot-sector check, the free-space count
// the root directory search and the chain walks must neither crash nor read out of bounds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "dos/fatimage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)dos::fat::parse_boot_sector({data, size});
    int fd = ::memfd_create("fat-fuzz", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        (void)dos::fat::readable(fd);
        bool ok = false;
        (void)dos::fat::find_in_root(fd, "TOVA.EXE", ok);
        (void)dos::fat::root_names(fd);
        if (auto space = dos::fat::space_for(fd, "TOVA.CFG", size)) (void)dos::fat::fits(*space);
    }
    ::close(fd);
    return 0;
}
