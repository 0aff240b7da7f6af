// Which options are in force, and what leaving an option does to the
// template. A field beginning with '?' is the ask marker: the dialer asks its
// user for that item.
#include "cfgtova/rules.h"

#include <cstring>

#include "cfgtova/model.h"
#include "cfgtova/optdraw.h"

namespace {

bool asks(const char* field) {
    return field[0] == '?';
}
int yesno(int opt) {
    return TMPQUES[static_cast<std::size_t>(opt)].yesno;
}
void set_marker(char* field) {
    std::strcpy(field, "?");
}

}  // namespace

int VALOPT(int opt) {
    switch (opt) {
        case 2: return asks(TMPPTR->number) ? 0 : 1;
        case 3:
        case 4:
        case 5:
        case 6: return yesno(1) != 0 ? 1 : 0;
        // 9 and 10 follow the user-ID too, not the password.
        case 8:
        case 9:
        case 10: return asks(TMPPTR->userid) ? 0 : 1;
        case 12: return asks(TMPPTR->prefix) ? 0 : 1;
        case 14: return yesno(13) == 0 ? 1 : 0;
        default: return 1;
    }
}

int THISOK(int opt) {
    template_& t = *TMPPTR;
    switch (opt) {
        case 1:
            if (yesno(1) != 0)
                set_marker(t.number);
            else if (asks(t.number))
                t.number[0] = 0;
            break;
        case 7:
            if (yesno(7) == 0) {
                set_marker(t.userid);
                set_marker(t.password);
            } else if (asks(t.userid)) {
                t.userid[0] = 0;
                t.password[0] = 0;
                t.showlogon = 1;
                TMPQUES[10].yesno = 1;
            }
            break;
        case 10: t.showlogon = yesno(10) != 0 ? 1 : 0; break;
        case 11:
            if (yesno(11) != 0)
                set_marker(t.prefix);
            else if (asks(t.prefix))
                t.prefix[0] = 0;
            break;
        case 13:
            if (yesno(13) != 0)
                std::strcpy(t.init, "ATZ");
            else if (std::strcmp(t.init, "ATZ") == 0)
                t.init[0] = 0;
            break;
        case 0:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
        case 9:
        case 12:
        case 14:
            // The editors keep the answer ended at OPTIDX already; this makes
            // the template say so whatever happened since.
            if (OPTIDX >= 0) TMPOPTS[static_cast<std::size_t>(opt)].ansptr[OPTIDX] = 0;
            break;
        default: break;
    }
    return 1;
}

void UPDOPTS() {
    for (int i = 0; i < NUMOPTS; ++i) {
        tmpopt& o = TMPOPTS[static_cast<std::size_t>(i)];
        const int on = VALOPT(i);
        if (on != o.on) {
            o.on = on;
            PRTOPT(i);
        }
    }
}
