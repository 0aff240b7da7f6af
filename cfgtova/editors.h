// The editors of yes/no, number and text answers: one key per call.
#pragma once

#include <string_view>

#include "cfgtova/model.h"

int GETYON(int c);
void GETNUM(int c);
void GETTXT(int c);

namespace cfgtova {

// What the number editor takes besides the digits.
inline constexpr std::string_view kNumberPunctuation = " #()*-/";

// Whether the editor of an answer of `type` (kNumberAnswer, or kTextAnswer
// with the option's `spaces`) stores key code `c` in it. No editor stores
// a key without a character, Backspace, or Ctrl-Z, where the template file
// and the dialer would stop reading.
bool editor_takes(int type, int spaces, int c);

// The most characters an editor lets an answer of the rule `q` hold, so
// that it fits its field and its bar.
constexpr int answer_room(const tmpque& q) {
    return q.maxlen - 1;
}

}  // namespace cfgtova
