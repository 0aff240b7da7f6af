// Placeholder.
#include "cfgtova/reset.h"
void RSTTMP() {}
