// Start-up, the key loop and exit.
#include "cfgtova/mainloop.h"

#include <array>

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

namespace {

// The keys the key loop takes for a command or a move, before any editor.
struct Command {
    int key;
    void (*run)();
};
// Looked up before the editors, so a key listed here never reaches an answer. Enter and Down both
// move forward.
constexpr std::array<Command, 7> kCommands{{
    {getch::kKeyEnter, [] { GO2NXT(1); }},
    {getch::kKeyF1, MAKE},
    {getch::kKeyF5, LOAD},
    {getch::kKeyF6, SAVE},
    {getch::kKeyF10, [] { DONE = 1; }},
    {getch::kKeyUp, [] { GO2NXT(0); }},
    {getch::kKeyDown, [] { GO2NXT(1); }},
}};

// Null means the key is no command. Otherwise the pointer is into the static table and stays
// valid.
const Command* command_of(int key) {
    for (const Command& c : kCommands)
        if (c.key == key) return &c;
    return nullptr;
}

}  // namespace

bool is_command_key(int key) {
    return command_of(key) != nullptr;
}

// Commands run whatever CUROPT is; only the editors need a current option.
void dispatch_key(int key) {
    if (const Command* c = command_of(key)) {
        c->run();
        return;
    }
    // The cast turns a CUROPT of -1 into a huge value, so one comparison guards both ends of
    // kEditorOf.
    if (static_cast<unsigned>(CUROPT) >= static_cast<unsigned>(kNumOptions)) return;
    switch (kEditorOf[static_cast<std::size_t>(CUROPT)]) {
        case kTextAnswer: GETTXT(key); break;
        case kYesNoAnswer:
            // GETYON returns 1 only when the key set the answer, as Y or Space does; other keys
            // stay on the option.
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

void start_up(Begin begin) {
    TMPPTR = &TEMPLATE;
    // Must precede INISCN; shut_down passes the result back to SAVSCN.
    DOSSCN = SAVSCN(DOSSCN, 1);
    INISCN(cfgscns::kFormImage, pfwin::FRZSEG());
    pfwin::SETWIN(nullptr, 0, 0, pc::kLastColumn, pc::kLastRow, 1);
    if (begin == Begin::Reset) RSTTMP();
    PRTTMP();
    // Set before PRTALL and CRSPOS, so they run with the first option current.
    CUROPT = 0;
    PRTALL();
    CRSPOS();
}

void shut_down() {
    SAVSCN(DOSSCN, 0);
    // A later start_up then passes null, not the old pointer.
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

int MAIN(Begin begin) {
    start_up(begin);
    while (DONE == 0) main_loop_step();
    shut_down();
    return 0;
}
