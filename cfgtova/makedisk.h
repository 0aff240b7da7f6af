// Make a Disk: TOVA.CFG written here, then TOVA.EXE and TOVA.CFG copied to
// drive A: or B:.
#pragma once

void MAKE();
int GETDRV();
void AORB(int which);
int GETRDY(int drive);
void PRTYON(int yesno);
int CPYFIL(const char* source, const char* dest);
int FNDDRV(const char* stg);
int ISDRVRDY(int drvno);
