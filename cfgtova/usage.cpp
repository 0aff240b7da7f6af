#include "cfgtova/usage.h"

// CFGTOVA_VERSION is the CMake project version, passed by the build.
namespace cfgtova {

std::string_view usage_text() {
    return "Usage: cfgtova [--help | --version]\n"
           "\n"
           "A full-screen configuration utility for bulletin board operators. Answer the\n"
           "questions of the form (the template), save it as a named template, load one\n"
           "back, or make a ready-to-use floppy for one of the board's users: the\n"
           "dialer TOVA.EXE and its configuration file TOVA.CFG, copied to drive A: or B:.\n"
           "The utility itself reads no command line.\n"
           "\n"
           "Keys:\n"
           "  Enter, Down  next field\n"
           "  Up           previous field\n"
           "  F1           Make a Disk\n"
           "  F5           Load a Template\n"
           "  F6           Save this Template\n"
           "  F10          exit\n"
           "\n"
           "Files: the utility works in the current directory. TOVA.EXE is taken from\n"
           "there; TOVA.CFG and the templates <NAME>.TPL are written there.\n"
           "\n"
           "Drives: the environment variables TOVA_DRIVE_A and TOVA_DRIVE_B name the\n"
           "targets of drives A: and B:, each a directory, a FAT floppy image or a block\n"
           "device (defaults /media/floppy0 and /media/floppy1).\n"
           "\n"
           "Terminals that keep F1 or F10 for themselves (GNOME Terminal keeps F10 for\n"
           "its menu) must be told to pass them on to the program.\n";
}

std::string_view version_text() {
    return "cfgtova " CFGTOVA_VERSION "\n";
}

}  // namespace cfgtova
