// Temporary files that must not outlive the program: whoever makes one
// registers it here, and a terminating signal's handler removes them all
// without knowing who made them.
#pragma once

#include <string>

namespace base {

// false when the path is too long or every slot is taken; such a temporary
// is still removed by its owner, only not by a signal.
bool register_temporary(const std::string& path);
void unregister_temporary(const std::string& path);

// Unlinks every registered temporary; async-signal-safe.
void remove_temporaries();

}  // namespace base
