#include "cfgtova/reset.h"

#include <cstring>

#include "cfgtova/model.h"

// The defaults agree with the yes/no answers: the ask marker, and the usual
// init string. The `on` flags are left to the next full
// redraw of the form.
void RSTTMP() {
    std::strcpy(CURTMP, "(unnamed)");
    // Every byte, so that the loader may copy a value into a field without
    // ending it: what follows the value is already zero.
    std::memset(TMPPTR, 0, sizeof(template_));
    std::strcpy(TMPPTR->number, kAskMarker);
    std::strcpy(TMPPTR->userid, kAskMarker);
    std::strcpy(TMPPTR->password, kAskMarker);
    std::strcpy(TMPPTR->prefix, kAskMarker);
    TMPPTR->showlogon = 1;
    std::strcpy(TMPPTR->init, kAtz);
    TMPQUES[option::kAskNumber].yesno = 1;
    TMPQUES[option::kSupplyAccount].yesno = 0;
    TMPQUES[option::kShowLogon].yesno = 1;
    TMPQUES[option::kAskPrefix].yesno = 1;
    TMPQUES[option::kUseAtz].yesno = 1;
    CUROPT = 0;
    OPTIDX = 0;
}
