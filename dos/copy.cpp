// A file copied as a stream, so memory does not grow with its size.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "dos/drives.h"

namespace dos::drives {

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

}  // namespace dos::drives
