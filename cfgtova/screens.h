// Stored screen images onto the display, and saved copies of the display.
#pragma once

#include <cstdint>

#include "pc/machine.h"

struct SavedScreen {
    pc::DisplayBuffer cells;
};

void INISCN(int scnnum, std::uint8_t* where);
void PUTSCN(int scnnum, std::uint8_t* where, int ulx, int uly, int lrx, int lry);
SavedScreen* SAVSCN(SavedScreen* what, int save);
// Frees every saved copy, as at program start (for reset_program,
// cfgtova/mainloop.h: a test may abandon a run half way).
void reset_screens();
