#include "getch/getch.h"

#include "pc/machine.h"

namespace getch {
namespace {

KeyboardState g_state;

}  // namespace

KeyboardState& keyboard() {
    return g_state;
}

int GETCH() {
    if (g_state.pending) {
        g_state.pending = 0;
        g_state.lastscan = g_state.pendscan;
        return g_state.pendscan;
    }
    const pc::BiosKey key = pc::read_key();
    if (key.ch == 0) {
        g_state.pendscan = key.scan;
        g_state.pending = 1;
    }
    g_state.lastscan = key.scan;
    return key.ch;
}

int GETCHC() {
    const pc::BiosKey key = pc::read_key();
    g_state.lastscan = key.scan;
    return key_code(key);
}

int KBHIT() {
    if (g_state.pending) return 1;
    return pc::key_waiting() ? 1 : 0;
}

int LASCAN() {
    return g_state.lastscan;
}

// Keys reach the BIOS queue from the host between reads, never from an
// interrupt, so there is nothing to mask.
void DSAIRP() {}
void ENAIRP() {}

}  // namespace getch
