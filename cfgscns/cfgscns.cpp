// The three screen images as maps and attribute rectangles. Each map is
// drawn on a blank image, then the rectangles are painted in order, a later
// one over an earlier one. Cells nobody sees (outside the boxes of images 1
// and 2, row 21 of image 0, kSpareRow) are blanks in the normal
// attribute.
#include "cfgscns/cfgscns.h"

#include "cfgscns/palette.h"
#include "cfgscns/scnbuild.h"

namespace cfgscns {
namespace {

using namespace cfgscns::palette;

// The whole box, frame and interior, in one attribute.
constexpr Paint frame(const Box& box, std::uint8_t attr) {
    return {box.left, box.top, box.right, box.bottom, attr};
}

// Image 0, the main template screen.
constexpr Image form_image() {
    Image s = blank(kNormal);
    // clang-format off
    //                   0         1         2         3         4         5         6         7
    //                   01234567890123456789012345678901234567890123456789012345678901234567890123456789
    draw(s, 0, 0, {/* 0*/ "██▀ \"TOVA\" TEMPLATE: ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀██ ┌ Help Window ───────────┐",
                   /* 1*/ "█                                                   █ │                        │",
                   /* 2*/ "█───────────────────────────────────────────────────█ │                        │",
                   /* 3*/ "█                                                   █ │                        │",
                   /* 4*/ "█                                                   █ │                        │",
                   /* 5*/ "█                                                   █ │                        │",
                   /* 6*/ "█                                                   █ │                        │",
                   /* 7*/ "█                                                   █ │                        │",
                   /* 8*/ "█                                                   █ │                        │",
                   /* 9*/ "█───────────────────────────────────────────────────█ │                        │",
                   /*10*/ "█                                                   █ │                        │",
                   /*11*/ "█                                                   █ └────────────────────────┘",
                   /*12*/ "█                                                   █                           ",
                   /*13*/ "█                                                   █                           ",
                   /*14*/ "█───────────────────────────────────────────────────█                           ",
                   /*15*/ "█                                                   █                           ",
                   /*16*/ "█                                                   █                           ",
                   /*17*/ "█───────────────────────────────────────────────────█                           ",
                   /*18*/ "█                                                   █                           ",
                   /*19*/ "█                                                   █                           ",
                   /*20*/ "██▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄██                           ",
                   /*21*/ "                                                                                ",
                   /*22*/ "────────────────────────────────────────────────────────────────────────────────",
                   /*23*/ " \"TOVA\" Configuration Utility                                       version 1.0 ",
                   /*24*/ " Answer each question; Enter and the arrows move between them.        F10 exits "});
    // clang-format on
    // Rows 13 to 19 on the right: the key legend.
    for (const Text& line : legend::kLines) draw(s, line.col, line.row, {line.text});
    paint(s, {
                 {0, 0, 52, 20, kForm},        // form frame, rules and interior
                 {3, 0, 20, 0, kTitle},        // title label
                 {53, 0, 53, 21, kHelpArea},   // the column between form and help frame
                 {54, 0, 79, 11, kHelpFrame},  // help frame
                 {55, 1, 78, 10, kHelpArea},   // inside the help frame
                 {55, 0, 67, 0, kHighlight},   // " Help Window "
                 {53, 12, 79, 21, kHelpArea},  // key legend
                 {0, 22, 79, 24, kCredits},    // rule, title line and credits
             });
    return s;
}

// Image 1, the Make a Disk box.
constexpr Image makedisk_image() {
    Image s = blank(kNormal);
    // clang-format off
    //                            1   2         3         4         5
    //                            67890123456789012345678901234567890123456789
    draw(s, kMakeDiskBox, {/* 3*/ "██▀ Make a Disk ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀██",
                           /* 4*/ "█                                          █",
                           /* 5*/ "█ There are two files that will be copied  █",
                           /* 6*/ "█ to the disk for the user: TOVA.EXE and   █",
                           /* 7*/ "█ TOVA.CFG (which will contain all the     █",
                           /* 8*/ "█ information from the template you just   █",
                           /* 9*/ "█ configured).                             █",
                           /*10*/ "█                                          █",
                           /*11*/ "█                                          █",
                           /*12*/ "█                                          █",
                           /*13*/ "█                                          █",
                           /*14*/ "█                                          █",
                           /*15*/ "█                                          █",
                           /*16*/ "█                                          █",
                           /*17*/ "█                                          █",
                           /*18*/ "██▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄██"});
    // clang-format on
    paint(s, {
                 frame(kMakeDiskBox, kBoxFrame),
                 {19, 3, 31, 3, kHighlight},  // " Make a Disk "
                 {18, 5, 56, 5, kBoxNote},    // the explanation, line by line
                 {18, 6, 55, 6, kBoxNote},
                 {18, 7, 53, 7, kBoxNote},
                 {18, 8, 55, 8, kBoxNote},
                 {18, 9, 29, 9, kBoxNote},
                 {44, 6, 52, 6, kBoxName},  // "TOVA.EXE "
                 {18, 7, 26, 7, kBoxName},  // "TOVA.CFG "
             });
    return s;
}

// Image 2, the error box.
constexpr Image error_image() {
    Image s = blank(kNormal);
    // clang-format off
    //                         12         3         4         5         6
    //                         9012345678901234567890123456789012345678901
    draw(s, kErrorBox, {/* 5*/ "██▀ Error! ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀██",
                        /* 6*/ "█                                         █",
                        /* 7*/ "█                                         █",
                        /* 8*/ "█                                         █",
                        /* 9*/ "█                                         █",
                        /*10*/ "█                                         █",
                        /*11*/ "█                                         █",
                        /*12*/ "█                                         █",
                        /*13*/ "██▄▄▄▄▄▄▄ hit any key to continue ▄▄▄▄▄▄▄██"});
    // clang-format on
    paint(s, {
                 frame(kErrorBox, kErrorFrame),
                 {22, 5, 29, 5, kHighlight},    // " Error! "
                 {28, 13, 52, 13, kHighlight},  // " hit any key to continue "
             });
    return s;
}

constexpr auto table() {
    std::array<std::uint8_t, kImages * pc::kDisplayBytes> t{};
    std::size_t at = 0;
    for (const Image& img : {form_image(), makedisk_image(), error_image()})
        for (std::uint8_t b : img) t[at++] = b;
    return t;
}

// The spare row shows nothing on every image, so a terminal of 24 rows
// loses nothing by leaving it out.
constexpr bool spare_row_shows_nothing() {
    for (const Image& img : {form_image(), makedisk_image(), error_image()})
        for (int col = 0; col < pc::kColumns; ++col) {
            const std::size_t at = offset_of(col, kSpareRow);
            if (!pc::shows_nothing(img[at], img[at + 1])) return false;
        }
    return true;
}
static_assert(spare_row_shows_nothing());

}  // namespace
}  // namespace cfgscns

// constinit: built by the compiler, never by code at start-up.
constinit const std::array<std::uint8_t, cfgscns::kImages* pc::kDisplayBytes> SCNTBL =
    cfgscns::table();
