// Tab in the Load and Save name prompts: the name typed so far completed
// from the template files of the current directory, as shells complete
// file names.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dirlist.h"

class NameCompletion {
  public:
    // Offers the names of the files NAME + `extension` that `rule` takes.
    NameCompletion(std::string_view extension, dos::dirlist::NameRule rule)
        : extension_(extension), rule_(rule) {}

    // Tab goes to the next name that starts with what was typed before the
    // first Tab (letter case ignored) and wraps round; Shift+Tab goes back.
    // The name reached replaces the one echoed before the cursor, and
    // `name` (terminated) and `length` change as if it had been typed.
    // With nothing to offer the bell rings and nothing changes. `key` is
    // as GETCHC gives it; false for any other key, which ends the cycle.
    bool key(int key, std::span<char> name, int& length);

  private:
    std::string_view extension_;
    dos::dirlist::NameRule rule_;
    std::vector<std::string> offered_;  // read when a cycle starts
    int at_ = -1;                       // index into offered_; -1: no cycle
};
