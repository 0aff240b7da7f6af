/*
 * Starts the program once, then passes it single keys, with the input of each command scripted
 * beforehand.
 */
#include "tests/robust/session.h"

#include "cfgtova/mainloop.h"

namespace robust {

Session::Session() {
    start_up();
    start = pc::display();
}

bool Session::press(int key, std::string_view typed) {
    host.type(typed);
    try {
        dispatch_key(key);
    } catch (const pc::NoInput&) {
        return false;
    }
    // Keys left unread give false too.
    return host.script_left() == 0;
}

}  // namespace robust
