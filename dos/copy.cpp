// A file copied as a stream, so memory does not grow with its size.
#include <array>
#include <cstdio>

#include "dos/drives.h"

namespace dos::drives {

bool copy_stream(std::FILE* from, std::FILE* to) {
    std::array<char, 65536> block;
    for (;;) {
        std::size_t n = std::fread(block.data(), 1, block.size(), from);
        if (n > 0 && std::fwrite(block.data(), 1, n, to) != n) return false;
        if (n < block.size()) return std::ferror(from) == 0;
    }
}

}  // namespace dos::drives
