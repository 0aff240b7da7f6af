// How one option is drawn: question colour by force, a fixed-width answer
// bar by current or not, nothing of an answer out of force, and answers
// shown byte for byte.
#include "cfgtova/optdraw.h"

#include <cstring>

#include "cfgtova/navigate.h"
#include "form_fixture.h"

using OptDrawTest = FormTest;

TEST_F(OptDrawTest, TheAnswerBarHasItsWidthCurrentOrNot) {
    start();
    std::strcpy(TEMPLATE.bbsname, "Nightowl");
    PRTOPT(0);
    EXPECT_EQ(text(1, 22, 50), "Nightowl" + std::string(21, ' '));
    EXPECT_TRUE(attrs_are(1, 22, 49, 0x70));
    EXPECT_EQ(at(50, 1), 0x17);
    CUROPT = 1;
    PRTOPT(0);
    EXPECT_TRUE(attrs_are(1, 22, 49, 0x1A));
    EXPECT_TRUE(attrs_are(1, 2, 20, 0x1B));
    // While a name is typed no option is current, so none is highlighted.
    CUROPT = kNoOption;
    for (int i = 0; i < kNumOptions; ++i) PRTOPT(i);
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col <= 52; ++col) ASSERT_NE(at(col, row), 0x70) << col << "," << row;
}

// Out of force: the question dims and the area up to column 50 is blank,
// whatever the field holds.
TEST_F(OptDrawTest, AnOptionOutOfForceShowsNoAnswer) {
    start();
    std::strcpy(TEMPLATE.number, "?5551234");
    std::strcpy(TEMPLATE.init, "AT&F1");
    PRTALL();
    for (int opt : {2, 14}) {
        const tmpopt& o = TMPOPTS[static_cast<std::size_t>(opt)];
        SCOPED_TRACE(opt);
        EXPECT_EQ(o.on, 0);
        EXPECT_TRUE(attrs_are(o.qy, o.qx, o.ax - 2, 0x17));
        EXPECT_EQ(text(o.ay, o.ax, 50), std::string(static_cast<std::size_t>(51 - o.ax), ' '));
        EXPECT_TRUE(attrs_are(o.ay, o.ax, 50, 0x17));
    }
}

TEST_F(OptDrawTest, PrintAllRedrawsEveryOptionEvenWithNoFlagChanged) {
    start();
    const pc::DisplayBuffer form = screen();
    for (int row = 1; row <= 19; ++row)
        for (int col = 1; col <= 50; ++col)
            pc::display()[static_cast<std::size_t>((row * 80 + col) * 2)] = '#';
    PRTALL();
    for (const tmpopt& o : TMPOPTS) {
        // Question and answer area; the cell between them is the image's.
        EXPECT_EQ(text(o.qy, o.qx, o.ax - 2), hosts::row_text(form, o.qy, o.qx, o.ax - 2));
        EXPECT_EQ(text(o.ay, o.ax, 50), hosts::row_text(form, o.ay, o.ax, 50)) << o.question;
    }
}

// A loaded answer holding an ESC sequence, a form feed or a '%' is drawn as
// the glyphs of its bytes: it neither clears the form nor is taken as a
// format.
TEST_F(OptDrawTest, AnswersAreDrawnAsTheirBytes) {
    start();
    const pc::DisplayBuffer form = screen();
    std::strcpy(TEMPLATE.bbsname, "\x1b[2J\x0c%s%d\x1b[5;1H");
    CUROPT = 3;  // drawn as not current
    PRTOPT(0);
    EXPECT_EQ(text(1, 22, 36), "←[2J♀%s%d←[5;1H");
    EXPECT_TRUE(attrs_are(1, 22, 49, 0x1A));
    for (int row = 0; row < 25; ++row)
        if (row != 1) {
            EXPECT_EQ(hosts::row_text(form, row), text(row)) << row;
        }
}
