// Which path each drive stands for, what kind of target is there, and the
// kind that puts or reads a file.
#include "dos/drives.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "dos/disk.h"
#include "dos/drivetargets.h"
#include "dos/paths.h"
#include "dos/probe.h"

namespace dos::drives {
namespace {

constexpr std::array<const char*, kDrives> kVariables{"TOVA_DRIVE_A", "TOVA_DRIVE_B"};

}  // namespace

std::string target(int drive) {
    if (drive < 0 || drive >= kDrives) return {};
    const auto at = static_cast<std::size_t>(drive);
    const char* value = std::getenv(kVariables[at]);
    return value != nullptr && *value != '\0' ? value : detail::kDefaultTargets[at];
}

bool target_named(int drive) {
    if (drive < 0 || drive >= kDrives) return false;
    const char* value = std::getenv(kVariables[static_cast<std::size_t>(drive)]);
    return value != nullptr && *value != '\0';
}

const char* variable_of(int drive) {
    return drive >= 0 && drive < kDrives ? kVariables[static_cast<std::size_t>(drive)] : "";
}

Kind kind_of(const std::string& path) {
    paths::Place place;
    if (path.empty() || !paths::locate(AT_FDCWD, path, place, path) || !place.exists())
        return Kind::None;
    if (S_ISDIR(place.st.st_mode)) return Kind::Directory;
    if (S_ISREG(place.st.st_mode)) return Kind::Image;
    if (S_ISBLK(place.st.st_mode)) return Kind::Device;
    return Kind::None;
}

bool ready(int drive) {
    return ready_at(target(drive));
}

bool ready_at(const std::string& path) {
    return detail::ready_at(path, {});
}

bool put_file(int drive, std::string_view name, std::FILE* source) {
    return put_file_at(target(drive), name, source);
}

bool put_file_at(const std::string& path, std::string_view name, std::FILE* source) {
    Disk disk;
    return source != nullptr && Disk::open(path, disk).ok() &&
           disk.put(name, ::fileno(source)).ok();
}

std::FILE* open_read(int drive, std::string_view name) {
    Disk disk;
    if (!Disk::open(target(drive), disk, Disk::Use::Read)) return nullptr;
    base::Fd fd;
    std::FILE* f = disk.read(name, fd) ? ::fdopen(fd.get(), "rb") : nullptr;
    if (f != nullptr) fd.release();
    return f;
}

}  // namespace dos::drives
