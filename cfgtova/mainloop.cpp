// Start-up, the key loop and exit.
#include "cfgtova/mainloop.h"

#include <array>

#include "cfgtova/editors.h"
#include "cfgtova/loadsave.h"
#include "cfgtova/makedisk.h"
#include "cfgtova/model.h"
#include "cfgtova/navigate.h"
#include "cfgtova/optdraw.h"
#include "cfgtova/reset.h"
#include "cfgtova/screens.h"
#include "getch/getch.h"
#include "pfwin/pfwin.h"

namespace {

enum class Editor { Text, YesNo, Number };

// Fixed by option number; it agrees with TMPQUES[].type, which the dispatch
// does not read.
constexpr std::array<Editor, NUMOPTS> kEditorOf{
    Editor::Text,   Editor::YesNo,  Editor::Number, Editor::Text,  Editor::Number,
    Editor::Number, Editor::Number, Editor::YesNo,  Editor::Text,  Editor::Text,
    Editor::YesNo,  Editor::YesNo,  Editor::Number, Editor::YesNo, Editor::Text,
};

}  // namespace

void DOKEY(int key) {
    switch (key) {
        case getch::KEY_ENTER: GO2NXT(1); return;
        case getch::KEY_F1: MAKE(); return;
        case getch::KEY_F5: LOAD(); return;
        case getch::KEY_F6: SAVE(); return;
        case getch::KEY_F10: DONE = 1; return;
        case getch::KEY_UP: GO2NXT(0); return;
        case getch::KEY_DOWN: GO2NXT(1); return;
        default: break;
    }
    if (static_cast<unsigned>(CUROPT) >= static_cast<unsigned>(NUMOPTS)) return;
    switch (kEditorOf[static_cast<std::size_t>(CUROPT)]) {
        case Editor::Text: GETTXT(key); break;
        case Editor::YesNo:
            if (GETYON(key) != 0) GO2NXT(1);
            break;
        case Editor::Number: GETNUM(key); break;
    }
}

void STARTUP() {
    TMPPTR = &TEMPLATE;
    DOSSCN = SAVSCN(DOSSCN, 1);
    INISCN(0, pfwin::FRZSEG());
    pfwin::SETWIN(nullptr, 0, 0, 79, 24, 1);
    RSTTMP();
    PRTTMP();
    CUROPT = 0;
    PRTALL();
    CRSPOS();
}

void SHUTDN() {
    SAVSCN(DOSSCN, 0);
    DOSSCN = nullptr;
    pfwin::LOCATE(0, 24);
}

int main_loop_step() {
    while (getch::KBHIT() == 0) {
    }
    const int key = getch::GETCHC();
    DOKEY(key);
    return key;
}

int MAIN() {
    STARTUP();
    while (DONE == 0) main_loop_step();
    SHUTDN();
    return 0;
}
