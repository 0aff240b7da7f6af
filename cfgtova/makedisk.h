// Make a Disk: TOVA.CFG written here, then TOVA.EXE and TOVA.CFG copied to
// drive A: or B:.
#pragma once

#include <functional>

#include "dos/disk.h"
#include "dos/status.h"

void MAKE();
int GETDRV();
void AORB(int which);
int GETRDY(int drive);
void PRTYON(int yesno);
int CPYFIL(const char* source, const char* dest);
int FNDDRV(const char* stg);
int ISDRVRDY(int drvno);

namespace cfgtova {

// The dialer's configuration file, written here before each copy, and the
// dialer, copied from here.
inline constexpr char kConfigFile[] = "TOVA.CFG";
inline constexpr char kProgramFile[] = "TOVA.EXE";

// The copy of Make a Disk onto `disk`, held: the file open as `exe`
// (TOVA.EXE), then the one open as `config` (the TOVA.CFG this run wrote),
// each read from its start, with the drive test before each. `say` gets
// each piece of the progress text as it becomes true ("..", ". done!"). 0
// when both files are on the disk, else the number of the error box that
// tells what failed, and `why` what went wrong where.
int copy_onto(dos::drives::Disk& disk, int exe, int config,
              const std::function<void(const char*)>& say, dos::Failure* why = nullptr);

// The same onto drive `drive` (0 A:, 1 B:), "Okay, copying files..." first:
// the drive's disk opened and held, TOVA.EXE opened here.
int copy_to_drive(int drive, int config, const std::function<void(const char*)>& say,
                  dos::Failure* why = nullptr);

}  // namespace cfgtova
