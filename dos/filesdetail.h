// What the file service's readers and writers share: the case rule's
// lookup in an opened folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/fd.h"

namespace dos::files::detail {

// A DOS name never holds a path separator, and "." and ".." are not files.
bool plain_name(std::string_view name);

// What a DOS name finds in a folder: the file it stands for, and whether
// something else (a folder, a device, a dangling link) has a spelling of it.
struct Found {
    std::optional<std::string> file;
    bool other = false;
};
Found look_up(std::string_view name, int dir);

// The folder `dir` itself, held whatever its names do meanwhile.
base::Fd pin(int dir);

}  // namespace dos::files::detail
