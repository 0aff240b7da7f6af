/*
 * Completes a typed file name by gathering the matches on the first Tab and then stepping through
 * that list by index. The prefix therefore stays in force although each step overwrites the typed
 * name.
 */
#include "cfgtova/namecomplete.h"

#include <algorithm>
#include <cstring>

#include "getch/getch.h"
#include "pfwin/pfwin.h"

bool NameCompletion::key(int key, std::span<char> name, int& length) {
    if (key != getch::kKeyTab && key != getch::kKeyShiftTab) {
        at_ = -1;
        return false;
    }
    const int step = key == getch::kKeyShiftTab ? -1 : 1;
    if (at_ < 0) {
        // The names are upper case, as the prompt keeps what is typed.
        const std::string_view typed(name.data(), static_cast<std::size_t>(length));
        offered_ = dos::dirlist::names(extension_, rule_);
        std::erase_if(offered_, [&](const std::string& n) { return !n.starts_with(typed); });
        if (offered_.empty()) {
            pfwin::PRINTF("\a");
            return true;
        }
        at_ = step > 0 ? 0 : static_cast<int>(offered_.size()) - 1;
    } else {
        const int n = static_cast<int>(offered_.size());
        // Adding n keeps a backward step from going negative: with 3 names, (0 - 1 + 3) % 3 goes
        // from 0 to 2.
        at_ = (at_ + step + n) % n;
    }

    const std::string& next = offered_[static_cast<std::size_t>(at_)];
    for (; length > 0; --length) pfwin::PRINTF("\b \b");
    pfwin::PRINTF("%s", next.c_str());
    // Zeroing first terminates the copied name, so `name` must be longer than any name offered.
    std::memset(name.data(), 0, name.size());
    std::copy(next.begin(), next.end(), name.begin());
    length = static_cast<int>(next.size());
    return true;
}
