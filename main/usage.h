// The texts of `cfgtova --help` and `cfgtova --version`.
#pragma once

#include <string>
#include <string_view>

namespace cfgtova {

std::string_view usage_text();
std::string_view version_text();

}  // namespace cfgtova
