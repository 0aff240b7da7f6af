// The output engine's working state and internal routines, shared by the
// printf engine, the cell writer and the ANSI interpreter. Valid only inside
// one PRINTF or CLREOL call: the frame fills it in at its start.
#pragma once

#include <cstdint>

#include "pc/machine.h"
#include "pfwin/pfwin.h"

namespace pfwin::detail {

struct Work {
    std::uint8_t* out = nullptr;  // outbuf of the call, laid out like the display
    // The working position, screen coordinates. It holds the cursor as read
    // and may lie outside the window (or off the screen) until the first
    // write or move pulls it in (into_window).
    int row = 0;
    int col = 0;
    // The window of the call, clipped to the screen (begin_frame).
    int left = 0, top = 0, right = pc::kLastColumn, bot = pc::kLastRow;
    bool scroll = true;
};

inline Work work{};

// The one console state; console() hands it out to the rest of the program.
inline ConsoleState g_state{};

// Frame start: SELBUF, the clipped window and GETCUR into the working
// position.
void begin_frame();
void SELBUF();
std::uint8_t* CELADR(int row, int col);
void into_window();

void PUTCHR(std::uint8_t c);
void PUTRAW(std::uint8_t c);
void NEWLIN();
void CLRWIN();
void ERAEOL();
void RNGBEL();

// ANSI interpreter (ansi.cpp).
bool sequence_in_progress();
void start_sequence();
void ANSCHR(std::uint8_t c);
void ANSCMD(std::uint8_t f);

}  // namespace pfwin::detail
