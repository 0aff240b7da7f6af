#include "tests/support/machine.h"

#include "cfgtova/model.h"
#include "cfgtova/screens.h"
#include "getch/getch.h"
#include "pfwin/pfwin.h"

namespace support {

void fresh_machine() {
    RESET_GLOBALS();
    TMPPTR = &TEMPLATE;
    RESET_SCREENS();
    pfwin::reset_console();
    getch::keyboard() = {};
    vpc::clear_keys();
    vpc::display().fill(0);
    vpc::set_cursor({});
}

void release_dos_screen() {
    if (DOSSCN != nullptr) SAVSCN(DOSSCN, 0);
    DOSSCN = nullptr;
}

void RecordingHost::wait_for_input() {
    screens.push_back(vpc::display());
    cursors.push_back(vpc::cursor());
    HeadlessHost::wait_for_input();
}

void RecordingHost::forget() {
    screens.clear();
    cursors.clear();
    presented.clear();
}

}  // namespace support
