// A value from outside (an environment variable, an argument) as a message
// may show it: no byte of it can act on the terminal the message goes to,
// and a long one is cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

inline constexpr std::size_t kPrintableMax = 64;

// Printable ASCII as it is; \e, \a, \b, \t, \n, \r and \\ for those bytes,
// \xNN for every other byte below 0x20 or from 0x7F up (which a terminal in
// a UTF-8 or an 8-bit locale might take for a control). Cut with "..." once
// it would be longer than `max` characters.
std::string printable(std::string_view value, std::size_t max = kPrintableMax);

}  // namespace base
