// The stored screen images, drawing them whole or by rectangle with a
// shadow, and saved copies of the display.
#include <cstring>

#include "cfgscns/cfgscns.h"
#include "form_fixture.h"

namespace {

std::string picture_path(const char* name) {
    return std::string(FORM_TEST_DATA) + "/" + name;
}

// A display where every cell is distinct, so a misplaced copy shows.
void fill_pattern(std::uint8_t* buf) {
    for (int i = 0; i < pc::kDisplayBytes; i += 2) {
        buf[i] = static_cast<std::uint8_t>('!' + (i / 2) % 90);
        buf[i + 1] = static_cast<std::uint8_t>(0x80 | ((i / 2) % 100));
    }
}

}  // namespace

using ScreensTest = FormTest;

TEST_F(ScreensTest, EachImageIsStoredAsMapped) {
    for (int n : {0, 1, 2}) {
        SCOPED_TRACE("image " + std::to_string(n));
        INISCN(n, pfwin::FRZSEG());
        const std::string diff = compare_picture(
            screen(), read_picture(picture_path(("image" + std::to_string(n) + ".txt").c_str())));
        EXPECT_TRUE(diff.empty()) << diff;
        EXPECT_EQ(
            std::memcmp(screen().data(), SCNTBL.data() + n * pc::kDisplayBytes, pc::kDisplayBytes),
            0);
    }
    // Bit 7 (blink) is clear in every cell of every image.
    for (std::size_t i = 1; i < SCNTBL.size(); i += 2) ASSERT_EQ(SCNTBL[i] & 0x80, 0) << i;
}

// The rectangle comes from the image; the drop shadow greys the attribute
// of the row below and the column to the right, each shifted one cell, and
// only while it would stay left of column 79 and above row 25.
TEST_F(ScreensTest, PutscnCopiesTheRectangleAndGreysItsShadow) {
    struct Case {
        int scn, ulx, uly, lrx, lry;
        bool shadow;
    };
    const Case cases[] = {
        {1, 16, 3, 59, 18, true},   // the Make a Disk box
        {2, 19, 5, 61, 13, true},   // the error box
        {0, 10, 10, 10, 10, true},  // one cell: only its diagonal neighbour greys
        {0, 0, 0, 77, 23, true},    // the shadow's last column is 78
        {2, 40, 6, 78, 13, false},  // the shadow would reach column 79
        {2, 40, 6, 79, 13, false},
        {0, 5, 20, 30, 24, false},  // the bottom row leaves no room below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "image " << c.scn << " (" << c.ulx << "," << c.uly
                                          << ")-(" << c.lrx << "," << c.lry << ")");
        pc::DisplayBuffer before;
        fill_pattern(before.data());
        pc::display() = before;
        PUTSCN(c.scn, pfwin::FRZSEG(), c.ulx, c.uly, c.lrx, c.lry);
        const std::uint8_t* img = SCNTBL.data() + c.scn * pc::kDisplayBytes;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 80; ++x) {
                const std::size_t off = static_cast<std::size_t>((y * 80 + x) * 2);
                const bool inside = x >= c.ulx && x <= c.lrx && y >= c.uly && y <= c.lry;
                const bool bottom = y == c.lry + 1 && x >= c.ulx + 1 && x <= c.lrx + 1;
                const bool right = x == c.lrx + 1 && y >= c.uly + 1 && y <= c.lry + 1;
                if (inside) {
                    ASSERT_EQ(screen()[off], img[off]) << x << "," << y;
                    ASSERT_EQ(screen()[off + 1], img[off + 1]) << x << "," << y;
                } else if (c.shadow && (bottom || right)) {
                    ASSERT_EQ(screen()[off], before[off])
                        << "shadow keeps the character " << x << "," << y;
                    ASSERT_EQ(screen()[off + 1], 0x07) << "shadow " << x << "," << y;
                } else {
                    ASSERT_EQ(screen()[off], before[off]) << x << "," << y;
                    ASSERT_EQ(screen()[off + 1], before[off + 1]) << x << "," << y;
                }
            }
    }
}

TEST_F(ScreensTest, PutscnDrawsNothingCursorOrConsoleWise) {
    pfwin::LOCATE(33, 7);
    pfwin::SETATR(0x5A);
    PUTSCN(2, pfwin::FRZSEG(), 19, 5, 61, 13);
    EXPECT_EQ(hw_cursor(), std::make_pair(33, 7));
    EXPECT_EQ(pfwin::console().attr, 0x5A);
}

TEST_F(ScreensTest, SaveAndRestoreGiveTheDisplayBackAndPutTheCursorOnRow24) {
    fill_pattern(pc::display().data());
    const pc::DisplayBuffer dos = screen();
    SavedScreen* held = SAVSCN(nullptr, 1);
    ASSERT_NE(held, nullptr);
    INISCN(0, pfwin::FRZSEG());
    pfwin::LOCATE(40, 12);
    SAVSCN(held, 0);
    EXPECT_EQ(screen(), dos);
    EXPECT_EQ(hw_cursor(), std::make_pair(0, 24));
}

// Error box over the Make a Disk box over the form, unwound in turn.
TEST_F(ScreensTest, NestedSavesUnwindToEachScreenInTurn) {
    fill_pattern(pc::display().data());
    const pc::DisplayBuffer dos = screen();
    SavedScreen* s0 = SAVSCN(nullptr, 1);
    INISCN(0, pfwin::FRZSEG());
    const pc::DisplayBuffer form = screen();
    SavedScreen* s1 = SAVSCN(nullptr, 1);
    PUTSCN(1, pfwin::FRZSEG(), 16, 3, 59, 18);
    const pc::DisplayBuffer box = screen();
    SavedScreen* s2 = SAVSCN(nullptr, 1);
    PUTSCN(2, pfwin::FRZSEG(), 19, 5, 61, 13);
    ASSERT_TRUE(s0 && s1 && s2);
    EXPECT_NE(s0, s1);
    EXPECT_NE(s1, s2);
    SAVSCN(s2, 0);
    EXPECT_EQ(screen(), box);
    SAVSCN(s1, 0);
    EXPECT_EQ(screen(), form);
    SAVSCN(s0, 0);
    EXPECT_EQ(screen(), dos);
}

// Storage is fixed: a restore hands its copy back, so any number of pairs
// works, and a save deeper than the storage gives nothing rather than
// corrupting a copy held by another.
TEST_F(ScreensTest, SavedCopiesAreHandedBackAndNeverShared) {
    for (int i = 0; i < 1000; ++i) SAVSCN(SAVSCN(nullptr, 1), 0);
    std::vector<SavedScreen*> held;
    for (SavedScreen* s = SAVSCN(nullptr, 1); s != nullptr; s = SAVSCN(nullptr, 1)) {
        ASSERT_LT(held.size(), 100u) << "saves never run out";
        held.push_back(s);
    }
    EXPECT_GE(held.size(), 3u) << "the program nests three saves";
    fill_pattern(pc::display().data());
    const pc::DisplayBuffer now = screen();
    SAVSCN(nullptr, 0);  // the restore of a save that gave nothing
    EXPECT_EQ(screen(), now);
    EXPECT_EQ(hw_cursor(), std::make_pair(0, 24));
    for (SavedScreen* s : held) SAVSCN(s, 0);
    SavedScreen* again = SAVSCN(nullptr, 1);
    EXPECT_NE(again, nullptr);
    SAVSCN(again, 0);
}
