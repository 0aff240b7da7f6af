// Placeholder.
#include "cfgtova/loadsave.h"
void PRTTMP() {}
void LOAD() {}
void SAVE() {}
