// The headless machine as the program finds it at start, and a host that
// keeps what the operator saw each time the program waited for a key.
#pragma once

#include <vector>

#include "hosts/headless/headless.h"
#include "pc/machine.h"

namespace support {

// Every global (TMPPTR on TEMPLATE, as MAIN sets it first), every saved
// screen's slot free, the console, the keyboard module and the BIOS queue
// as at start; the display all zero bytes (what the host shows before the
// program draws) and the cursor in the top-left corner.
void fresh_machine();

// Puts back the screen saved at start, if one is held, so that the next
// test finds every slot free.
void release_dos_screen();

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
