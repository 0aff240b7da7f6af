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

bool white(int c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20;
}
bool digit(int c) {
    return c >= '0' && c <= '9';
}
bool number_char(int c) {
    return digit(c) || std::string_view(" #()*-/").find(char(c)) != std::string_view::npos;
}

// Shared by GETNUM and GETTXT; `accepts` is the editor's character test.
template <typename Test>
void edit(int c, Test accepts) {
    if (!current_valid()) return;
    const auto cur = static_cast<std::size_t>(CUROPT);
    char* answer = TMPOPTS[cur].ansptr;
    const int maxlen = TMPQUES[cur].maxlen;
    if (c == getch::kKeyBackspace) {
        if (OPTIDX == 0) return;
        // Past the end of the bar (a long loaded answer) the erased character
        // was never shown, and the cursor waits right after the bar.
        if (OPTIDX <= maxlen) pfwin::PRINTF("\b \b");
        --OPTIDX;
        answer[OPTIDX] = 0;
        return;
    }
    // Ctrl-Z ends a DOS text file: the template reader and the dialer would
    // stop there, so it never enters an answer, typed or pasted.
    if (c < 0x01 || c > 0xFF || c == kCtrlZ) return;
    if (OPTIDX >= maxlen - 1) return;
    if (!accepts(c)) return;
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
    edit(c, number_char);
}

void GETTXT(int c) {
    if (!current_valid()) return;
    if (TMPQUES[static_cast<std::size_t>(CUROPT)].spaces != 0)
        edit(c, [](int k) { return k != 0x0A; });
    else
        edit(c, [](int k) { return !white(k); });
}
