// The files of a directory as a DOS directory search shows them: the names
// of one extension, in upper case, each name once however many spellings
// of it the directory holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos::dirlist {

// Whether a name may hold character c (upper case, a byte 0-255) at
// position pos.
using NameRule = bool (*)(int c, int pos);

// The NAMEs of the files NAME + `extension` (".TPL") in `dir`, letter case
// ignored, that are 1 to 8 characters long and that `rule` takes character
// by character: upper-cased, sorted, no two alike. Only regular files and
// links to regular files count. Empty when the directory cannot be read.
std::vector<std::string> names(std::string_view extension, NameRule rule,
                               const std::string& dir = ".");

}  // namespace dos::dirlist
