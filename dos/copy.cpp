// A file copied in, as a stream.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "dos/files.h"

namespace dos::files {
namespace {

// The whole of `source`, from its start whatever its offset, onto `to` in
// blocks.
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

}  // namespace

Status copy_in(std::string_view name, int dir, int source, WriteOptions options) {
    const std::string shown(name);
    struct stat st {};
    if (::fstat(source, &st) != 0) return system_failure(errno, shown);
    if (is_that_file(name, dir, st)) return {};
    options.size = static_cast<std::uintmax_t>(st.st_size);
    Replacement out(name, dir, options);
    if (!out.ok()) return out.failure();
    errno = 0;
    if (!copy_from(source, out.stream())) return system_failure(errno != 0 ? errno : EIO, shown);
    return out.commit();
}

}  // namespace dos::files
