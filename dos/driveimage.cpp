// Floppy images and block devices as drives: the disk held, tested, a file
// put into its root directory by one mcopy and the rest in-process, read
// back, and read from it.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/fd.h"
#include "dos/endingsignals.h"
#include "dos/fatedit.h"
#include "dos/fatimage.h"
#include "dos/faults.h"
#include "dos/imageroot.h"
#include "dos/images.h"
#include "dos/probe.h"
#include "dos/temporaries.h"
#include "dos/tools.h"

namespace dos::drives {
namespace {

using detail::RootEdit;

Status placed(const Status& s, const std::string& place) {
    if (s || !s.failure().place.empty()) return s;
    Failure f = s.failure();
    f.place = place;
    return f;
}

// After a read or write through the FAT code failed: errno's word, or ours
// where the volume itself is at fault.
Status medium_failure(const std::string& place, const char* otherwise) {
    return errno != 0 ? system_failure(errno, place) : failure(otherwise, place);
}

// The temporary folder the environment names, as the standard library's
// temp_directory_path() finds it.
const char* temp_dir() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
        if (const char* dir = ::secure_getenv(name)) return dir;
    return "/tmp";
}

// An unnamed file for a file read from a disk: on disk where the temporary
// folder allows it, so a large file does not sit in memory.
int scratch_file() {
    int fd = ::open(temp_dir(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    return fd >= 0 ? fd : ::memfd_create("tova-read", MFD_CLOEXEC);
}

bool is_device(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode);
}

// The file as the medium holds it, compared with the source byte for byte.
// A device is asked itself: O_DIRECT where it takes it, else its cached
// pages dropped first.
Status read_back(int image, const fat::Volume& v, const fat::Entry& e, int source,
                 const std::string& place) {
    const int flags = ::fcntl(image, F_GETFL);
    bool direct = false;
    if (is_device(image)) {
        direct = flags >= 0 && ::fcntl(image, F_SETFL, flags | O_DIRECT) == 0;
        if (!direct) ::posix_fadvise(image, 0, 0, POSIX_FADV_DONTNEED);
    }
    if (faults::at_medium != nullptr)
        faults::at_medium(faults::Medium::ReadBack, image, fat::data_offset(v, e));
    std::vector<std::uint8_t> ours(65536);
    std::uint64_t at = 0;
    bool differs = false;
    int source_error = 0;
    errno = 0;
    const bool read = fat::read_file(image, v, e, [&](std::span<const std::uint8_t> piece) {
        for (std::size_t got = 0; got < piece.size();) {
            const ssize_t n = ::pread(source, ours.data() + got, piece.size() - got,
                                      static_cast<off_t>(at + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                source_error = n < 0 ? errno : 0;
                differs = n == 0;
                return false;
            }
            got += static_cast<std::size_t>(n);
        }
        differs = std::memcmp(ours.data(), piece.data(), piece.size()) != 0;
        at += piece.size();
        return !differs;
    });
    const int read_error = errno;
    if (direct) ::fcntl(image, F_SETFL, flags);
    if (read) return {};
    if (source_error != 0) return system_failure(source_error, {});
    if (differs || read_error == 0) return failure("read back differs", place);
    return system_failure(read_error, place);
}

// The copy's checks before anything is written: what mtools would not
// refuse itself (fatimage.h).
Status judge(int image, const std::string& place, const std::string& name83, std::uint64_t size,
             std::optional<fat::Space>& space) {
    errno = 0;
    space = fat::space_for(image, name83, size);
    if (!space)
        return medium_failure(place, "not a FAT file system, or its root directory is damaged");
    if (!fat::fits(*space)) return system_failure(ENOSPC, place);
    // A read-only file stays as DOS keeps it, for root too; a directory of
    // that name would receive the copy inside it.
    if (space->existing && space->existing->is_read_only())
        return failure(name83 + " is read-only there", place);
    if (space->existing && space->existing->is_directory())
        return failure(name83 + " is a directory there", place);
    return {};
}

// The new file written under our temporary name, whole and synced, or
// nothing of it left.
Status copy_to_temporary(int image, const std::string& place, int source, std::uint64_t size,
                         std::optional<RootEdit>& edit, std::size_t& slot) {
    const std::string temp = detail::new_temporary_name();
    // -D s: should the name be taken after all, skip rather than ask.
    Status copied = detail::run_tool(
        "mcopy", {"-D", "s", "-i", detail::kImagePath, detail::kSourcePath, "::" + temp},
        {.source = source, .image = image});
    // A device is read back from the drive itself, so it must be there
    // first; an image is read back as its file holds it, and synced once
    // the copy is done.
    if (copied && is_device(image) && ::fdatasync(image) != 0)
        copied = system_failure(errno, place);
    edit = RootEdit::read(image);
    if (!edit)
        return copied ? medium_failure(place, "not a FAT file system") : placed(copied, place);
    const auto found = fat::find_slot(edit->root(), temp);
    if (copied && (!found || edit->root().slots[*found].as_entry(edit->volume()).size != size))
        copied = failure("mcopy left no whole copy", place);
    if (copied) {
        slot = *found;
        return {};
    }
    if (found) edit->drop_new(*found);
    return placed(copied, place);
}

}  // namespace

Status hold_image(int image, const std::string& place, std::chrono::milliseconds wait) {
    const int mode = ::fcntl(image, F_GETFL);
    const short type = mode >= 0 && (mode & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    if (files::detail::lock_whole(image, type, wait)) return {};
    return failure(kBusyCause, place);
}

Status image_ready(int image, const std::string& place) {
    struct stat st {};
    if (::fstat(image, &st) != 0) return system_failure(errno, place);
    if (S_ISBLK(st.st_mode)) {
        switch (detail::probe(image, Kind::Device, {})) {
            case detail::Answer::Ready: break;
            case detail::Answer::NoAnswer:
                return failure("not answering (no disk in the drive?)", place);
            default: return failure("no readable disk in the drive", place);
        }
    } else if (!S_ISREG(st.st_mode)) {
        return failure("neither an image file nor a block device", place);
    }
    // Once a device has answered, its first sectors are in: the rest of the
    // test reads them here.
    errno = 0;
    if (fat::readable(image)) return {};
    return medium_failure(place, "not a FAT file system");
}

Status put_on_image(int image, const std::string& place, const std::string& name83, int source) {
    struct stat src {};
    if (::fstat(source, &src) != 0) return system_failure(errno, {});
    if (!S_ISREG(src.st_mode)) return failure("not a regular file", {});
    if (static_cast<std::uint64_t>(src.st_size) > fat::kMaxFileBytes)
        return system_failure(EFBIG, place);
    const auto size = static_cast<std::uint64_t>(src.st_size);
    const auto name11 = fat::short_name(name83);
    if (!name11) return failure("not a DOS file name", name83);
    // From the first change to the last: a signal that ends the program
    // meanwhile would leave a temporary on the disk that only the next copy
    // could clear.
    const EndingSignalsWait ending;
    {
        auto edit = RootEdit::read(image);
        if (!edit) return medium_failure(place, "not a FAT file system");
        if (!edit->clear_leftovers()) return medium_failure(place, "damaged");
    }
    std::optional<fat::Space> space;
    if (Status judged = judge(image, place, name83, size, space); !judged) return judged;
    if (space->existing && !fat::fits_beside(*space)) {
        // The disk holds the new file only once the old one is gone.
        auto edit = RootEdit::read(image);
        const auto at = edit ? fat::find_slot(edit->root(), name83) : std::nullopt;
        if (!at || !edit->retire(*at)) return medium_failure(place, "damaged");
    }
    std::optional<RootEdit> edit;
    std::size_t temp = 0;
    if (Status copied = copy_to_temporary(image, place, source, size, edit, temp); !copied)
        return copied;
    const fat::Entry made = edit->root().slots[temp].as_entry(edit->volume());
    if (Status same = read_back(image, edit->volume(), made, source, place); !same) {
        edit->drop_new(temp);
        return same;
    }
    // The old file, where it is still there.
    const auto at = fat::find_slot(edit->root(), name83);
    errno = 0;
    if (at ? !edit->switch_over(temp, *at, *name11) : !edit->rename(temp, *name11))
        return medium_failure(place, "damaged");
    return {};
}

Status read_from_image(int image, const std::string& place, const std::string& name83,
                       base::Fd& out) {
    // What a copy onto the image would accept too: a plain file in a root
    // directory that reads to its end.
    errno = 0;
    auto edit = RootEdit::read(image);
    if (!edit) return medium_failure(place, "not a FAT file system");
    const auto at = fat::find_slot(edit->root(), name83);
    if (!at) return system_failure(ENOENT, place + ": " + name83);
    const fat::Entry e = edit->root().slots[*at].as_entry(edit->volume());
    if (e.is_directory()) return system_failure(EISDIR, place + ": " + name83);
    base::Fd scratch(scratch_file());
    if (!scratch) return system_failure(errno, temp_dir());
    int write_error = 0;
    errno = 0;
    const bool read =
        fat::read_file(image, edit->volume(), e, [&](std::span<const std::uint8_t> p) {
            for (std::size_t done = 0; done < p.size();) {
                const ssize_t n = ::write(scratch.get(), p.data() + done, p.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    write_error = n < 0 ? errno : ENOSPC;
                    return false;
                }
                done += static_cast<std::size_t>(n);
            }
            return true;
        });
    if (write_error != 0) return system_failure(write_error, temp_dir());
    if (!read) return medium_failure(place + ": " + name83, "its clusters end before its size");
    if (::lseek(scratch.get(), 0, SEEK_SET) != 0) return system_failure(errno, temp_dir());
    out = std::move(scratch);
    return {};
}

}  // namespace dos::drives
