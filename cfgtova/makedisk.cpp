// Make a Disk: TOVA.CFG written here, then TOVA.EXE and TOVA.CFG copied to
// drive A: or B: in the Make a Disk box.
#include "cfgtova/makedisk.h"

#include <fcntl.h>

#include <array>
#include <cstdio>
#include <span>
#include <string_view>

#include "base/ascii.h"
#include "cfgscns/cfgscns.h"
#include "cfgscns/palette.h"
#include "cfgtova/model.h"
#include "cfgtova/mouse.h"
#include "cfgtova/navigate.h"
#include "cfgtova/popups.h"
#include "cfgtova/screens.h"
#include "cfgtova/tplfile.h"
#include "dos/disk.h"
#include "dos/drives.h"
#include "dos/files.h"
#include "getch/getch.h"
#include "pc/machine.h"
#include "pfwin/pfwin.h"

using pfwin::LOCATE;
using pfwin::PRINTF;
using pfwin::SETATR;

namespace {

using cfgtova::ClickTargets;
using cfgtova::Target;
namespace keys = pc::keys;

// The box's lines of text begin in this column.
constexpr int kTextX = 18;
constexpr int kDriveRow = 11;
constexpr int kReadyRow = 13;
constexpr int kNoteRow = 16;

// The drive choice AORB draws from column 45 in two pieces, the chosen
// drive's in the highlight: " A: " then " or  B: ", or " A:  or " then
// " B: ". The answer PRTYON draws from column 37: " Yes ", or " No " and a
// blank. A click on a choice is one on the cells of its highlighted piece.
constexpr const char* kAThenOr = " A:  or ";
constexpr const char* kOrThenB = " or  B: ";
constexpr cfgscns::Text kDriveA{45, kDriveRow, " A: "};
constexpr cfgscns::Text kDriveB{kDriveA.col + static_cast<int>(std::string_view(kAThenOr).size()),
                                kDriveRow, " B: "};
constexpr cfgscns::Text kYes{37, kReadyRow + 1, " Yes "};
constexpr cfgscns::Text kNo{kYes.col, kYes.row, " No "};

constexpr std::array<Target, 2> kDrives{{
    {kDriveA.cells(), keys::ascii('A')},
    {kDriveB.cells(), keys::ascii('B')},
}};
constexpr std::array<Target, 2> kYesNo{{
    {kYes.cells(), keys::ascii('Y')},
    {kNo.cells(), keys::ascii('N')},
}};

// A piece of a choice in its attribute. Pre: `text` is a whole literal.
void piece(std::string_view text, std::uint8_t attr) {
    SETATR(attr);
    PRINTF("%s", text.data());
}

void hide_cursor() {
    LOCATE(0, pc::kHiddenRow);
}

bool is_switch(int key) {
    return key == getch::kKeyTab || key == getch::kKeySpace || key == getch::kKeyLeft ||
           key == getch::kKeyRight;
}

// A prompt between two choices, each taken by its target's letter in either
// case or a click on it. `values` are what the choices give, `draw` shows a
// value as chosen; only the choice shown is there to click unless both are.
struct TwoWay {
    std::array<int, 2> values;
    void (*draw)(int value);
    const std::array<Target, 2>& targets;
    bool both_shown;
};

// Starts on the first choice; Tab, Space, Left and Right switch, Enter takes
// the one shown and Escape gives -1.
int ask(const TwoWay& prompt) {
    ClickTargets clicks;
    std::size_t shown = 0;
    for (;;) {
        prompt.draw(prompt.values[shown]);
        const std::span<const Target> all(prompt.targets);
        clicks.set(prompt.both_shown ? all : all.subspan(shown, 1));
        const int key = getch::GETCHC();
        if (key == getch::kKeyEsc) return -1;
        if (key == getch::kKeyEnter) return prompt.values[shown];
        for (std::size_t i = 0; i < prompt.targets.size(); ++i) {
            const int letter = prompt.targets[i].key.ch;
            if (key != letter && key != base::ascii_lower(static_cast<char>(letter))) continue;
            prompt.draw(prompt.values[i]);
            return prompt.values[i];
        }
        if (is_switch(key)) shown = 1 - shown;
    }
}

// A name after its drive: "A:tova.exe" gives "tova.exe".
std::string_view file_part(const char* stg) {
    std::string_view s(stg);
    const std::size_t colon = s.size() > 1 ? s.find(':', 1) : std::string_view::npos;
    return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

void note(dos::Failure* why, const dos::Failure& failure) {
    if (why != nullptr) *why = failure;
}

}  // namespace

void MAKE() {
    // TOVA.CFG as this run writes it, held until the copy is done.
    base::Fd written;
    if (cfgtova::write_template(cfgtova::kConfigFile, nullptr, &written) == 0) {
        // What TOVA.CFG the folder holds is not these answers: it may be
        // another user's, password and all. Nothing is copied.
        POPERR(0);
        CRSPOS();
        return;
    }

    SavedScreen* tmpscn = SAVSCN(nullptr, 1);
    constexpr cfgscns::Box box = cfgscns::kMakeDiskBox;
    PUTSCN(cfgscns::kMakeDiskImage, pfwin::FRZSEG(), box.left, box.top, box.right, box.bottom);

    const int drive = GETDRV();
    DRVERR = drive;
    if (drive != -1) {
        const int yesno = GETRDY(drive);
        if (yesno == 0) {
            SETATR(cfgscns::palette::kBoxNote);
            LOCATE(kTextX, kNoteRow);
            PRINTF("<< hit any key to return to template >>");
            hide_cursor();
            const ClickTargets any_key(cfgtova::kAnyKey);
            getch::GETCHC();
        } else if (yesno == 1) {
            SETATR(cfgscns::palette::kBoxText);
            LOCATE(kTextX, kNoteRow);
            const int error = cfgtova::copy_to_drive(drive, written.get(),
                                                     [](const char* text) { PRINTF("%s", text); });
            if (error != 0) POPERR(error);
        }
    }

    SAVSCN(tmpscn, 0);
    CRSPOS();
}

namespace cfgtova {

int copy_onto(dos::drives::Disk& disk, int exe, int config,
              const std::function<void(const char*)>& say, dos::Failure* why) {
    // The drive test before each file, with what has been drawn shown while
    // the drive works: on a real floppy it can take seconds.
    const auto put = [&](const char* name, int source) {
        pc::show_display();
        dos::Status s = disk.ready();
        if (s) s = disk.put(name, source);
        if (!s) note(why, s.failure());
        return s.ok();
    };
    if (!put(kProgramFile, exe)) return 1;
    say("..");
    if (!put(kConfigFile, config)) return 2;
    if (dos::Status s = disk.sync(); !s) {
        note(why, s.failure());
        return 2;
    }
    say(". done!");
    return 0;
}

int copy_to_drive(int drive, int config, const std::function<void(const char*)>& say,
                  dos::Failure* why) {
    say("Okay, copying files...");
    pc::show_display();
    dos::drives::Disk disk;
    if (dos::Status s = dos::drives::Disk::open(dos::drives::target(drive), disk); !s) {
        note(why, s.failure());
        return 1;
    }
    base::Fd exe;
    if (dos::Status s = dos::files::open_file(kProgramFile, AT_FDCWD, exe); !s) {
        note(why, s.failure());
        return 1;
    }
    return copy_onto(disk, exe.get(), config, say, why);
}

}  // namespace cfgtova

int GETDRV() {
    SETATR(cfgscns::palette::kBoxText);
    LOCATE(kTextX, kDriveRow);
    PRINTF("Copy files to which drive? ");
    return ask({{0, 1}, AORB, kDrives, true});
}

void AORB(int which) {
    using cfgscns::palette::kBoxText;
    using cfgscns::palette::kHighlight;
    LOCATE(kDriveA.col, kDriveA.row);
    if (which == 0) {
        piece(kDriveA.text, kHighlight);
        piece(kOrThenB, kBoxText);
    } else {
        piece(kAThenOr, kBoxText);
        piece(kDriveB.text, kHighlight);
    }
    hide_cursor();
}

int GETRDY(int drive) {
    SETATR(cfgscns::palette::kBoxText);
    LOCATE(kTextX, kReadyRow);
    PRINTF("Do you have a blank, formatted floppy");
    LOCATE(kTextX, kReadyRow + 1);
    PRINTF("ready in drive %c:? ", static_cast<char>('A' + drive));
    return ask({{1, 0}, PRTYON, kYesNo, false});
}

void PRTYON(int yesno) {
    LOCATE(kYes.col, kYes.row);
    if (yesno != 0) {
        piece(kYes.text, cfgscns::palette::kHighlight);
    } else {
        piece(kNo.text, cfgscns::palette::kHighlight);
        piece(" ", cfgscns::palette::kBoxText);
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

    using dos::drives::Disk;
    Disk from;
    base::Fd in;
    const dos::Status opened = srcdrv == -1 ? dos::files::open_file(source, AT_FDCWD, in)
                               : Disk::open(dos::drives::target(srcdrv), from, Disk::Use::Read).ok()
                                   ? from.read(file_part(source), in)
                                   : dos::Status(dos::system_failure(ENOENT, source));
    if (!opened) return 0;
    if (dstdrv == -1) return dos::files::copy_in(dest, AT_FDCWD, in.get()) ? 1 : 0;
    Disk to;
    return Disk::open(dos::drives::target(dstdrv), to) && to.put(file_part(dest), in.get()) &&
                   to.sync()
               ? 1
               : 0;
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

// The test and the copy after it can take seconds on a real floppy: what
// has been drawn ("Okay, copying files...") is shown while the drive works.
int ISDRVRDY(int drvno) {
    if (drvno < 0 || drvno >= dos::drives::kDrives) return 0;
    pc::show_display();
    dos::drives::Disk disk;
    return dos::drives::Disk::open(dos::drives::target(drvno), disk) && disk.ready() ? 1 : 0;
}
