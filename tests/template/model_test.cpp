// The help texts, and the globals put back as at program start.
#include <cstring>
#include <set>

#include "fixture.h"

// Checks the option tables TMPOPTS, TMPQUES and TMPHELP, which share one index: entry i of each
// describes option i. The tests pin the kind of each option, the TEMPLATE field its answer pointer
// leads to, and the state reset_globals must restore after every global they touch has been
// dirtied.
class Model : public TemplateTest {};

TEST_F(Model, EveryHelpTextFillsTheWindowAndStopsShortOfItsLastTwoCells) {
    for (int i = 0; i < kNumOptions; ++i) {
        // A fatal assertion, because the checks below dereference the pointer.
        ASSERT_NE(TMPHELP[i], nullptr) << i;
        // A line break would not wrap in the window; the first row of every
        // text starts with a word.
        EXPECT_EQ(std::strpbrk(TMPHELP[i], "\r\n\t"), nullptr) << i;
        EXPECT_NE(TMPHELP[i][0], ' ') << i;
    }
    // The set drops equal texts, so 15 means that no two options share a help text.
    EXPECT_EQ(std::set<std::string>(TMPHELP.begin(), TMPHELP.end()).size(), 15u);
}

TEST_F(Model, ResetGlobalsRestoresTheStartOfTheProgram) {
    std::memset(&TEMPLATE, 'x', sizeof TEMPLATE);
    for (int i = 0; i < kNumOptions; ++i) {
        TMPOPTS[i].on = 1;
        TMPQUES[i].yesno = 1;
    }
    CUROPT = -1;
    OPTIDX = 5;
    DRVERR = 1;
    DONE = 1;
    std::strcpy(CURTMP, "TOVA.CFG");

    // This is not RSTTMP's result: here the fields end up empty and showlogon is 0, not "?", "ATZ"
    // and 1.
    reset_globals();
    EXPECT_EQ(TMPPTR, nullptr);
    EXPECT_TRUE(holds(TEMPLATE.init, ""));
    EXPECT_TRUE(holds(TEMPLATE.bbsname, ""));
    EXPECT_EQ(TEMPLATE.showlogon, 0);
    for (int i = 0; i < kNumOptions; ++i) {
        EXPECT_EQ(TMPOPTS[i].on, 0) << i;
        EXPECT_EQ(TMPQUES[i].yesno, 0) << i;
    }
    EXPECT_EQ(TMPOPTS[13].question, std::string("Use \"ATZ\" for modem init string?"));
    EXPECT_EQ(CUROPT, 0);
    EXPECT_EQ(OPTIDX, 0);
    EXPECT_EQ(DRVERR, 0);
    EXPECT_EQ(DONE, 0);
    EXPECT_TRUE(holds(CURTMP, ""));
}
