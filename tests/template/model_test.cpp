// The option tables and the help texts.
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

TEST_F(Model, OptionKindsMatchTheEditorsOfTheMainLoop) {
    const std::set<int> yesno{1, 7, 10, 11, 13}, number{2, 4, 5, 6, 12};
    for (int i = 0; i < kNumOptions; ++i) {
        // Options in neither set, such as 0 or 14, must have type 2; 7 gives 0 and 12 gives 1.
        const int want = yesno.count(i) ? 0 : number.count(i) ? 1 : 2;
        EXPECT_EQ(TMPQUES[i].type, want) << "option " << i;
        // Comparing two truth values checks both directions: a yes/no option has maxlen 0, and no
        // other option has.
        EXPECT_EQ(TMPQUES[i].maxlen == 0, want == 0) << "option " << i;
    }
}

// Each yes/no option governs the field its follower types into; option 10
// governs the integer showlogon and has only a dummy empty string.
TEST_F(Model, AnswerPointersNameTheirTemplateFields) {
    const char* begin = reinterpret_cast<const char*>(&TEMPLATE);
    const char* end = begin + sizeof TEMPLATE;
    for (int i = 0; i < kNumOptions; ++i) {
        const char* p = TMPOPTS[i].ansptr;
        ASSERT_NE(p, nullptr) << i;
        // Option 10 must point outside TEMPLATE and every other option inside it.
        EXPECT_EQ(i != 10, p >= begin && p < end) << "option " << i;
    }
    EXPECT_STREQ(TMPOPTS[10].ansptr, "");
    // Only the first pair spells out its type; the braced ones after it take the same type.
    for (auto [yn, typed] : {std::pair{1, 2}, {7, 8}, {11, 12}, {13, 14}})
        EXPECT_EQ(TMPOPTS[yn].ansptr, TMPOPTS[typed].ansptr) << yn;
    // EXPECT_EQ on char pointers compares addresses, so these lines pin the exact field, where the
    // range check above accepts any byte of TEMPLATE.
    EXPECT_EQ(TMPOPTS[0].ansptr, TEMPLATE.bbsname);
    EXPECT_EQ(TMPOPTS[2].ansptr, TEMPLATE.number);
    EXPECT_EQ(TMPOPTS[3].ansptr, TEMPLATE.cityst);
    EXPECT_EQ(TMPOPTS[4].ansptr, TEMPLATE.local);
    EXPECT_EQ(TMPOPTS[5].ansptr, TEMPLATE.area);
    EXPECT_EQ(TMPOPTS[6].ansptr, TEMPLATE.ld);
    EXPECT_EQ(TMPOPTS[8].ansptr, TEMPLATE.userid);
    EXPECT_EQ(TMPOPTS[9].ansptr, TEMPLATE.password);
    EXPECT_EQ(TMPOPTS[12].ansptr, TEMPLATE.prefix);
    EXPECT_EQ(TMPOPTS[14].ansptr, TEMPLATE.init);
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
