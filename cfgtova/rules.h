// Which options are in force, and what leaving an option does.
#pragma once

#include <array>

#include "cfgtova/model.h"

namespace cfgtova {

// Each option's yes/no answer, as TMPQUES[i].yesno holds it.
using YesNo = std::array<int, kNumOptions>;

// The answers the two rules read and write, as values.
struct Answers {
    template_ tmp;
    YesNo yesno;
};

// The in-force rule: whether option `opt` is in force with these answers. A
// number that is no option's is in force.
bool in_force(const template_& tmp, const YesNo& yesno, int opt);

// The yes/no option that switches option `opt` on and off by the in-force
// rule, the one above it on the form, whose answer the leave rule carries
// into what that rule reads; -1 for the options always in force.
int switched_by(int opt);

// The leave rule: the answers once option `opt` is left with the insertion
// index `optidx` in its answer. A number that is no option's changes nothing.
Answers after_leaving(const Answers& answers, int opt, int optidx);

// The answer of text or number option `opt` in `tmp`, the field TMPOPTS's
// answer pointer names in TEMPLATE; empty for any other option.
const char* answer_in(const template_& tmp, int opt);
// The same field, to write; nullptr for any other option.
char* answer_field(template_& tmp, int opt);

// The program's answers now: TMPQUES's yes/no answers, and *TMPPTR.
YesNo yes_no_answers();
Answers current_answers();

}  // namespace cfgtova

// The two rules on the program's own answers.
int VALOPT(int opt);
int THISOK(int opt);
