// Any bytes as a floppy image: the boot-sector check, the free-space count
// and the root directory search must neither crash nor read out of bounds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "virtualpc/fatimage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)vpc::fat::parse_boot_sector({data, size});
    int fd = ::memfd_create("fat-fuzz", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        (void)vpc::fat::readable(fd);
        (void)vpc::fat::find_in_root(fd, "TOVA.EXE");
        if (auto space = vpc::fat::space_for(fd, "TOVA.CFG")) (void)vpc::fat::fits(*space, size);
    }
    ::close(fd);
    return 0;
}
