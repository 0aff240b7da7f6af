// The template record, the form's fifteen options and the program's
// globals, with their values at program start.
#include "cfgtova/model.h"

#include <algorithm>
#include <string>

#include "cfgscns/cfgscns.h"

// Holds the one template record the form edits, with tables that place each question and answer
// and say what input it takes. The options' answer pointers lead into TEMPLATE, so GETNUM and
// GETTXT store typed characters straight in the record, with no copying step afterwards. Position
// ties the tables together: the same index in TMPOPTS, TMPQUES and TMPHELP is the same option.
// Constant originals of the first two are checked while compiling, then give the working tables
// their values at program start and again in reset_globals.
template_ TEMPLATE{};
template_* TMPPTR = nullptr;

namespace {

// Show Logon governs `showlogon`, an int, so it has no character field; its
// answer pointer names this string, which nothing reads or writes.
char g_no_field[1] = "";

// Columns follow tmpopt: on, question x and y, question, answer x and y, answer field. A yes/no
// option shares its pointer with the option that supplies the value: 1 with 2 on number, 7 with 8
// on userid, 11 with 12 on prefix, 13 with 14 on init. Its own answer is in TMPQUES as yesno, so
// GETYON never writes through the pointer. The row order must match the numbers in namespace
// option.
constexpr std::array<tmpopt, kNumOptions> kInitialOptions{{
    {0, 2, 1, "Who are we calling?", 22, 1, TEMPLATE.bbsname},
    {0, 2, 3, "Ask user to choose number?", 29, 3, TEMPLATE.number},
    {0, 2, 4, "What number should I dial?", 29, 4, TEMPLATE.number},
    {0, 2, 5, "Where is your BBS located?", 29, 5, TEMPLATE.cityst},
    {0, 4, 6, "What's the local number?", 29, 6, TEMPLATE.local},
    {0, 5, 7, "What's the area number?", 29, 7, TEMPLATE.area},
    {0, 7, 8, "What's the LD number?", 29, 8, TEMPLATE.ld},
    {0, 2, 10, "Supply already signed-up account?", 36, 10, TEMPLATE.userid},
    {0, 16, 11, "What's the User-ID?", 36, 11, TEMPLATE.userid},
    {0, 15, 12, "What's the password?", 36, 12, TEMPLATE.password},
    {0, 7, 13, "Show user the logon process?", 36, 13, g_no_field},
    {0, 2, 15, "Ask user if dialing prefix needed?", 37, 15, TEMPLATE.prefix},
    {0, 2, 16, "What prefix should I use (if any)?", 37, 16, TEMPLATE.prefix},
    {0, 2, 18, "Use \"ATZ\" for modem init string?", 35, 18, TEMPLATE.init},
    {0, 2, 19, "Init String:", 15, 19, TEMPLATE.init},
}};

// Every answer begins two columns after its question and ends by column 49.
constexpr bool layout_holds() {
    for (const tmpopt& o : kInitialOptions) {
        const int qlen = static_cast<int>(std::char_traits<char>::length(o.question));
        // The extra 1 is the blank between the two. For "Init String:", 12 characters from column
        // 2, the answer must start at 2 + 12 + 1 = 15, on the same row.
        if (o.ay != o.qy || o.ax != o.qx + qlen + 1) return false;
    }
    // A yes/no rule has maxlen 0 but still draws "Yes", hence the minimum of 3 cells. Options 0
    // and 14 fill the limit exactly: 22 + 28 - 1 and 15 + 35 - 1 both give 49, so lengthening
    // either question or its maxlen stops the build.
    for (int i = 0; i < kNumOptions; ++i)
        if (kInitialOptions[i].ax + std::max(kInitialRules[i].maxlen, 3) - 1 > 49) return false;
    return true;
}
static_assert(layout_holds());

}  // namespace

std::array<tmpopt, kNumOptions> TMPOPTS = kInitialOptions;
// GETYON changes yesno here, which is why the rules need a working copy. For typed answers maxlen
// leaves room for the terminating zero: userid has 10 bytes and a maxlen of 10, and the editor
// stops at 9 characters.
std::array<tmpque, kNumOptions> TMPQUES = kInitialRules;

// Each text is nine rows of 22 characters and a tenth of 20 for the 22 x 10
// help window (cfgscns::kHelpWindow): it wraps row by row, covers the text before it, and stops
// short of the window's last two cells, whose writing would scroll it.
constexpr std::array<const char*, kNumOptions> TMPHELP{
    // 0
    "Enter the name of your"
    "company (or particular"
    "division or service). "
    "                      "
    "The user will be told "
    "he or she is reaching "
    "this name, so you will"
    "want to make it clear "
    "to them who or what   "
    "they're reaching.   ",
    // 1
    "Do you want to give   "
    "the user the option of"
    "choosing which number "
    "to dial (local, same  "
    "area code, or long    "
    "distance), or do you  "
    "want to pre-assign    "
    "the number they will  "
    "use?                  "
    "                    ",
    // 2
    "Enter the exact phone "
    "number which will be  "
    "dialed from the user's"
    "modem to connect to   "
    "your BBS.             "
    "                      "
    "Be sure to include '1'"
    "and/or the area code, "
    "if necessary.         "
    "                    ",
    // 3
    "Please enter the city "
    "and state where your  "
    "BBS is located.       "
    "                      "
    "The user will be asked"
    "if he or she is local,"
    "in the same area code,"
    "or long distance to   "
    "this location.        "
    "                    ",
    // 4
    "Enter the number that "
    "should be dialed if   "
    "your BBS is a LOCAL   "
    "call for the user.    "
    "                      "
    "(No need to dial '1'  "
    "or the area code.)    "
    "                      "
    "                      "
    "                    ",
    // 5
    "Enter the number that "
    "should be dialed if   "
    "your BBS is a LONG    "
    "DISTANCE call for the "
    "user (but it's in the "
    "same area code).      "
    "                      "
    "(Need to dial '1', but"
    "not the area code.)   "
    "                    ",
    // 6
    "Enter the number that "
    "should be dialed if   "
    "your BBS is LONG      "
    "DISTANCE call for the "
    "user.                 "
    "                      "
    "(Need to dial '1' AND "
    "the area code.)       "
    "                      "
    "                    ",
    // 7
    "Do you wish to assign "
    "this user a User-ID   "
    "and password, or do   "
    "need them to sign-up  "
    "an account the first  "
    "time they call?       "
    "                      "
    "                      "
    "                      "
    "                    ",
    // 8
    "Enter the User-ID that"
    "is (or going to be)   "
    "assigned to this user."
    "                      "
    "(The user will not    "
    "need to know his/her  "
    "User-ID.)             "
    "                      "
    "                      "
    "                    ",
    // 9
    "Enter the password    "
    "that is (or going to  "
    "be) assigned to this  "
    "user.                 "
    "                      "
    "(The user will not    "
    "need to know his/her  "
    "password, and he/she  "
    "will not be able to   "
    "change it.)         ",
    // 10
    "Since the user already"
    "has a User-ID and a   "
    "password, do you want "
    "him or her to be shown"
    "the logon process?    "
    "                      "
    "If not, the user will "
    "begin seeing text from"
    "the BBS AFTER his/her "
    "password is entered.",
    // 11
    "Do you want to ask the"
    "user if he/she needs a"
    "dialing prefix to get "
    "an outside line?      "
    "                      "
    "(For example, some    "
    "phone systems require "
    "you to dial a '9'     "
    "before calling out.)  "
    "                    ",
    // 12
    "If you already know   "
    "the dialing prefix for"
    "the user, just enter  "
    "it now.               "
    "                      "
    "If you know there     "
    "isn't one, just leave "
    "this field blank.     "
    "                      "
    "                    ",
    // 13
    "Most modems initialize"
    "okay with the string  "
    "\"ATZ\".                "
    "                      "
    "However, some modems  "
    "have error-correcting "
    "capability that can be"
    "invoked with another  "
    "init string.          "
    "                    ",
    // 14
    "Enter the init string "
    "you wish to specify   "
    "for the user's modem. "
    "                      "
    "If you don't know for "
    "certain what modem he "
    "or she has, I'd select"
    "\"Yes\" for the option  "
    "above (default to     "
    "\"ATZ\").             ",
};
// Catches a row with a missing padding blank, and also a forgotten comma, which would join two
// texts into one and leave the last entry null. An escaped quote counts as one character.
static_assert(std::ranges::all_of(TMPHELP, [](const char* h) {
    return std::char_traits<char>::length(h) == kHelpLength;
}));
// 22 * 10 - 2 = 218; a change of window size must come with rewrapped texts.
static_assert(kHelpLength == cfgscns::kHelpWindow.width() * cfgscns::kHelpWindow.height() - 2);

// May be kNoOption (-1) while a name prompt is open, so it needs a range check before it indexes a
// table.
int CUROPT = 0;
// Belongs to the option in CUROPT and must be set again when that changes, because the editor
// writes at this index of the current answer.
int OPTIDX = 0;
// MAKE stores GETDRV's result here: 0 for A:, 1 for B:, -1 after Escape.
int DRVERR = 0;
SavedScreen* DOSSCN = nullptr;
int DONE = 0;
// Has room for 13 characters and the terminating zero, extension included: a load appends the
// extension in place.
char CURTMP[14] = "";

// DOSSCN is only forgotten: whoever saved the screen owns its copy.
void reset_globals() {
    // Assigned in place, so the answer pointers in the option table stay valid and now lead to
    // empty strings.
    TEMPLATE = template_{};
    TMPPTR = nullptr;
    TMPOPTS = kInitialOptions;
    // Also turns each yes/no answer back to No, since the initial yesno values are 0.
    TMPQUES = kInitialRules;
    CUROPT = 0;
    OPTIDX = 0;
    DRVERR = 0;
    DOSSCN = nullptr;
    DONE = 0;
    std::fill(std::begin(CURTMP), std::end(CURTMP), '\0');
}
