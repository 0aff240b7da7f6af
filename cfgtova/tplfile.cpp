// Placeholder.
#include "cfgtova/tplfile.h"
int WRITMP(const char*) { return 0; }
int LOATMP(const char*) { return 0; }
void STCU2S(char*, const char*, int) {}
