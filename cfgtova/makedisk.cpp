// Placeholder.
#include "cfgtova/makedisk.h"
void MAKE() {}
int GETDRV() { return -1; }
void AORB(int) {}
int GETRDY(int) { return -1; }
void PRTYON(int) {}
int CPYFIL(const char*, const char*) { return 0; }
int FNDDRV(const char*) { return -1; }
int ISDRVRDY(int) { return 0; }
