// The editors of the current option, one key per call. A number or text
// answer is edited only at its end: OPTIDX is its length and the cursor's
// distance from the answer's first column.
#include "cfgtova/editors.h"

#include <string_view>

#include "cfgscns/palette.h"
#include "cfgtova/model.h"
#include "cfgtova/tplfile.h"
#include "getch/getch.h"
#include "pc/machine.h"
#include "pfwin/pfwin.h"

namespace {

bool current_valid() {
    return CUROPT >= 0 && CUROPT < kNumOptions;
}

// Shared by GETNUM and GETTXT for answers of `type`.
void edit(int c, int type) {
    if (!current_valid()) return;
    const auto cur = static_cast<std::size_t>(CUROPT);
    char* answer = TMPOPTS[cur].ansptr;
    const tmpque& q = TMPQUES[cur];
    const int maxlen = q.maxlen;
    if (c == getch::kKeyBackspace) {
        if (OPTIDX == 0) return;
        // Past the end of the bar (a long loaded answer) the erased character
        // was never shown, and the cursor waits right after the bar.
        if (OPTIDX <= maxlen) pfwin::PRINTF("\b \b");
        --OPTIDX;
        answer[OPTIDX] = 0;
        return;
    }
    if (OPTIDX >= cfgtova::answer_room(q)) return;
    if (!cfgtova::editor_takes(type, q.spaces, c)) return;
    answer[OPTIDX] = static_cast<char>(c);
    ++OPTIDX;
    answer[OPTIDX] = 0;
    // Raw: a typed Ctrl-L or CR is a character of the answer, not a command
    // to the console.
    pfwin::PRINTF("%c", pfwin::pfraw(c));
}

}  // namespace

int GETYON(int c) {
    if (!current_valid()) return 0;
    const auto cur = static_cast<std::size_t>(CUROPT);
    tmpque& q = TMPQUES[cur];
    const tmpopt& o = TMPOPTS[cur];
    if (c == getch::kKeySpace || c == getch::kKeyLeft || c == getch::kKeyRight)
        c = q.yesno != 0 ? 'N' : 'Y';
    if (c == 'N' || c == 'n') {
        q.yesno = 0;
        pfwin::SETATR(cfgscns::palette::kDimmed);
        pfwin::LOCATE(o.ax, o.ay);
        pfwin::PRINTF("   ");
        pfwin::SETATR(cfgscns::palette::kHighlight);
        pfwin::LOCATE(o.ax, o.ay);
        pfwin::PRINTF("No");
        return 1;
    }
    if (c == 'Y' || c == 'y') {
        q.yesno = 1;
        pfwin::SETATR(cfgscns::palette::kHighlight);
        pfwin::LOCATE(o.ax, o.ay);
        pfwin::PRINTF("Yes");
        return 1;
    }
    pfwin::LOCATE(0, pc::kHiddenRow);
    return 0;
}

void GETNUM(int c) {
    edit(c, kNumberAnswer);
}

void GETTXT(int c) {
    edit(c, kTextAnswer);
}

namespace cfgtova {
namespace {

bool white(int c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20;
}
bool digit(int c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool editor_takes(int type, int spaces, int c) {
    // Ctrl-Z ends a DOS text file: the template reader and the dialer would
    // stop there, so it never enters an answer, typed or pasted.
    if (c < 0x01 || c > 0xFF || c == kCtrlZ || c == getch::kKeyBackspace) return false;
    switch (type) {
        case kNumberAnswer:
            return digit(c) ||
                   kNumberPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
        case kTextAnswer: return spaces != 0 ? c != 0x0A : !white(c);
        default: return false;
    }
}

}  // namespace cfgtova
