#include "tests/robust/session.h"

#include "cfgtova/mainloop.h"
#include "cfgtova/model.h"
#include "cfgtova/screens.h"
#include "getch/getch.h"
#include "pfwin/pfwin.h"

namespace robust {

Session::Session() {
    RESET_GLOBALS();
    RESET_SCREENS();
    pfwin::reset_console();
    getch::keyboard() = {};
    vpc::display().fill(0);
    vpc::set_cursor({});
    STARTUP();
    start = vpc::display();
}

Session::~Session() {
    if (DOSSCN != nullptr) SAVSCN(DOSSCN, 0);
    DOSSCN = nullptr;
}

bool Session::press(int key, std::string_view typed) {
    host.type(typed);
    try {
        DOKEY(key);
    } catch (const vpc::NoInput&) {
        return false;
    }
    return host.script_left() == 0;
}

}  // namespace robust
