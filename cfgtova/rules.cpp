// Which options are in force, and what leaving an option does to the
// template. Both rules are functions of the answers given to them; VALOPT
// and THISOK apply them to the program's own.
#include "cfgtova/rules.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace option;

namespace cfgtova {
namespace {

bool valid(int opt) {
    return opt >= 0 && opt < kNumOptions;
}

// Where option `opt`'s answer stands in a template: where TMPOPTS's answer
// pointer stands in TEMPLATE, the one table that says which field is whose.
std::ptrdiff_t field_offset(int opt) {
    return TMPOPTS[static_cast<std::size_t>(opt)].ansptr - reinterpret_cast<const char*>(&TEMPLATE);
}
char* field_in(template_& t, int opt) {
    return reinterpret_cast<char*>(&t) + field_offset(opt);
}
const char* field_in(const template_& t, int opt) {
    return reinterpret_cast<const char*>(&t) + field_offset(opt);
}

// The in-force rule, a row an option: in force always, or by the answer of
// the yes/no option above it that governs it. The numbers and the city, and
// the init string, follow that answer itself; the number, the account's
// three options and the prefix follow the ask marker that leaving it puts
// into its field, which they share, whatever put the marker there.
enum class Test : std::uint8_t { Always, WhileYes, WhileNo, WhileNoMarker };
struct Governed {
    Test test;
    int by;  // the governing yes/no option; -1 for Always
};
constexpr std::array<Governed, kNumOptions> kInForce{{
    {Test::Always, -1},
    {Test::Always, -1},
    {Test::WhileNoMarker, kAskNumber},  // number
    {Test::WhileYes, kAskNumber},       // city
    {Test::WhileYes, kAskNumber},       // local
    {Test::WhileYes, kAskNumber},       // area
    {Test::WhileYes, kAskNumber},       // ld
    {Test::Always, -1},
    {Test::WhileNoMarker, kSupplyAccount},  // user-ID
    {Test::WhileNoMarker, kSupplyAccount},  // password: by the user-ID's marker too
    {Test::WhileNoMarker, kSupplyAccount},  // Show Logon
    {Test::Always, -1},
    {Test::WhileNoMarker, kAskPrefix},  // prefix
    {Test::Always, -1},
    {Test::WhileNo, kUseAtz},  // init string
}};

void set_marker(char* field) {
    std::strcpy(field, kAskMarker);
}

}  // namespace

bool in_force(const template_& t, const YesNo& yesno, int opt) {
    if (!valid(opt)) return true;
    const Governed& g = kInForce[static_cast<std::size_t>(opt)];
    switch (g.test) {
        case Test::Always: return true;
        case Test::WhileYes: return yesno[static_cast<std::size_t>(g.by)] != 0;
        case Test::WhileNo: return yesno[static_cast<std::size_t>(g.by)] == 0;
        case Test::WhileNoMarker: return !asks_user(field_in(t, g.by));
    }
    return true;
}

int switched_by(int opt) {
    return valid(opt) ? kInForce[static_cast<std::size_t>(opt)].by : -1;
}

Answers after_leaving(const Answers& answers, int opt, int optidx) {
    Answers a = answers;
    template_& t = a.tmp;
    switch (opt) {
        case kAskNumber:
            if (a.yesno[kAskNumber] != 0)
                set_marker(t.number);
            else if (asks_user(t.number))
                t.number[0] = 0;
            break;
        case kSupplyAccount:
            if (a.yesno[kSupplyAccount] == 0) {
                set_marker(t.userid);
                set_marker(t.password);
            } else if (asks_user(t.userid)) {
                t.userid[0] = 0;
                t.password[0] = 0;
                t.showlogon = 1;
                a.yesno[kShowLogon] = 1;
            }
            break;
        case kShowLogon: t.showlogon = a.yesno[kShowLogon] != 0 ? 1 : 0; break;
        case kAskPrefix:
            if (a.yesno[kAskPrefix] != 0)
                set_marker(t.prefix);
            else if (asks_user(t.prefix))
                t.prefix[0] = 0;
            break;
        case kUseAtz:
            if (a.yesno[kUseAtz] != 0)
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
            // The editors keep the answer ended at the index already; this
            // makes the template say so whatever happened since.
            if (optidx >= 0) field_in(t, opt)[optidx] = 0;
            break;
        default: break;
    }
    return a;
}

const char* answer_in(const template_& tmp, int opt) {
    if (!valid(opt) || kEditorOf[static_cast<std::size_t>(opt)] == kYesNoAnswer) return "";
    return reinterpret_cast<const char*>(&tmp) + field_offset(opt);
}

char* answer_field(template_& tmp, int opt) {
    if (!valid(opt) || kEditorOf[static_cast<std::size_t>(opt)] == kYesNoAnswer) return nullptr;
    return field_in(tmp, opt);
}

YesNo yes_no_answers() {
    YesNo yesno{};
    for (int i = 0; i < kNumOptions; ++i)
        yesno[static_cast<std::size_t>(i)] = TMPQUES[static_cast<std::size_t>(i)].yesno;
    return yesno;
}

Answers current_answers() {
    return {*TMPPTR, yes_no_answers()};
}

}  // namespace cfgtova

int VALOPT(int opt) {
    return cfgtova::in_force(*TMPPTR, cfgtova::yes_no_answers(), opt) ? 1 : 0;
}

int THISOK(int opt) {
    if (!cfgtova::valid(opt)) return 1;
    const cfgtova::Answers a = cfgtova::after_leaving(cfgtova::current_answers(), opt, OPTIDX);
    *TMPPTR = a.tmp;
    for (int i = 0; i < kNumOptions; ++i)
        TMPQUES[static_cast<std::size_t>(i)].yesno = a.yesno[static_cast<std::size_t>(i)];
    return 1;
}
