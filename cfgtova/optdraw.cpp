// Placeholder.
#include "cfgtova/optdraw.h"
void PRTOPT(int) {}
void CLRANS(int) {}
void PRTALL() {}
