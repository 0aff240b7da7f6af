// The mouse on the program's screens. A click stands for the keys that do
// what was clicked, read off the screen shown when the click is served: the
// keys then go through the BIOS queue, so everything they do (the leave
// rules of the options passed, the commands, the boxes' answers) is exactly
// what those keys do.
#pragma once

#include <vector>

#include "pc/machine.h"
#include "pc/mouse.h"

namespace cfgtova {

// The keys `click` stands for now; none when it stands for nothing.
std::vector<pc::BiosKey> click_keys(const pc::Click& click);

// Makes the PC's click handler queue those keys.
void use_mouse();

}  // namespace cfgtova
