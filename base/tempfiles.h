// Temporary files that must not outlive the program: whoever makes one
// registers it here, and a terminating signal's handler removes them all
// without knowing who made them.
#pragma once

#include <fcntl.h>

#include <string_view>

namespace base {

// The entry `name` of the folder open as `dir` (AT_FDCWD: the current
// directory), which the registrant keeps open until it unregisters. false
// when the name is too long or every slot is taken; such a temporary is
// still removed by its owner, only not by a signal.
bool register_temporary(int dir, std::string_view name);
void unregister_temporary(int dir, std::string_view name);

inline bool register_temporary(std::string_view path) {
    return register_temporary(AT_FDCWD, path);
}
inline void unregister_temporary(std::string_view path) {
    unregister_temporary(AT_FDCWD, path);
}

// Unlinks every registered temporary; async-signal-safe.
void remove_temporaries();

}  // namespace base
