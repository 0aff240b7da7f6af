// Floppy images and block devices as drives: a file put into the root
// directory and read back through mtools, after the checks mtools does not
// make itself (fatimage.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fd.h"
#include "dos/drivetargets.h"
#include "dos/fatimage.h"
#include "dos/files.h"
#include "dos/tools.h"

namespace dos::drives::detail {
namespace {

struct Found {
    std::optional<fat::Entry> entry;
    bool ok = false;
};

Found read_entry(int image, const std::string& name83) {
    Found f;
    f.entry = fat::find_in_root(image, name83, f.ok);
    return f;
}

// The temporary folder the environment names, as the standard library's
// temp_directory_path() finds it.
const char* temp_dir() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
        if (const char* dir = ::secure_getenv(name)) return dir;
    return "/tmp";
}

// An unnamed file for what mtype reads: on disk where the temporary folder
// allows it, so a large file does not sit in memory.
int scratch_file() {
    int fd = ::open(temp_dir(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    return fd >= 0 ? fd : ::memfd_create("tova-read", MFD_CLOEXEC);
}

bool mtools_on(int image, const char* tool, std::vector<std::string> args, Session session) {
    args.insert(args.begin(), {"-i", kImagePath});
    return run_tool(tool, std::move(args), {.image = image}, session);
}

// The image, or the device, ours alone until `image` is closed: a second
// copy onto it waits up to `wait`, then fails. mtools locks nothing it is
// handed by descriptor, so two copies would otherwise write one FAT at once.
//
// An open-file-description lock: the worker and every tool get descriptors
// of this same description, so the lock holds in them and lasts while a
// worker finishes after a signal has ended the program (a process's POSIX
// lock would go with the program). It never meets a flock, should an mtools
// take one on the description it opens as /dev/fd/4.
bool hold_image(int image, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        if (::fcntl(image, F_OFD_SETLK, &l) == 0) return true;
        // A file system that keeps no locks: as good as it gets there.
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::poll(nullptr, 0, 50);
    }
}

// Temporaries of ours in the root: with the image held, every one is left
// by a copy that was killed, and on a floppy it takes the room every later
// copy needs.
void remove_leftovers(int image) {
    auto names = fat::root_names(image);
    if (!names) return;
    std::vector<std::string> gone;
    for (const std::string& name : *names)
        if (files::is_short_temporary(name)) gone.push_back("::" + name);
    if (!gone.empty()) mtools_on(image, "mdel", gone, Session::Own);
}

// A name of ours that nothing in the root answers to.
std::optional<std::string> free_temporary_name(int image) {
    for (unsigned slot = 0; slot < files::kShortTemporarySlots; ++slot) {
        std::string name = files::short_temporary_name(slot);
        Found f = read_entry(image, name);
        if (!f.ok) return std::nullopt;
        if (!f.entry) return name;
    }
    return std::nullopt;
}

bool holds_copy(const Found& f, std::uint64_t size) {
    return f.ok && f.entry && !f.entry->is_directory() && f.entry->size == size;
}

// The new file copied beside the old one under a temporary name, then moved
// over it: a failure up to the move leaves the old file as it was.
bool put_beside(int image, const std::string& name83, std::FILE* source, std::uint64_t size,
                const fat::Entry& old, Session session) {
    auto temp = free_temporary_name(image);
    if (!temp) return false;
    const std::string temp_dest = "::" + *temp, dest = "::" + name83;
    // -D s: should the name be taken after all, skip rather than ask.
    bool copied = run_tool("mcopy", {"-D", "s", "-i", kImagePath, kSourcePath, temp_dest},
                           {.source = ::fileno(source), .image = image}, session);
    if (copied && holds_copy(read_entry(image, *temp), size)) {
        // mmove -o drops the old file and gives the temporary's clusters its
        // name in one run; should it stop between the two, the new file is
        // whole under our name.
        bool moved = mtools_on(image, "mmove", {"-o", temp_dest, dest}, session);
        Found after = read_entry(image, name83);
        if (moved && holds_copy(after, size) && !read_entry(image, *temp).entry) return true;
        // The old file gone and the new one whole under our name: finish.
        if (after.ok && !after.entry && holds_copy(read_entry(image, *temp), size))
            return mtools_on(image, "mren", {temp_dest, dest}, session) &&
                   holds_copy(read_entry(image, name83), size);
        if (!after.ok || after.entry != old) return false;
    }
    if (read_entry(image, *temp).entry) mtools_on(image, "mdel", {temp_dest}, session);
    return false;
}

// The new file written under its own name, as DOS writes it, where the disk
// holds it only once the old one is gone (or there is no old one).
bool put_in_place(int image, const std::string& name83, std::FILE* source, std::uint64_t size,
                  const std::optional<fat::Entry>& old) {
    const std::string dest = "::" + name83;
    // -o: replace without asking.
    bool copied = run_tool("mcopy", {"-o", "-i", kImagePath, kSourcePath, dest},
                           {.source = ::fileno(source), .image = image}, Session::Own);
    Found after = read_entry(image, name83);
    if (copied && holds_copy(after, size)) return true;
    // Whatever stands under the name now and is not the old file untouched
    // is a part of the new one.
    if (after.entry && after.entry != old) mtools_on(image, "mdel", {dest}, Session::Own);
    return false;
}

}  // namespace

Status put_on_image(int image, const std::string& name83, int source) {
    struct stat src {};
    if (::fstat(source, &src) != 0 || !S_ISREG(src.st_mode) || src.st_size < 0 ||
        static_cast<std::uint64_t>(src.st_size) > fat::kMaxFileBytes)
        return failure("no file to copy", name83);
    const auto size = static_cast<std::uint64_t>(src.st_size);
    remove_leftovers(image);
    auto space = fat::space_for(image, name83, size);
    if (!space) return failure("not a FAT file system", name83);
    if (!fat::fits(*space)) return system_failure(ENOSPC, name83);
    // A read-only file stays as DOS keeps it, for root too; a directory of
    // that name would receive the copy inside it.
    const std::optional<fat::Entry>& old = space->existing;
    if (old && (old->is_read_only() || old->is_directory()))
        return failure(old->is_directory() ? "a folder of the name" : "read-only", name83);
    // mtools reads the source from its descriptor's offset.
    if (::lseek(source, 0, SEEK_SET) != 0) return system_failure(errno, name83);
    std::FILE* stream = ::fdopen(::dup(source), "rb");
    if (stream == nullptr) return system_failure(errno, name83);
    bool ok = false;
    // In a worker, so that a signal to the program cannot leave the
    // temporary beside the old file.
    if (old && fat::fits_beside(*space))
        ok = in_worker([&](Session session) {
            return put_beside(image, name83, stream, size, *old, session);
        });
    else
        ok = put_in_place(image, name83, stream, size, old);
    std::fclose(stream);
    if (!ok) return failure("the copy failed", name83);
    return {};
}

bool put_with_mtools(const std::string& path, const std::string& name83, std::FILE* source,
                     std::chrono::milliseconds wait) {
    const base::Fd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || !hold_image(fd.get(), wait)) return false;
    return put_on_image(fd.get(), name83, ::fileno(source)).ok();
}

base::Fd read_from_image(int image, const std::string& name83) {
    base::Fd out(scratch_file());
    if (!out) return {};
    // What a copy onto the image would accept too: a plain file in a root
    // directory that reads to its end.
    Found file = read_entry(image, name83);
    if (!file.ok || !file.entry || file.entry->is_directory()) return {};
    if (!run_tool("mtype", {"-i", kImagePath, "::" + name83}, {.image = image, .out = out.get()},
                  Session::Own) ||
        ::lseek(out.get(), 0, SEEK_SET) != 0)
        return {};
    return out;
}

std::FILE* read_with_mtools(const std::string& path, const std::string& name83) {
    const base::Fd image(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!image) return nullptr;
    base::Fd out = read_from_image(image.get(), name83);
    std::FILE* f = out ? ::fdopen(out.get(), "rb") : nullptr;
    if (f != nullptr) out.release();
    return f;
}

}  // namespace dos::drives::detail
