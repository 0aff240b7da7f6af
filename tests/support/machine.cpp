#include "tests/support/machine.h"

#include "cfgtova/model.h"
#include "cfgtova/screens.h"
#include "getch/getch.h"
#include "pfwin/pfwin.h"

namespace support {

void fresh_machine() {
    reset_globals();
    TMPPTR = &TEMPLATE;
    reset_screens();
    pfwin::reset_console();
    getch::keyboard() = {};
    pc::clear_keys();
    pc::display().fill(0);
    pc::set_cursor({});
}

void release_dos_screen() {
    if (DOSSCN != nullptr) SAVSCN(DOSSCN, 0);
    DOSSCN = nullptr;
}

void RecordingHost::wait_for_input() {
    screens.push_back(pc::display());
    cursors.push_back(pc::cursor());
    HeadlessHost::wait_for_input();
}

void RecordingHost::forget() {
    screens.clear();
    cursors.clear();
    presented.clear();
}

}  // namespace support
