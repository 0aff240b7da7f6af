// The template record, the form's option tables and the program's globals.
// All of it is static data that lives for the whole run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The answers of one template. ("template" itself is a C++ keyword.)
struct template_ {
    char bbsname[40];
    char number[30];
    char cityst[40];
    char local[30];
    char area[30];
    char ld[30];
    char userid[10];
    char password[10];
    std::int16_t showlogon;
    char prefix[4];
    char init[80];
};
static_assert(sizeof(template_) == 306);

// One question of the form.
struct tmpopt {
    int on;
    int qx, qy;
    const char* question;
    int ax, ay;
    char* ansptr;
};

// The input rule of one option.
struct tmpque {
    int type;  // kYesNoAnswer, kNumberAnswer or kTextAnswer
    int maxlen;
    int spaces;
    int yesno;
};

// tmpque::type: how an option is drawn and where the cursor goes.
inline constexpr int kYesNoAnswer = 0;
inline constexpr int kNumberAnswer = 1;
inline constexpr int kTextAnswer = 2;

inline constexpr int kNumOptions = 15;

// Each option's input rule at program start, TMPQUES's first value.
inline constexpr std::array<tmpque, kNumOptions> kInitialRules{{
    {kTextAnswer, 28, 1, 0},
    {kYesNoAnswer, 0, 0, 0},
    {kNumberAnswer, 21, 0, 0},
    {kTextAnswer, 21, 1, 0},
    {kNumberAnswer, 21, 0, 0},
    {kNumberAnswer, 21, 0, 0},
    {kNumberAnswer, 21, 0, 0},
    {kYesNoAnswer, 0, 0, 0},
    {kTextAnswer, 10, 0, 0},
    {kTextAnswer, 10, 0, 0},
    {kYesNoAnswer, 0, 0, 0},
    {kYesNoAnswer, 0, 0, 0},
    {kNumberAnswer, 3, 0, 0},
    {kYesNoAnswer, 0, 0, 0},
    {kTextAnswer, 35, 1, 0},
}};

// The editor that takes an option's keys, by option number: its `type`,
// which nothing changes. The main loop dispatches on this.
inline constexpr std::array<int, kNumOptions> kEditorOf = [] {
    std::array<int, kNumOptions> editors{};
    for (std::size_t i = 0; i < editors.size(); ++i) editors[i] = kInitialRules[i].type;
    return editors;
}();

// No option: CUROPT while a Load or Save name prompt is open, when no option
// is current and none is drawn highlighted.
inline constexpr int kNoOption = -1;

// The last column of every answer area, which a drawn option blanks up to.
inline constexpr int kAnswerAreaEnd = 50;
inline constexpr int kHelpLength = 218;

// The options by number: the order of the form, of TMPOPTS and TMPQUES.
namespace option {
inline constexpr int kBbsName = 0;
inline constexpr int kAskNumber = 1;  // yes/no: the user chooses the number
inline constexpr int kNumber = 2;
inline constexpr int kCitySt = 3;
inline constexpr int kLocal = 4;
inline constexpr int kArea = 5;
inline constexpr int kLd = 6;
inline constexpr int kSupplyAccount = 7;  // yes/no: a signed-up account is given
inline constexpr int kUserId = 8;
inline constexpr int kPassword = 9;
inline constexpr int kShowLogon = 10;  // yes/no
inline constexpr int kAskPrefix = 11;  // yes/no: ask whether a prefix is needed
inline constexpr int kPrefix = 12;
inline constexpr int kUseAtz = 13;  // yes/no: "ATZ" is the init string
inline constexpr int kInit = 14;
}  // namespace option

// A field that begins with the ask marker makes the dialer ask its user for
// that item.
inline constexpr char kAskMarker[] = "?";
constexpr bool asks_user(const char* field) {
    return field[0] == kAskMarker[0];
}
// The usual modem init string, which Yes on option::kUseAtz puts in `init`.
inline constexpr char kAtz[] = "ATZ";

struct SavedScreen;  // a saved copy of the display (screens.h)

extern template_ TEMPLATE;
extern template_* TMPPTR;
extern std::array<tmpopt, kNumOptions> TMPOPTS;
extern std::array<tmpque, kNumOptions> TMPQUES;
extern const std::array<const char*, kNumOptions> TMPHELP;
extern int CUROPT;
extern int OPTIDX;
extern int DRVERR;
extern SavedScreen* DOSSCN;
extern int DONE;
extern char CURTMP[14];

// Puts every table and global back to its value at program start (for
// reset_program, cfgtova/mainloop.h).
void reset_globals();
