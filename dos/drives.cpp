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

// Each call looks the drive's path up afresh, so a changed environment variable takes effect at
// the next call. A stat of that path then picks the route: directories go to ordinary file
// handling, images and block devices to the mtools helpers. An unknown drive number becomes an
// empty path, which counts as no target further on.
constexpr std::array<const char*, kDrives> kVariables{"TOVA_DRIVE_A", "TOVA_DRIVE_B"};

}  // namespace

std::string target(int drive) {
    if (drive < 0 || drive >= kDrives) return {};
    // The range check comes first because a negative number cast to size_t would index far past
    // both arrays.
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

}  // namespace dos::drives
