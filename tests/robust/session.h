// The whole program headless in the current directory: a fresh machine
// started as the program starts, keys given through the main loop, and the
// screen of every wait for a key kept.
#pragma once

#include <string>
#include <string_view>

#include "getch/getch.h"
#include "pc/machine.h"
#include "tests/support/machine.h"

namespace robust {

class Session {
  public:
    Session();  // start_up on the fresh machine
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // One key of the main loop; `typed` are the keys its command reads
    // then. False when the command still wanted a key after them.
    bool press(int key, std::string_view typed = "");
    // F5, the name, Enter.
    bool load(const std::string& name) { return press(getch::kKeyF5, name + "\r"); }
    bool save(const std::string& name) { return press(getch::kKeyF6, name + "\r"); }

    support::FreshMachine machine;
    support::RecordingHost host;
    pc::DisplayBuffer start{};  // the form when the program first waits
};

}  // namespace robust
