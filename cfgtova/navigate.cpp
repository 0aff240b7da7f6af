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

namespace cfgtova {

// The search ends: the board name and the yes/no questions that govern the
// others (Ask Number, Supply Account, Ask Prefix, Use ATZ) are always in
// force.
int option_after(const template_& tmp, const YesNo& yesno, int from, int step) {
    int opt = from;
    do {
        opt += step;
        if (opt >= kNumOptions) opt = 0;
        if (opt < 0) opt = kNumOptions - 1;
    } while (!in_force(tmp, yesno, opt));
    return opt;
}

int placed_index(const template_& tmp, int opt) {
    return static_cast<int>(std::strlen(answer_in(tmp, opt)));
}

}  // namespace cfgtova

void NXTOPT() {
    CUROPT = cfgtova::option_after(*TMPPTR, cfgtova::yes_no_answers(), CUROPT, 1);
}

void PRVOPT() {
    CUROPT = cfgtova::option_after(*TMPPTR, cfgtova::yes_no_answers(), CUROPT, -1);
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

    OPTIDX = cfgtova::placed_index(*TMPPTR, CUROPT);
    if (q.type != kYesNoAnswer) {
        // A loaded answer can be longer than the bar that shows it; the
        // cursor then waits right after the bar, still on the row, and the
        // editors echo a Backspace only once the answer fits the bar again.
        pfwin::LOCATE(o.ax + std::min(OPTIDX, q.maxlen), o.ay);
    } else {
        pfwin::LOCATE(0, pc::kHiddenRow);
    }
    pfwin::SETATR(cfgscns::palette::kHighlight);
}
