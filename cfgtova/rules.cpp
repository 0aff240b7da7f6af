// Which options are in force, and what leaving an option does to the
// template.
#include "cfgtova/rules.h"

#include <cstring>

#include "cfgtova/model.h"

using namespace option;

namespace {

int yesno(int opt) {
    return TMPQUES[static_cast<std::size_t>(opt)].yesno;
}
void set_marker(char* field) {
    std::strcpy(field, kAskMarker);
}

}  // namespace

int VALOPT(int opt) {
    switch (opt) {
        case kNumber: return asks_user(TMPPTR->number) ? 0 : 1;
        case kCitySt:
        case kLocal:
        case kArea:
        case kLd: return yesno(kAskNumber) != 0 ? 1 : 0;
        // The password and Show Logon follow the user-ID too, not the password.
        case kUserId:
        case kPassword:
        case kShowLogon: return asks_user(TMPPTR->userid) ? 0 : 1;
        case kPrefix: return asks_user(TMPPTR->prefix) ? 0 : 1;
        case kInit: return yesno(kUseAtz) == 0 ? 1 : 0;
        default: return 1;
    }
}

int THISOK(int opt) {
    template_& t = *TMPPTR;
    switch (opt) {
        case kAskNumber:
            if (yesno(kAskNumber) != 0)
                set_marker(t.number);
            else if (asks_user(t.number))
                t.number[0] = 0;
            break;
        case kSupplyAccount:
            if (yesno(kSupplyAccount) == 0) {
                set_marker(t.userid);
                set_marker(t.password);
            } else if (asks_user(t.userid)) {
                t.userid[0] = 0;
                t.password[0] = 0;
                t.showlogon = 1;
                TMPQUES[kShowLogon].yesno = 1;
            }
            break;
        case kShowLogon: t.showlogon = yesno(kShowLogon) != 0 ? 1 : 0; break;
        case kAskPrefix:
            if (yesno(kAskPrefix) != 0)
                set_marker(t.prefix);
            else if (asks_user(t.prefix))
                t.prefix[0] = 0;
            break;
        case kUseAtz:
            if (yesno(kUseAtz) != 0)
                std::strcpy(t.init, kAtz);
            else if (std::strcmp(t.init, kAtz) == 0)
                t.init[0] = 0;
            break;
        case kBbsName:
        case kNumber:
        case kCitySt:
        case kLocal:
        case kArea:
        case kLd:
        case kUserId:
        case kPassword:
        case kPrefix:
        case kInit:
            // The editors keep the answer ended at OPTIDX already; this makes
            // the template say so whatever happened since.
            if (OPTIDX >= 0) TMPOPTS[static_cast<std::size_t>(opt)].ansptr[OPTIDX] = 0;
            break;
        default: break;
    }
    return 1;
}
