// Placeholder.
#include "cfgtova/navigate.h"
void GO2NXT(int) {}
void NXTOPT() {}
void PRVOPT() {}
void CRSPOS() {}
