// Placeholder.
#include "cfgtova/popups.h"
const char* SPR(const char*, ...) { return ""; }
void POPERR(int) {}
