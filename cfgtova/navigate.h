// Moving between the options in force and placing the cursor.
#pragma once

#include "cfgtova/rules.h"

namespace cfgtova {

// The option in force after `from` (step 1) or before it (step -1), round
// the ends of the form, by the in-force rule on these answers.
int option_after(const template_& tmp, const YesNo& yesno, int from, int step);

// The insertion index that placing the cursor on option `opt` sets: the
// length of its answer, 0 on a yes/no option.
int placed_index(const template_& tmp, int opt);

}  // namespace cfgtova

void GO2NXT(int nxtprv);
void NXTOPT();
void PRVOPT();
void CRSPOS();
