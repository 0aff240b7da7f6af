// Moving between the options in force and placing the cursor.
#include "cfgtova/navigate.h"

#include <algorithm>
#include <cstring>

#include "cfgscns/cfgscns.h"
#include "cfgscns/palette.h"
#include "cfgtova/model.h"
#include "cfgtova/optdraw.h"
#include "cfgtova/rules.h"
#include "pc/machine.h"
#include "pfwin/pfwin.h"

void GO2NXT(int nxtprv) {
    THISOK(CUROPT);
    const int opt = CUROPT;
    if (nxtprv != 0)
        NXTOPT();
    else
        PRVOPT();
    UPDOPTS();
    PRTOPT(opt);
    CRSPOS();
}

// Both searches end: the board name and the yes/no questions that govern the
// others (Ask Number, Supply Account, Ask Prefix, Use ATZ) are always in
// force.
void NXTOPT() {
    int opt = CUROPT;
    do {
        opt = opt + 1 >= kNumOptions ? 0 : opt + 1;
    } while (VALOPT(opt) == 0);
    CUROPT = opt;
}

void PRVOPT() {
    int opt = CUROPT;
    do {
        opt = opt - 1 < 0 ? kNumOptions - 1 : opt - 1;
    } while (VALOPT(opt) == 0);
    CUROPT = opt;
}

void CRSPOS() {
    if (CUROPT < 0 || CUROPT >= kNumOptions) return;
    const auto cur = static_cast<std::size_t>(CUROPT);
    const tmpopt& o = TMPOPTS[cur];
    const tmpque& q = TMPQUES[cur];
    PRTOPT(CUROPT);

    constexpr cfgscns::Box help = cfgscns::kHelpWindow;
    pfwin::SETWIN(nullptr, help.left, help.top, help.right, help.bottom, 1);
    pfwin::SETATR(cfgscns::palette::kHelpText);
    pfwin::LOCATE(help.left, help.top);
    pfwin::PRINTF("%s", pfwin::pfraw(TMPHELP[cur]));
    pfwin::SETWIN(nullptr, 0, 0, pc::kLastColumn, pc::kLastRow, 1);

    if (q.type != kYesNoAnswer) {
        OPTIDX = static_cast<int>(std::strlen(o.ansptr));
        // A loaded answer can be longer than the bar that shows it; the
        // cursor then waits right after the bar, still on the row, and the
        // editors echo a Backspace only once the answer fits the bar again.
        pfwin::LOCATE(o.ax + std::min(OPTIDX, q.maxlen), o.ay);
    } else {
        OPTIDX = 0;
        pfwin::LOCATE(0, pc::kHiddenRow);
    }
    pfwin::SETATR(cfgscns::palette::kHighlight);
}
