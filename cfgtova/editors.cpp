// Placeholder.
#include "cfgtova/editors.h"
int GETYON(int) { return 0; }
void GETNUM(int) {}
void GETTXT(int) {}
