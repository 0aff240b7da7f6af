// Buffered formatting and the numbered error pop-up.
#include "cfgtova/popups.h"

#include <cstring>

#include "form_fixture.h"

using PopupsTest = FormTest;

TEST_F(PopupsTest, SprRotatesFourBuffersFromTheSecond) {
    const char* r[5];
    // The results are kept as pointers, not copies: the fifth call writes "4" over the "0" that
    // r[0] pointed to, which is why the text checks start at r[1].
    for (int i = 0; i < 5; ++i) r[i] = SPR("%d", i);
    EXPECT_STREQ(r[1], "1");
    EXPECT_STREQ(r[2], "2");
    EXPECT_STREQ(r[3], "3");
    EXPECT_STREQ(r[4], "4");
    EXPECT_EQ(r[4], r[0]) << "the fifth call reuses the first buffer";
    // The set compares addresses, not text, so a size of 4 means the first four calls each got a
    // buffer of their own.
    EXPECT_EQ(std::set<const char*>(r, r + 4).size(), 4u);
    EXPECT_STREQ(SPR("%c:tova.exe", 'B'), "B:tova.exe");
}

TEST_F(PopupsTest, SprPadsAndCutsToTheWidth) {
    // Each "*" takes an int, first the width and then the precision. With both at 21, the 8
    // characters of "555-1234" are followed by 13 blanks; with both at 3, "12345" loses its last
    // two.
    EXPECT_STREQ(SPR("%-*.*s", 21, 21, "555-1234"), "555-1234             ");
    EXPECT_STREQ(SPR("%-*.*s", 21, 21, ""), std::string(21, ' ').c_str());
    EXPECT_STREQ(SPR("%-*.*s", 3, 3, "12345"), "123");
    // A result longer than its 39 characters is cut inside its buffer.
    const std::string long_arg(100, 'x');
    // Taken just before the long result and read after it, so a spill into this neighbouring
    // buffer would show.
    const char* a = SPR("%s", "keep");
    const char* b = SPR("%s", long_arg.c_str());
    EXPECT_EQ(std::strlen(b), 39u);
    EXPECT_STREQ(a, "keep");
}

TEST_F(PopupsTest, CopyErrorOnDriveBShowsTheBoxAndMessage) {
    start();
    const pc::DisplayBuffer form = screen();
    DRVERR = 1;
    // The key must be queued before the call, because POPERR waits for one. By the time it returns
    // the box is gone, so the picture is compared with the screen the host kept at that wait.
    host.feed(pc::keys::ascii('x'));
    POPERR(1);
    const std::string diff = compare_picture(
        host.screens.back(), read_picture(std::string(FORM_TEST_DATA) + "/error_box.txt"));
    EXPECT_TRUE(diff.empty()) << diff;
    // Row 25 is one below the last of the rows 0 to 24. CursorPos is row first, while hw_cursor()
    // below gives the column first.
    EXPECT_EQ(host.cursors.back(), (pc::CursorPos{25, 0})) << "no cursor while the box is shown";
    EXPECT_EQ(screen(), form);
    EXPECT_EQ(hw_cursor(), std::make_pair(0, 24));
    // The screen comes back, but the console's attribute stays as the box left it.
    EXPECT_EQ(pfwin::console().attr, 0x4F);
}

TEST_F(PopupsTest, EachNumberHasItsLinesAndOthersAnEmptyBox) {
    struct Case {
        // The trailing underscore keeps the name clear of the errno macro.
        int errno_;
        int drive;
        std::vector<std::string> rows;  // rows 7-10, columns 26-60
    };
    const Case cases[] = {
        {0, 0, {"I tried to write \"TOVA.CFG\"", "to disk, but I couldn't.", "", ""}},
        {1,
         0,
         {"I tried to copy \"TOVA.EXE\"", "from the current directory", "of your hard drive to A:,",
          "but I couldn't."}},
        {2,
         1,
         {"I tried to copy \"TOVA.CFG\"", "from the current directory", "of your hard drive to B:,",
          "but I couldn't."}},
        {3, 0, {"", "", "", ""}},
        {-1, 0, {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("error " + std::to_string(c.errno_));
        DRVERR = c.drive;
        host.feed(pc::keys::ascii(' '));
        POPERR(c.errno_);
        for (int i = 0; i < 4; ++i) {
            std::string want = c.rows[static_cast<std::size_t>(i)];
            // Columns 26 to 60 are 35 cells, so an empty line demands 35 blanks and leftover text
            // fails.
            want.resize(35, ' ');
            EXPECT_EQ(hosts::row_text(host.screens.back(), 7 + i, 26, 60), want);
            EXPECT_EQ(hosts::row_text(host.screens.back(), 7 + i, 20, 25), std::string(6, ' '));
        }
    }
}

TEST_F(PopupsTest, AnyKeyDismissesTheBoxAndIsNotSeenAgain) {
    const pc::BiosKey keys[] = {
        pc::keys::fkey(1),     pc::keys::fkey(10),    pc::keys::extended(pc::keys::kUp),
        pc::keys::ascii(0x1B), pc::keys::ascii('\r'), pc::keys::alt('x')};
    for (pc::BiosKey k : keys) {
        SCOPED_TRACE(pc::keys::key_name(k));
        host.feed(k);
        host.feed(pc::keys::ascii('z'));
        POPERR(0);
        EXPECT_EQ(pc::queued_keys(), 0);
        EXPECT_EQ(host.script_left(), 1u);
        // Reading the 'z' also empties the script for the next key's round.
        EXPECT_EQ(getch::GETCHC(), 'z');
    }
}

// The error box over the Make a Disk box: dismissing it gives back the
// caller's box, and the caller's own restore the form.
TEST_F(PopupsTest, BoxOverABoxUnwindsToEach) {
    start();
    const pc::DisplayBuffer form = screen();
    // With 1 the call saves the screen and returns a handle; passing that handle with 0 puts the
    // screen back.
    SavedScreen* held = SAVSCN(nullptr, 1);
    PUTSCN(1, pfwin::FRZSEG(), 16, 3, 59, 18);
    const pc::DisplayBuffer box = screen();
    host.feed(pc::keys::ascii('k'));
    POPERR(2);
    EXPECT_EQ(screen(), box);
    SAVSCN(held, 0);
    EXPECT_EQ(screen(), form);
}
