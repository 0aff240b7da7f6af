// Stored screen images onto the display, and saved copies of the display.
#pragma once

#include <array>
#include <cstdint>

struct savedscn {
    std::array<std::uint8_t, 4000> cells;
};

void INISCN(int scnnum, std::uint8_t* where);
void PUTSCN(int scnnum, std::uint8_t* where, int ulx, int uly, int lrx, int lry);
savedscn* SAVSCN(savedscn* what, int save);
// Frees every saved copy (tests that abandon a run half way).
void RESET_SCREENS();
