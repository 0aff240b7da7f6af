// Which path each drive stands for, what kind of target is there, and the
// kind that puts or reads a file.
#include "dos/drives.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <exception>
#include <string>

#include "dos/drivetargets.h"
#include "dos/files.h"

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

Kind kind_of(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return Kind::None;
    if (S_ISDIR(st.st_mode)) return Kind::Directory;
    if (S_ISREG(st.st_mode)) return Kind::Image;
    if (S_ISBLK(st.st_mode)) return Kind::Device;
    return Kind::None;
}

bool put_file(int drive, std::string_view name, std::FILE* source) {
    return put_file_at(target(drive), name, source);
}

bool put_file_at(const std::string& path, std::string_view name, std::FILE* source) try {
    auto name83 = dos_name(name);
    if (!name83 || source == nullptr) return false;
    if (kind_of(path) == Kind::Directory) return detail::put_in_directory(path, *name83, source);
    return detail::put_with_mtools(path, *name83, source);
} catch (const std::exception&) {
    return false;
}

std::FILE* open_read(int drive, std::string_view name) try {
    std::string path = target(drive);
    switch (kind_of(path)) {
        case Kind::Directory: return files::open_read(name, path);
        case Kind::Image:
        case Kind::Device: {
            auto name83 = dos_name(name);
            return name83 ? detail::read_with_mtools(path, *name83) : nullptr;
        }
        case Kind::None: break;
    }
    return nullptr;
} catch (const std::exception&) {
    return nullptr;
}

}  // namespace dos::drives
