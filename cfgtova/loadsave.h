// The title line and the Load and Save commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

void PRTTMP();
void LOAD();
void SAVE();

namespace cfgtova {

// Whether the name prompt takes character `c`, upper case, as character
// `pos` of a name: a letter or a digit, and after the first also _ & $.
bool name_takes(int c, int pos);

// `typed` as the name prompt holds it once every character of it is typed:
// letters upper case. nullopt when it is empty or longer than a name, or
// the prompt would drop one of its characters.
std::optional<std::string> prompt_name(std::string_view typed);

}  // namespace cfgtova
