// The template record, the form's option tables and the program's globals.
// All of it is static data that lives for the whole run.
#pragma once

#include <array>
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
    int type;  // 0 yes/no, 1 number, 2 text
    int maxlen;
    int spaces;
    int yesno;
};

inline constexpr int NUMOPTS = 15;
inline constexpr int HELPLEN = 218;

struct savedscn;  // a saved copy of the display (screens.h)

extern template_ TEMPLATE;
extern template_* TMPPTR;
extern std::array<tmpopt, NUMOPTS> TMPOPTS;
extern std::array<tmpque, NUMOPTS> TMPQUES;
extern const std::array<const char*, NUMOPTS> TMPHELP;
extern int CUROPT;
extern int OPTIDX;
extern int DRVERR;
extern savedscn* DOSSCN;
extern int DONE;
extern char CURTMP[14];

// Puts every table and global back to its value at program start (tests).
void RESET_GLOBALS();
