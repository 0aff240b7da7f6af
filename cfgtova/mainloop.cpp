// Placeholder until the form lands: waits for F10.
#include "cfgtova/mainloop.h"

#include "getch/getch.h"

void DOKEY(int) {}
int MAIN() {
    while (getch::GETCHC() != getch::KEY_F10) {
    }
    return 0;
}
