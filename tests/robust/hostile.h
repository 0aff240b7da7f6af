// Template files as they come from other machines and from people who mean
// harm: escape sequences for a terminal, control bytes, a line of a
// megabyte, no line ends, NULs, all 0xFF, binary junk. Each has a DOS name
// the Load prompt takes.
#pragma once

#include <string>
#include <vector>

namespace robust {

enum class Field { bbsname, number, cityst, local, area, ld, userid, password, prefix, init };

struct HostileFile {
    std::string name;  // as typed at the prompt; the file is <name>.TPL
    std::string what;
    std::string bytes;
    // Random bytes: an escape sequence in them may match the program's own
    // output by chance.
    bool junk = false;
};

const std::vector<HostileFile>& hostile_files();

// The ESC sequences a file carries, each with the byte before and after it:
// if the terminal ever received a file's bytes, these would be among them.
std::vector<std::string> escape_sequences_in_context(const std::string& bytes);

// Field bytes in a template record and their sizes.
const char* field_name(Field f);

}  // namespace robust
