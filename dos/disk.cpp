/*
 * Opens a path as a disk, tells from the file type whether it is a folder, an image or a device,
 * and passes later requests to the code for that kind. open() locates the path, reopens the place
 * it found with flags for its kind, takes the hold where one is due, and only then gives the
 * descriptor to the Disk. ready(), put(), sync() and read() work on that descriptor; the path then
 * serves only for messages. Without open() or made_image() first the kind is None: ready(), put()
 * and read() fail, while sync() succeeds with nothing done.
 */
#include "dos/disk.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <vector>

#include "base/printable.h"
#include "dos/drivetargets.h"
#include "dos/files.h"
#include "dos/images.h"
#include "dos/paths.h"
#include "dos/probe.h"

namespace dos::drives {
namespace {

using Clock = std::chrono::steady_clock;

void wait_a_little() {
    ::poll(nullptr, 0, 10);
}

// Whole-folder lock: every run that copies onto the folder takes it, so
// one run's pair of files never meets another's. A file system that keeps
// no such locks gets none.
bool hold_folder(int fd, Clock::time_point deadline) {
    for (;;) {
        // Tried before the clock is looked at, so even a wait of zero gets one attempt.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        // True here means go on, not that a lock is held.
        if (errno != EWOULDBLOCK && errno != EINTR) return true;
        if (Clock::now() >= deadline) return false;
        wait_a_little();
    }
}

// Goes by device number, so a second node for the same device counts as mounted too.
bool mounted(dev_t device) {
    const std::vector<dev_t> all = detail::mounted_devices(detail::MountTables{}.mounts);
    return std::find(all.begin(), all.end(), device) != all.end();
}

// O_EXCL on a block device refuses it while it is mounted or another holds
// it so, and keeps it from being mounted meanwhile. O_NONBLOCK: a floppy
// drive with no disk opens at once, and the drive test finds it empty.
Status open_device(const paths::Place& place, Disk::Use use, Clock::time_point deadline,
                   base::Fd& out, const std::string& shown) {
    // Asked before the loop: O_EXCL gives EBUSY for a mounted device as well, which would be
    // waited out and reported as busy.
    if (mounted(place.st.st_rdev)) return failure("mounted (unmount it first)", shown);
    const int flags = (use == Disk::Use::Write ? O_RDWR : O_RDONLY) | O_EXCL | O_NONBLOCK;
    for (;;) {
        const Status s = paths::reopen(place, flags, out);
        if (s) break;
        if (s.failure().error != EBUSY) return system_failure(s.failure().error, shown);
        if (Clock::now() >= deadline) return failure(kBusyCause, shown);
        wait_a_little();
    }
    // The mount test went by the number found at lookup, so the device now open must still carry
    // it.
    struct stat st {};
    if (::fstat(out.get(), &st) != 0 || st.st_rdev != place.st.st_rdev)
        return system_failure(ESTALE, shown);
    if (::fcntl(out.get(), F_SETFL, ::fcntl(out.get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return system_failure(errno, shown);
    return {};
}

}  // namespace

Failure Disk::failed(int error) const {
    return system_failure(error, base::printable(path_, PATH_MAX));
}

Failure Disk::failed(std::string cause) const {
    return failure(std::move(cause), base::printable(path_, PATH_MAX));
}

Status Disk::open(const std::string& path, Disk& out, Use use, std::chrono::milliseconds wait) {
    // Cleared first, and the kind set only after the hold succeeds, so a failed open leaves kind
    // None.
    out = Disk();
    out.path_ = path;
    const std::string shown = base::printable(path, PATH_MAX);
    if (path.empty()) return out.failed(ENOENT);
    paths::Place place;
    if (Status s = paths::locate(AT_FDCWD, path, place, shown); !s) return s;
    if (!place.exists()) return out.failed(ENOENT);
    // One deadline covers the whole open, not each step.
    const auto deadline = Clock::now() + wait;
    base::Fd fd;
    const mode_t type = place.st.st_mode & S_IFMT;
    if (type == S_IFDIR) {
        // Read: the case rule lists it; where it may only be searched, a
        // descriptor for lookups is all there is, and it takes no lock.
        Status s = paths::reopen(place, O_RDONLY | O_DIRECTORY, fd);
        if (!s && s.failure().error == EACCES) s = paths::reopen(place, O_PATH | O_DIRECTORY, fd);
        if (!s) return out.failed(s.failure().error);
        // flock fails with EBADF on an O_PATH descriptor, which hold_folder takes as a folder
        // without locks.
        if (use == Use::Write && !hold_folder(fd.get(), deadline)) return out.failed(kBusyCause);
        out.kind_ = Kind::Directory;
    } else if (type == S_IFREG) {
        // O_NONBLOCK: an image another program holds a lease on would hold
        // the open until the lease breaks.
        const int flags = (use == Use::Write ? O_RDWR : O_RDONLY) | O_NOCTTY | O_NONBLOCK;
        if (Status s = paths::reopen(place, flags, fd); !s) return out.failed(s.failure().error);
        if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0)
            return out.failed(errno);
        // The lock gets what the open left of the wait: of 5000 ms, 200 spent leaves 4800. Past
        // the deadline this is negative and is raised to zero below.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (use == Use::Write)
            if (Status s = hold_image(fd.get(), shown, std::max(left, decltype(left){})); !s)
                return s;
        out.kind_ = Kind::Image;
    } else if (type == S_IFBLK) {
        if (Status s = open_device(place, use, deadline, fd, shown); !s) return s;
        out.kind_ = Kind::Device;
    } else {
        return out.failed("not a folder, a floppy image or a floppy device");
    }
    out.fd_ = std::move(fd);
    return {};
}

// Takes no lock and makes no test: the caller passes a descriptor that is already held.
Disk Disk::made_image(const std::string& path, base::Fd held) {
    Disk disk;
    disk.kind_ = Kind::Image;
    disk.path_ = path;
    disk.fd_ = std::move(held);
    return disk;
}

Status Disk::ready(const detail::MountTables& tables) {
    switch (kind_) {
        case Kind::Directory:
            switch (detail::probe(fd_.get(), kind_, tables)) {
                case detail::Answer::Ready: return {};
                case detail::Answer::Unmounted: return failed("nothing mounted");
                case detail::Answer::NotWritable: return failed("not writable");
                case detail::Answer::Unreadable: return failed(EIO);
                case detail::Answer::NoAnswer: return failed("no answer within a second");
            }
            break;
        case Kind::Image:
        case Kind::Device: return image_ready(fd_.get(), base::printable(path_, PATH_MAX));
        case Kind::None: break;
    }
    // Reached with kind None, since each folder answer returns above.
    return failed(ENOENT);
}

Status Disk::put(std::string_view name, int source) try {
    const std::optional<std::string> name83 = dos_name(name);
    if (!name83) return failed("no DOS file name: " + base::printable(name));
    Status s;
    switch (kind_) {
        case Kind::Directory: s = detail::put_in_folder(fd_.get(), *name83, source); break;
        case Kind::Image:
        case Kind::Device:
            s = put_on_image(fd_.get(), base::printable(path_, PATH_MAX), *name83, source);
            break;
        case Kind::None: return failed(ENOENT);
    }
    if (s) return s;
    // The disk is the place; the file (or the tool) names itself.
    Failure f = s.failure();
    const std::string shown = base::printable(path_, PATH_MAX);
    // The image code was given this same printable path, so its failures often name the disk
    // already and need no prefix.
    if (f.place == shown) return f;
    // On /mnt/a, place "A.TPL" with reason "not a DOS file name" becomes cause "A.TPL: not a DOS
    // file name", place "/mnt/a". The cause is built before the place it uses is overwritten.
    f.cause = (f.place.empty() ? "" : f.place + ": ") + f.reason();
    f.place = shown;
    return f;
} catch (const std::exception&) {
    return failed(ENOMEM);
}

Status Disk::sync() {
    if (kind_ != Kind::Image && kind_ != Kind::Device) return {};
    if (::fdatasync(fd_.get()) != 0) return failed(errno);
    return {};
}

Status Disk::read(std::string_view name, base::Fd& out) try {
    switch (kind_) {
        case Kind::Directory: return files::open_file(name, fd_.get(), out);
        case Kind::Image:
        case Kind::Device:
            // A name with no 8.3 form cannot be on the image, so it ends as ENOENT below; a folder
            // gets the name as given.
            if (const std::optional<std::string> name83 = dos_name(name)) {
                return read_from_image(fd_.get(), base::printable(path_, PATH_MAX), *name83, out);
            }
            break;
        case Kind::None: break;
    }
    return failed(ENOENT);
} catch (const std::exception&) {
    return failed(ENOMEM);
}

}  // namespace dos::drives
