// Which options are in force after each answer, what leaving an option does
// to the template, where the cursor lands, and what each move redraws.
#include <cstring>

#include "cfgtova/navigate.h"
#include "cfgtova/optdraw.h"
#include "cfgtova/reset.h"
#include "form_fixture.h"

namespace {

// Keys from the start screen (option 0 current) to an option.
const std::vector<int> kTo1{ENTER};
const std::vector<int> kTo7 = kTo1 + repeat(DOWN, 5);  // 1, 3, 4, 5, 6, 7
const std::vector<int> kTo11{UP, UP};                  // 0, 13, 11
const std::vector<int> kTo13{UP};

struct Fields {
    const char* number;
    const char* userid;
    const char* password;
    const char* prefix;
    const char* init;
    int showlogon;
};

struct Case {
    const char* what;
    std::vector<int> keys;
    int lands_on;
    std::set<int> in_force;
    Fields fields;
};

const std::set<int> kResetForce{0, 1, 3, 4, 5, 6, 7, 11, 13};

const Case kCases[] = {
    {"start", {}, 0, kResetForce, {"?", "?", "?", "?", "ATZ", 1}},
    {"No on 1 empties the marker and brings 2 in instead of 3-6",
     kTo1 + typed("N"),
     2,
     {0, 1, 2, 7, 11, 13},
     {"", "?", "?", "?", "ATZ", 1}},
    {"Yes on 1 replaces a typed number",
     kTo1 + typed("N5551234") + std::vector<int>{UP} + typed("Y"),
     3,
     kResetForce,
     {"?", "?", "?", "?", "ATZ", 1}},
    {"No on 1 again keeps a typed number",
     kTo1 + typed("N555") + std::vector<int>{UP} + typed("n"),
     2,
     {0, 1, 2, 7, 11, 13},
     {"555", "?", "?", "?", "ATZ", 1}},
    {"Yes on 7 opens an account with the logon shown",
     kTo7 + typed("Y"),
     8,
     {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
     {"?", "", "", "?", "ATZ", 1}},
    {"Yes on 7 again keeps the typed account",
     kTo7 + typed("Ybob\rpw") + std::vector<int>{UP, UP, DOWN},
     8,
     {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
     {"?", "bob", "pw", "?", "ATZ", 1}},
    {"No on 7 replaces the typed account, logon left alone",
     kTo7 + typed("Ybob\rpw\rN") + std::vector<int>{UP, UP, UP, UP} + typed("N"),
     11,
     kResetForce,
     {"?", "?", "?", "?", "ATZ", 0}},
    {"a user-ID typed as ? takes 8-10 out when 8 is left",
     kTo7 + typed("Y?x\r"),
     11,
     kResetForce,
     {"?", "?x", "", "?", "ATZ", 1}},
    {"Space on 10 answers No and leaving it clears showlogon",
     kTo7 + typed("Y\r\r "),
     11,
     {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
     {"?", "", "", "?", "ATZ", 0}},
    {"No on 11 empties the marker and brings 12 in",
     kTo11 + typed("N"),
     12,
     {0, 1, 3, 4, 5, 6, 7, 11, 12, 13},
     {"?", "?", "?", "", "ATZ", 1}},
    {"Yes on 11 replaces a typed prefix",
     kTo11 + typed("N9") + std::vector<int>{UP} + typed("Y"),
     13,
     kResetForce,
     {"?", "?", "?", "?", "ATZ", 1}},
    {"No on 11 again keeps a typed prefix",
     kTo11 + typed("N9") + std::vector<int>{UP} + typed("N"),
     12,
     {0, 1, 3, 4, 5, 6, 7, 11, 12, 13},
     {"?", "?", "?", "9", "ATZ", 1}},
    {"No on 13 empties ATZ and brings 14 in",
     kTo13 + typed("N"),
     14,
     {0, 1, 3, 4, 5, 6, 7, 11, 13, 14},
     {"?", "?", "?", "?", "", 1}},
    {"a typed init string survives passing 13",
     kTo13 + typed("NAT&F") + std::vector<int>{UP, DOWN, UP, ENTER},
     14,
     {0, 1, 3, 4, 5, 6, 7, 11, 13, 14},
     {"?", "?", "?", "?", "AT&F", 1}},
    {"ATZ typed on 14 is emptied when 13 is left with No",
     kTo13 + typed("NATZ") + std::vector<int>{UP} + typed("N"),
     14,
     {0, 1, 3, 4, 5, 6, 7, 11, 13, 14},
     {"?", "?", "?", "?", "", 1}},
    {"Yes on 13 restores ATZ and Down then wraps to 0",
     kTo13 + typed("NAT&F") + std::vector<int>{UP} + typed("Y"),
     0,
     kResetForce,
     {"?", "?", "?", "?", "ATZ", 1}},
};

}  // namespace

using RulesTest = FormTest;

TEST_F(RulesTest, AnswersSwitchOptionsAndTheCursorLandsOnTheNextInForce) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SetUp();
        start();
        // Flags follow the answers after each move, not while typing.
        for (int k : c.keys) {
            const int before = CUROPT;
            dispatch_key(k);
            if (CUROPT != before) expect_consistent();
        }
        expect_consistent();
        EXPECT_EQ(CUROPT, c.lands_on);
        EXPECT_EQ(in_force(), c.in_force);
        EXPECT_STREQ(TEMPLATE.number, c.fields.number);
        EXPECT_STREQ(TEMPLATE.userid, c.fields.userid);
        EXPECT_STREQ(TEMPLATE.password, c.fields.password);
        EXPECT_STREQ(TEMPLATE.prefix, c.fields.prefix);
        EXPECT_STREQ(TEMPLATE.init, c.fields.init);
        EXPECT_EQ(TEMPLATE.showlogon, c.fields.showlogon);
        TearDown();
    }
}

// The in-force rule looks at the marker in the field for 2, 8-10 and 12,
// at the answers for 3-6 and 14, and at the user-ID (not the password) for
// 9 and 10; numbers it does not know are in force.
TEST_F(RulesTest, InForceFollowsMarkersAndAnswers) {
    TMPPTR = &TEMPLATE;  // as MAIN does first
    RSTTMP();
    std::strcpy(TEMPLATE.number, "?anything");
    std::strcpy(TEMPLATE.password, "pw");
    TMPQUES[1].yesno = 0;
    TMPQUES[13].yesno = 1;
    std::string got;
    for (int i = 0; i < kNumOptions; ++i) got += VALOPT(i) != 0 ? '1' : '0';
    EXPECT_EQ(got, "110000010001010");
    std::strcpy(TEMPLATE.number, "5");
    TEMPLATE.userid[0] = 0;
    std::strcpy(TEMPLATE.prefix, "9?");
    TMPQUES[1].yesno = 1;
    TMPQUES[13].yesno = 0;
    got.clear();
    for (int i = 0; i < kNumOptions; ++i) got += VALOPT(i) != 0 ? '1' : '0';
    EXPECT_EQ(got, "111111111111111");
    EXPECT_EQ(VALOPT(-1), 1);
    EXPECT_EQ(VALOPT(15), 1);
}

TEST_F(RulesTest, LeavingIsNeverRefusedAndRepeatingItChangesNothing) {
    TMPPTR = &TEMPLATE;  // as MAIN does first
    RSTTMP();
    TMPQUES[7].yesno = 1;
    for (int i = -1; i <= 16; ++i) {
        SCOPED_TRACE(i);
        OPTIDX = 0;
        if (i >= 0 && i < kNumOptions && TMPQUES[static_cast<std::size_t>(i)].type != 0)
            OPTIDX = static_cast<int>(std::strlen(TMPOPTS[static_cast<std::size_t>(i)].ansptr));
        EXPECT_EQ(THISOK(i), 1);
        const template_ once = TEMPLATE;
        const auto ques = TMPQUES;
        EXPECT_EQ(THISOK(i), 1);
        EXPECT_EQ(std::memcmp(&once, &TEMPLATE, sizeof once), 0);
        EXPECT_EQ(ques[10].yesno, TMPQUES[10].yesno);
    }
    // Above 14, and -1 while a name is typed: nothing at all.
    const template_ before = TEMPLATE;
    for (int i : {-1, 15, 1000}) THISOK(i);
    EXPECT_EQ(std::memcmp(&before, &TEMPLATE, sizeof before), 0);
}

// Both rules work on the answers they are given: the program's own are
// neither read nor changed, nor are the answers passed in.
TEST_F(RulesTest, TheRulesAreFunctionsOfTheAnswersGiven) {
    start();
    const template_ program = TEMPLATE;
    const auto ques = TMPQUES;

    cfgtova::Answers a{};  // every field empty, every answer No
    std::string got;
    for (int i = 0; i < kNumOptions; ++i) got += cfgtova::in_force(a.tmp, a.yesno, i) ? '1' : '0';
    EXPECT_EQ(got, "111000011111111");

    a.yesno[7] = 1;
    std::strcpy(a.tmp.userid, "?");
    std::strcpy(a.tmp.password, "?");
    a.tmp.showlogon = 0;
    std::strcpy(a.tmp.cityst, "Springfield");
    const cfgtova::Answers given = a;
    const cfgtova::Answers account = cfgtova::after_leaving(a, 7, 0);
    EXPECT_STREQ(account.tmp.userid, "");
    EXPECT_STREQ(account.tmp.password, "");
    EXPECT_EQ(account.tmp.showlogon, 1);
    EXPECT_EQ(account.yesno[10], 1);
    EXPECT_STREQ(cfgtova::after_leaving(a, 3, 6).tmp.cityst, "Spring");
    EXPECT_STREQ(cfgtova::answer_in(a.tmp, 3), "Springfield");
    EXPECT_STREQ(cfgtova::answer_in(a.tmp, 7), "") << "a yes/no answer is no field's";

    EXPECT_EQ(std::memcmp(&given, &a, sizeof a), 0);
    EXPECT_EQ(std::memcmp(&program, &TEMPLATE, sizeof program), 0);
    for (int i = 0; i < kNumOptions; ++i)
        EXPECT_EQ(TMPQUES[static_cast<std::size_t>(i)].yesno,
                  ques[static_cast<std::size_t>(i)].yesno);
}

// Leaving a text option ends its answer at OPTIDX, and only there.
TEST_F(RulesTest, LeavingATextOptionEndsTheAnswerAtTheIndex) {
    TMPPTR = &TEMPLATE;  // as MAIN does first
    RSTTMP();
    std::strcpy(TEMPLATE.bbsname, "Harbour Lights");
    OPTIDX = 7;
    THISOK(0);
    EXPECT_STREQ(TEMPLATE.bbsname, "Harbour");
    EXPECT_EQ(TEMPLATE.bbsname[8], 'L') << "bytes behind the end stay";
}

TEST_F(RulesTest, MovesWrapAndSkipOptionsOutOfForce) {
    struct Case {
        const char* what;
        std::vector<int> setup;
        int from;
        int key;
        int to;
    };
    const Case cases[] = {
        {"Up on 0 with 14 out", {}, 0, UP, 13},
        {"Up on 0 with 14 in", kTo13 + typed("N") + std::vector<int>{DOWN}, 0, UP, 14},
        {"Down on 14", kTo13 + typed("N"), 14, DOWN, 0},
        {"Enter on 14", kTo13 + typed("N"), 14, ENTER, 0},
        {"Down on 1 answered Yes", kTo1, 1, DOWN, 3},
        {"Up on 3 with 2 out", kTo1 + std::vector<int>{DOWN}, 3, UP, 1},
        {"Down on 7 answered No", kTo7, 7, DOWN, 11},
        {"Up on 11 with 8-10 out", kTo11, 11, UP, 7},
        {"Down on 13 answered Yes", kTo13, 13, DOWN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        start();
        press(c.setup);
        ASSERT_EQ(CUROPT, c.from);
        dispatch_key(c.key);
        EXPECT_EQ(CUROPT, c.to);
        expect_consistent();
        TearDown();
    }
}

// A move redraws the option left, the new one and those whose flag changed;
// nothing else. Each question's first cell is blotted out beforehand so that
// a redraw shows.
TEST_F(RulesTest, AMoveRedrawsOnlyWhatChanged) {
    struct Case {
        const char* what;
        std::vector<int> setup;
        int key;
        std::set<int> redrawn;
    };
    const Case cases[] = {
        {"Enter on 0", {}, ENTER, {0, 1}},           {"No on 1", kTo1, 'N', {1, 2, 3, 4, 5, 6}},
        {"Yes on 1 (no change)", kTo1, 'Y', {1, 3}}, {"Yes on 7", kTo7, 'Y', {7, 8, 9, 10}},
        {"No on 13", kTo13, 'N', {13, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        start();
        press(c.setup);
        for (const tmpopt& o : TMPOPTS)
            pc::display()[static_cast<std::size_t>((o.qy * 80 + o.qx) * 2)] = '#';
        dispatch_key(c.key);
        std::set<int> redrawn;
        for (int i = 0; i < kNumOptions; ++i) {
            const tmpopt& o = TMPOPTS[static_cast<std::size_t>(i)];
            if (ch(o.qx, o.qy) != '#') redrawn.insert(i);
        }
        EXPECT_EQ(redrawn, c.redrawn);
        TearDown();
    }
}

// After a move the left option has lost its highlight and the new one has
// it, with its help text shown and the cursor after its answer.
TEST_F(RulesTest, AfterAMoveOnlyTheNewOptionIsHighlighted) {
    start();
    press(typed("Night Owl") + std::vector<int>{ENTER, 'N'} + typed("555-0100") +
          std::vector<int>{UP, UP});
    ASSERT_EQ(CUROPT, 0);
    EXPECT_TRUE(attrs_are(1, 22, 49, 0x70));
    EXPECT_EQ(text(1, 22, 30), "Night Owl");
    EXPECT_TRUE(attrs_are(4, 29, 49, 0x1A)) << "option 2 is no longer current";
    EXPECT_EQ(text(4, 29, 36), "555-0100");
    EXPECT_EQ(text(3, 29, 31), "No ");
    EXPECT_TRUE(attrs_are(3, 29, 30, 0x1A));
    EXPECT_TRUE(attrs_are(3, 31, 50, 0x17));
    EXPECT_EQ(hw_cursor(), std::make_pair(22 + 9, 1));
    EXPECT_EQ(OPTIDX, 9);
    EXPECT_EQ(text(1, 56, 77), "Enter the name of your");
    EXPECT_EQ(pfwin::console().attr, 0x70);
    const auto& c = pfwin::console();
    EXPECT_EQ(std::make_tuple(c.winleft, c.wintop, c.winright, c.winbot, c.winscrl),
              std::make_tuple(0, 0, 79, 24, 1));
}

// switched_by names, for each option, the yes/no question whose answer (as
// leaving it carries it into the template) switches it, and no other
// question's answer does; the options it names none for are always in force.
TEST_F(RulesTest, EachOptionIsSwitchedByTheQuestionNamedForIt) {
    TMPPTR = &TEMPLATE;  // as MAIN does first
    RSTTMP();
    const cfgtova::Answers reset = cfgtova::current_answers();
    const auto answered = [](cfgtova::Answers a, int yn, int answer) {
        a.yesno[static_cast<std::size_t>(yn)] = answer;
        return cfgtova::after_leaving(a, yn, 0);
    };
    const auto forced = [](const cfgtova::Answers& a, int opt) {
        return cfgtova::in_force(a.tmp, a.yesno, opt);
    };
    const int yes_no[] = {1, 7, 10, 11, 13};
    for (int opt = 0; opt < kNumOptions; ++opt) {
        SCOPED_TRACE(opt);
        const int sw = cfgtova::switched_by(opt);
        if (sw < 0) {
            for (int yn : yes_no)
                for (int answer : {0, 1}) EXPECT_TRUE(forced(answered(reset, yn, answer), opt));
            continue;
        }
        EXPECT_LT(sw, opt) << "switched from above";
        EXPECT_EQ(kEditorOf[static_cast<std::size_t>(sw)], kYesNoAnswer);
        const cfgtova::Answers yes = answered(reset, sw, 1), no = answered(reset, sw, 0);
        EXPECT_NE(forced(yes, opt), forced(no, opt));
        // With it in force, no other question's answer takes it out.
        const cfgtova::Answers on = forced(yes, opt) ? yes : no;
        for (int yn : yes_no) {
            if (yn == sw || yn == opt) continue;
            for (int answer : {0, 1})
                EXPECT_TRUE(forced(answered(on, yn, answer), opt)) << "question " << yn;
        }
    }
}
