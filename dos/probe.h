// The drive test behind drives::ready_at, with the mount tables it goes by.
#pragma once

#include <string>

#include "dos/mounts.h"

namespace dos::drives::detail {

bool ready_at(const std::string& path, const MountTables& tables);

}  // namespace dos::drives::detail
