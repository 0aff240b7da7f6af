// Make a Disk: TOVA.CFG written here, then TOVA.EXE and TOVA.CFG copied to
// drive A: or B:.
#pragma once

#include <functional>

void MAKE();
int GETDRV();
void AORB(int which);
int GETRDY(int drive);
void PRTYON(int yesno);
int CPYFIL(const char* source, const char* dest);
int FNDDRV(const char* stg);
int ISDRVRDY(int drvno);

namespace cfgtova {

// The dialer's configuration file, written here before each copy.
inline constexpr char kConfigFile[] = "TOVA.CFG";

// The copy of Make a Disk onto drive `drive` (0 A:, 1 B:): TOVA.EXE, then
// TOVA.CFG. `say` gets each piece of the progress text as it becomes true
// ("Okay, copying files...", "..", ". done!"). 0 when both files are on
// the disk, else the number of the error box that tells what failed.
int copy_to_drive(int drive, const std::function<void(const char*)>& say);

}  // namespace cfgtova
