#include "base/tempfiles.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace base {
namespace {

// Reached from a signal handler, so no lock and no allocation: a slot's path
// is complete before `used` is set and is not touched again until `used` is
// cleared.
struct TempSlot {
    volatile std::sig_atomic_t used = 0;
    char path[PATH_MAX] = {};
};
constexpr int kTempSlots = 16;
TempSlot temp_slots[kTempSlots];

}  // namespace

bool register_temporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return false;
    for (TempSlot& slot : temp_slots) {
        if (slot.used) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot.used = 1;
        return true;
    }
    return false;
}

void unregister_temporary(const std::string& path) {
    for (TempSlot& slot : temp_slots) {
        if (slot.used && path == slot.path) {
            slot.used = 0;
            std::atomic_signal_fence(std::memory_order_seq_cst);
        }
    }
}

void remove_temporaries() {
    for (TempSlot& slot : temp_slots) {
        if (slot.used) {
            ::unlink(slot.path);
            slot.used = 0;
        }
    }
}

}  // namespace base
