// Placeholder.
#include "cfgtova/rules.h"
int VALOPT(int) { return 1; }
int THISOK(int) { return 1; }
void UPDOPTS() {}
