// Positioned and buffered formatting, and the numbered error pop-up.
#pragma once

#include <string>

#include "pfwin/pfwin.h"

template <typename... Args>
void PRINTFAT(int x, int y, const char* stg, const Args&... args) {
    pfwin::LOCATE(x, y);
    pfwin::PRINTF(stg, args...);
}

// Standard printf formatting into one of four rotating 40-byte buffers.
const char* SPR(const char* ctlstg, ...) __attribute__((format(printf, 1, 2)));
void POPERR(int errno_);

namespace cfgtova {

// The message of error box `number` (0 to 2) on one line, its rows joined
// by spaces, with `drive` the letter it names; empty for any other number.
std::string error_line(int number, char drive);

}  // namespace cfgtova
