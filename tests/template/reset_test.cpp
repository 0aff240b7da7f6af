// RSTTMP: the template back to its defaults, answers in agreement.
#include "cfgtova/reset.h"

#include <cstring>

#include "fixture.h"

// Dirties the template, the answers and the cursor state, calls RSTTMP once, and checks both what
// it must set and what it must leave alone.
class Reset : public TemplateTest {};

TEST_F(Reset, LeavesExactlyTheDefaultsAndNothingOfEarlierValues) {
    std::memset(&TEMPLATE, 'x', sizeof TEMPLATE);  // long values everywhere
    for (int i = 0; i < kNumOptions; ++i) {
        TMPOPTS[i].on = i % 2;
        // 7 is neither yes nor no, so an answer RSTTMP leaves alone can be told from one it sets.
        TMPQUES[i].yesno = 7;
    }
    TMPQUES[7].yesno = 1;
    CUROPT = 9;
    OPTIDX = 4;
    std::strcpy(CURTMP, "LONGNAME.TPL");

    RSTTMP();

    EXPECT_TRUE(holds(TEMPLATE.bbsname, ""));
    EXPECT_TRUE(holds(TEMPLATE.number, "?"));
    EXPECT_TRUE(holds(TEMPLATE.cityst, ""));
    EXPECT_TRUE(holds(TEMPLATE.local, ""));
    EXPECT_TRUE(holds(TEMPLATE.area, ""));
    EXPECT_TRUE(holds(TEMPLATE.ld, ""));
    EXPECT_TRUE(holds(TEMPLATE.userid, "?"));
    EXPECT_TRUE(holds(TEMPLATE.password, "?"));
    EXPECT_EQ(TEMPLATE.showlogon, 1);
    EXPECT_TRUE(holds(TEMPLATE.prefix, "?"));
    EXPECT_TRUE(holds(TEMPLATE.init, "ATZ"));

    // The 7s are untouched answers. The others follow the defaults: number "?" gives option 1 a 1,
    // while userid "?" gives option 7 a 0.
    const int answers[kNumOptions] = {7, 1, 7, 7, 7, 7, 7, 0, 7, 7, 1, 1, 7, 1, 7};
    for (int i = 0; i < kNumOptions; ++i) {
        EXPECT_EQ(TMPQUES[i].yesno, answers[i]) << "option " << i;
        EXPECT_EQ(TMPOPTS[i].on, i % 2) << "option " << i << ": the redraw derives it";
    }
    EXPECT_EQ(CUROPT, 0);
    EXPECT_EQ(OPTIDX, 0);
    EXPECT_STREQ(CURTMP, "(unnamed)");
}
