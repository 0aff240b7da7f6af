// The headless machine as the program finds it at start, and a host that
// keeps what the operator saw each time the program waited for a key.
#pragma once

#include <optional>
#include <vector>

#include "hosts/headless/headless.h"
#include "pc/machine.h"

namespace support {

// The program on a new machine, installed for as long as this lives: the
// display all zero bytes (what the host shows before the program draws),
// the cursor in the top-left corner, both queues empty, and the program's
// own state as at start (reset_program). MAIN sets TMPPTR first; a test
// that skips MAIN points it itself. Declare it before the host, which
// attaches to it.
class FreshMachine {
  public:
    FreshMachine() { start_over(); }
    // The same again on another new machine, the host kept: for a test that
    // starts each of its cases over.
    void start_over();

  private:
    std::optional<pc::Machine> machine_;
};

// Keeps the screen and the cursor of every wait for a key, and every frame
// presented without one.
class RecordingHost : public hosts::HeadlessHost {
  public:
    void wait_for_input() override;
    void present() override { presented.push_back(pc::display()); }
    void forget();

    std::vector<pc::DisplayBuffer> screens;
    std::vector<pc::CursorPos> cursors;
    std::vector<pc::DisplayBuffer> presented;
};

}  // namespace support
