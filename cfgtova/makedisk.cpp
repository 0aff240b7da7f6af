// Make a Disk: TOVA.CFG written here, then TOVA.EXE and TOVA.CFG copied to
// drive A: or B: in the Make a Disk box.
#include "cfgtova/makedisk.h"

#include <sys/stat.h>

#include <cstdio>
#include <string_view>

#include "base/ascii.h"
#include "cfgscns/cfgscns.h"
#include "cfgscns/palette.h"
#include "cfgtova/model.h"
#include "cfgtova/navigate.h"
#include "cfgtova/popups.h"
#include "cfgtova/screens.h"
#include "cfgtova/tplfile.h"
#include "dos/drives.h"
#include "dos/files.h"
#include "getch/getch.h"
#include "pc/machine.h"
#include "pfwin/pfwin.h"

using pfwin::LOCATE;
using pfwin::PRINTF;
using pfwin::SETATR;

namespace {

constexpr int kTextX = 18;

void hide_cursor() {
    LOCATE(0, pc::kHiddenRow);
}

bool is_switch(int key) {
    return key == getch::kKeyTab || key == getch::kKeySpace || key == getch::kKeyLeft ||
           key == getch::kKeyRight;
}

// A name after its drive: "A:tova.exe" gives "tova.exe".
std::string_view file_part(const char* stg) {
    std::string_view s(stg);
    const std::size_t colon = s.size() > 1 ? s.find(':', 1) : std::string_view::npos;
    return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

bool write_here(std::string_view name, std::FILE* in) {
    struct stat st {};
    if (::fstat(::fileno(in), &st) != 0) return false;
    dos::files::Replacement out(name, ".", dos::files::Replacement::Naming::KeepExisting,
                                static_cast<std::uintmax_t>(st.st_size));
    if (!out.ok() || !dos::drives::copy_stream(in, out.stream())) return false;
    return out.commit();
}

}  // namespace

void MAKE() {
    if (WRITMP("TOVA.CFG") == 0) POPERR(0);

    SavedScreen* tmpscn = SAVSCN(nullptr, 1);
    constexpr cfgscns::Box box = cfgscns::kMakeDiskBox;
    PUTSCN(cfgscns::kMakeDiskImage, pfwin::FRZSEG(), box.left, box.top, box.right, box.bottom);

    const int drive = GETDRV();
    DRVERR = drive;
    if (drive != -1) {
        const int yesno = GETRDY(drive);
        if (yesno == 0) {
            SETATR(cfgscns::palette::kBoxNote);
            LOCATE(kTextX, 16);
            PRINTF("<< hit any key to return to template >>");
            hide_cursor();
            getch::GETCHC();
        } else if (yesno == 1) {
            SETATR(cfgscns::palette::kBoxText);
            LOCATE(kTextX, 16);
            PRINTF("Okay, copying files...");
            const char letter = static_cast<char>('A' + drive);
            if (CPYFIL("tova.exe", SPR("%c:tova.exe", letter)) == 0) {
                POPERR(1);
            } else {
                PRINTF("..");
                if (CPYFIL("tova.cfg", SPR("%c:tova.cfg", letter)) == 0)
                    POPERR(2);
                else
                    PRINTF(". done!");
            }
        }
    }

    SAVSCN(tmpscn, 0);
    CRSPOS();
}

int GETDRV() {
    SETATR(cfgscns::palette::kBoxText);
    LOCATE(kTextX, 11);
    PRINTF("Copy files to which drive? ");
    int retval = 0;
    for (;;) {
        AORB(retval);
        const int key = getch::GETCHC();
        if (key == getch::kKeyEsc) return -1;
        if (key == getch::kKeyEnter) return retval;
        if (key == 'A' || key == 'a') {
            AORB(0);
            return 0;
        }
        if (key == 'B' || key == 'b') {
            AORB(1);
            return 1;
        }
        if (is_switch(key)) retval = 1 - retval;
    }
}

void AORB(int which) {
    LOCATE(45, 11);
    SETATR(which == 0 ? cfgscns::palette::kHighlight : cfgscns::palette::kBoxText);
    PRINTF(" ");
    PRINTF(which == 0 ? "A: " : "A:  or ");
    SETATR(which == 0 ? cfgscns::palette::kBoxText : cfgscns::palette::kHighlight);
    PRINTF(" ");
    PRINTF(which == 0 ? "or  B: " : "B: ");
    hide_cursor();
}

int GETRDY(int drive) {
    SETATR(cfgscns::palette::kBoxText);
    LOCATE(kTextX, 13);
    PRINTF("Do you have a blank, formatted floppy");
    LOCATE(kTextX, 14);
    PRINTF("ready in drive %c:? ", static_cast<char>('A' + drive));
    int yesno = 1;
    for (;;) {
        PRTYON(yesno);
        const int key = getch::GETCHC();
        if (key == getch::kKeyEsc) return -1;
        if (key == getch::kKeyEnter) return yesno;
        if (key == 'Y' || key == 'y') {
            PRTYON(1);
            return 1;
        }
        if (key == 'N' || key == 'n') {
            PRTYON(0);
            return 0;
        }
        if (is_switch(key)) yesno = 1 - yesno;
    }
}

void PRTYON(int yesno) {
    SETATR(cfgscns::palette::kHighlight);
    LOCATE(37, 14);
    PRINTF(" ");
    if (yesno != 0) {
        PRINTF("Yes ");
    } else {
        PRINTF("No ");
        SETATR(cfgscns::palette::kBoxText);
        PRINTF(" ");
    }
    hide_cursor();
}

// A copy counts only once the whole file is on the target: a read error, a
// full floppy or a target that went away gives 0, and no shortened file is
// left behind.
int CPYFIL(const char* source, const char* dest) {
    const int srcdrv = FNDDRV(source);
    if (srcdrv != -1 && ISDRVRDY(srcdrv) == 0) return 0;
    const int dstdrv = FNDDRV(dest);
    if (dstdrv != -1 && ISDRVRDY(dstdrv) == 0) return 0;

    // Streamed: memory does not grow with the size of TOVA.EXE.
    std::FILE* in = srcdrv == -1 ? dos::files::open_read(source)
                                 : dos::drives::open_read(srcdrv, file_part(source));
    if (in == nullptr) return 0;
    const bool copied =
        dstdrv == -1 ? write_here(dest, in) : dos::drives::put_file(dstdrv, file_part(dest), in);
    return std::fclose(in) == 0 && copied ? 1 : 0;
}

// The character before the first colon after the first character names the
// drive, whatever it is: "1:x" gives a negative number, which ISDRVRDY
// refuses like any drive that is not there.
int FNDDRV(const char* stg) {
    if (stg == nullptr || stg[0] == '\0') return -1;
    for (const char* p = stg + 1; *p != '\0'; ++p) {
        if (*p != ':') continue;
        return base::ascii_upper(p[-1]) - 'A';
    }
    return -1;
}

int ISDRVRDY(int drvno) {
    if (drvno < 0 || drvno >= dos::drives::kDrives) return 0;
    return dos::drives::ready(drvno) ? 1 : 0;
}
