/*
 * Supplies the program's help text and version line as string literals joined at compile time.
 * Both functions return views of static storage, so a caller can keep the result for the whole run
 * and has nothing to free. Each text already ends in a newline.
 */
#include "cfgtova/usage.h"

// CFGTOVA_VERSION is the CMake project version, passed by the build.
namespace cfgtova {

// The question count, the keys and the default drive folders are typed out here rather than taken
// from the code that defines them, so a change to any of them must be repeated by hand.
std::string_view usage_text() {
    // Worded as the usage block of the manual page (doc/cfgtova.1).
    return "Usage: cfgtova\n"
           "       cfgtova --help | --version\n"
           "\n"
           "cfgtova is a full-screen configuration utility for bulletin board operators.\n"
           "The operator answers the 15 questions of one form (the template), saves it\n"
           "as a template file, loads one back, or makes a ready-to-use floppy for one\n"
           "of the board's users: the dialer's configuration file TOVA.CFG written\n"
           "beside the dialer TOVA.EXE, and both copied to drive A: or B:.\n"
           "The program takes no other arguments.\n"
           "\n"
           "Keys:\n"
           "  Enter, Down  move to the next field\n"
           "  Up           move to the previous field\n"
           "  F1           Make a Disk\n"
           "  F5           Load a Template\n"
           "  F6           Save this Template\n"
           "  F10          exit\n"
           "\n"
           "Yes/no questions take Y, N, Space, Left and Right. Terminals that keep\n"
           "F1 or F10 for themselves (GNOME Terminal keeps F10 for its menu bar) must\n"
           "be told to pass them on.\n"
           "\n"
           "Files:\n"
           "cfgtova works in the current directory: TOVA.EXE is taken from there, and\n"
           "TOVA.CFG and the template files NAME.TPL are written there. Letter case in\n"
           "file names is ignored.\n"
           "\n"
           "Drives:\n"
           "TOVA_DRIVE_A and TOVA_DRIVE_B name the targets of drives A: and B:\n"
           "(defaults /media/floppy0 and /media/floppy1): a directory such as a\n"
           "mounted floppy, a FAT floppy image (written with mtools), or a floppy\n"
           "block device.\n";
}

std::string_view version_text() {
    // The macro must expand to a quoted literal, since only adjacent literals are joined: "1.2"
    // gives "cfgtova 1.2" and a newline, while a bare 1.2 would not compile.
    return "cfgtova " CFGTOVA_VERSION "\n";
}

}  // namespace cfgtova
