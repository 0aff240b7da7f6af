// Placeholder.
#include "cfgtova/screens.h"
void INISCN(int, std::uint8_t*) {}
void PUTSCN(int, std::uint8_t*, int, int, int, int) {}
savedscn* SAVSCN(savedscn*, int) { return nullptr; }
