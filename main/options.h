// The command line: a small table of options, their values and NAME.
#pragma once

#include <optional>
#include <string>

#include "cfgtova/script.h"

namespace cfgtova {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool password_stdin = false;
    // Everything else a scripted run needs but the password and the charset.
    script::Request request;
};

// The options may stand before or after NAME; "--" ends them. nullopt, and
// the reason in one line, for a command line that is not one.
std::optional<CommandLine> parse_command_line(int argc, const char* const* argv,
                                              std::string& error);

// Whether it asks for a command run from a script rather than the form.
bool scripted(const CommandLine& line);

}  // namespace cfgtova
