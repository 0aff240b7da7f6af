#include "base/tempfiles.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace base {
namespace {

// Reached from a signal handler, so no lock and no allocation: a slot's
// folder and name are complete before `used` is set and are not touched
// again until `used` is cleared. All zero, so that the 64 kB lie in .bss
// and no page of them is in memory before a temporary is made.
struct TempSlot {
    volatile std::sig_atomic_t used;
    int dir;
    char name[PATH_MAX];
};
constexpr int kTempSlots = 16;
TempSlot temp_slots[kTempSlots];

}  // namespace

bool register_temporary(int dir, std::string_view name) {
    if (name.empty() || name.size() >= PATH_MAX) return false;
    for (TempSlot& slot : temp_slots) {
        if (slot.used) continue;
        slot.dir = dir;
        std::memcpy(slot.name, name.data(), name.size());
        slot.name[name.size()] = '\0';
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot.used = 1;
        return true;
    }
    return false;
}

void unregister_temporary(int dir, std::string_view name) {
    for (TempSlot& slot : temp_slots) {
        if (slot.used && slot.dir == dir && name == slot.name) {
            slot.used = 0;
            std::atomic_signal_fence(std::memory_order_seq_cst);
        }
    }
}

void remove_temporaries() {
    for (TempSlot& slot : temp_slots) {
        if (slot.used) {
            ::unlinkat(slot.dir, slot.name, 0);
            slot.used = 0;
        }
    }
}

}  // namespace base
