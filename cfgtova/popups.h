// Positioned and buffered formatting, and the numbered error pop-up.
#pragma once

#include "pfwin/pfwin.h"

template <typename... Args>
void PRINTFAT(int x, int y, const char* stg, const Args&... args) {
    pfwin::LOCATE(x, y);
    pfwin::PRINTF(stg, args...);
}

// Standard printf formatting into one of four rotating 40-byte buffers.
const char* SPR(const char* ctlstg, ...) __attribute__((format(printf, 1, 2)));
void POPERR(int errno_);
