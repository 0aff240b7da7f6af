// Drawing the options of the form. Questions and answers are data: they go
// out as raw arguments, so a loaded answer holding ESC [ 2 J shows its glyphs
// instead of clearing the screen.
#include "cfgtova/optdraw.h"

#include "cfgscns/palette.h"
#include "cfgtova/model.h"
#include "cfgtova/popups.h"
#include "cfgtova/rules.h"
#include "pfwin/pfwin.h"

using pfwin::LOCATE;
using pfwin::pfraw;
using pfwin::PRINTF;
using pfwin::SETATR;

namespace {

namespace palette = cfgscns::palette;

bool valid(int opt) {
    return opt >= 0 && opt < kNumOptions;
}

enum class Redraw { All, Changed };

// Every `on` flag follows the in-force rule, option by option in order,
// except that option `kept` stays in force; the option is drawn always, or
// only when its flag changed.
void follow_rules(Redraw redraw, int kept) {
    for (int i = 0; i < kNumOptions; ++i) {
        tmpopt& o = TMPOPTS[static_cast<std::size_t>(i)];
        const int on = i == kept ? 1 : VALOPT(i);
        const bool changed = on != o.on;
        if (changed) o.on = on;
        if (changed || redraw == Redraw::All) PRTOPT(i);
    }
}

}  // namespace

void PRTOPT(int opt) {
    if (!valid(opt)) return;
    const tmpopt& o = TMPOPTS[static_cast<std::size_t>(opt)];
    const tmpque& q = TMPQUES[static_cast<std::size_t>(opt)];
    LOCATE(o.qx, o.qy);
    SETATR(o.on != 0 ? palette::kForm : palette::kDimmed);
    PRINTF("%s", pfraw(o.question));
    CLRANS(opt);
    if (o.on == 0) return;
    LOCATE(o.ax, o.ay);
    SETATR(opt == CUROPT ? palette::kHighlight : palette::kAnswer);
    if (q.type != kYesNoAnswer)
        PRINTF("%s", pfraw(SPR("%-*.*s", q.maxlen, q.maxlen, o.ansptr)));
    else
        PRINTF("%s", q.yesno != 0 ? "Yes" : "No");
}

void CLRANS(int opt) {
    if (!valid(opt)) return;
    const tmpopt& o = TMPOPTS[static_cast<std::size_t>(opt)];
    SETATR(palette::kDimmed);
    // One PRINTF for the run of blanks: the same cells and the same final
    // cursor as a LOCATE and a space for each column.
    static constexpr char kBlanks[] = "                                                   ";
    static_assert(sizeof kBlanks - 1 == kAnswerAreaEnd + 1);
    if (o.ax > kAnswerAreaEnd || o.ax < 0) return;
    LOCATE(o.ax, o.ay);
    PRINTF("%s", kBlanks + o.ax);
}

// The current option stays in force until it is left, even when its own
// answer, half typed, says otherwise (a Save or Load redraws the form under
// it): leaving it applies the rules.
void PRTALL() {
    follow_rules(Redraw::All, CUROPT);
}

void UPDOPTS() {
    follow_rules(Redraw::Changed, kNoOption);
}
