// Start-up, the key loop and exit.
#include "cfgtova/mainloop.h"

#include "cfgscns/cfgscns.h"
#include "cfgtova/editors.h"
#include "cfgtova/loadsave.h"
#include "cfgtova/makedisk.h"
#include "cfgtova/model.h"
#include "cfgtova/mouse.h"
#include "cfgtova/navigate.h"
#include "cfgtova/optdraw.h"
#include "cfgtova/reset.h"
#include "cfgtova/screens.h"
#include "getch/getch.h"
#include "pc/machine.h"
#include "pfwin/pfwin.h"

void dispatch_key(int key) {
    switch (key) {
        case getch::kKeyEnter: GO2NXT(1); return;
        case getch::kKeyF1: MAKE(); return;
        case getch::kKeyF5: LOAD(); return;
        case getch::kKeyF6: SAVE(); return;
        case getch::kKeyF10: DONE = 1; return;
        case getch::kKeyUp: GO2NXT(0); return;
        case getch::kKeyDown: GO2NXT(1); return;
        default: break;
    }
    if (static_cast<unsigned>(CUROPT) >= static_cast<unsigned>(kNumOptions)) return;
    switch (kEditorOf[static_cast<std::size_t>(CUROPT)]) {
        case kTextAnswer: GETTXT(key); break;
        case kYesNoAnswer:
            if (GETYON(key) != 0) GO2NXT(1);
            break;
        case kNumberAnswer: GETNUM(key); break;
        default: break;
    }
}

void reset_program() {
    reset_globals();
    reset_screens();
    pfwin::reset_console();
    getch::keyboard() = getch::KeyboardState{};
    cfgtova::forget_press();
}

void start_up() {
    TMPPTR = &TEMPLATE;
    DOSSCN = SAVSCN(DOSSCN, 1);
    INISCN(cfgscns::kFormImage, pfwin::FRZSEG());
    pfwin::SETWIN(nullptr, 0, 0, pc::kLastColumn, pc::kLastRow, 1);
    RSTTMP();
    PRTTMP();
    CUROPT = 0;
    PRTALL();
    CRSPOS();
}

void shut_down() {
    SAVSCN(DOSSCN, 0);
    DOSSCN = nullptr;
    pfwin::LOCATE(0, pc::kLastRow);
}

int main_loop_step() {
    while (getch::KBHIT() == 0) {
    }
    const int key = getch::GETCHC();
    dispatch_key(key);
    return key;
}

int MAIN() {
    start_up();
    while (DONE == 0) main_loop_step();
    shut_down();
    return 0;
}
