// The real program in a real terminal: cfgtova in an 80 x 25 tmux pane,
// with drive A: on a FAT image. Fill the form, save it, change it, load it
// back, make a disk, check the image's files, and leave with F10.
#include "tests/support/disk_fixture.h"
#include "tests/support/terminal.h"

namespace {

using namespace disktest;
using support::Backend;
using support::Cursor;
using support::eventually;

class TerminalRun : public Scratch {};

// The program in an 80 x 25 tmux pane, in `cwd`.
std::unique_ptr<support::Terminal> in_pane(const fs::path& cwd, std::vector<std::string> env = {}) {
    return support::start_program(
        Backend::Tmux,
        {.argv = {CFGTOVA_BINARY}, .term = "tmux-256color", .env = std::move(env), .cwd = cwd});
}

// Whether the pane shows `s` within ten seconds (sooner if the program ends).
struct Shows {
    support::Terminal& t;
    bool operator()(const std::string& s) const {
        eventually([&] { return t.shows(s) || t.ended(); });
        return t.shows(s);
    }
};

TEST_F(TerminalRun, SaveLoadAndMakeADiskOntoAnImage) {
    if (!run({"tmux", "-V"})) GTEST_SKIP() << "tmux is not installed";
    const fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    const std::string exe = pattern(120000, 21);
    write_file(dir_ / "TOVA.EXE", exe);

    const auto run = in_pane(dir_, {"TOVA_DRIVE_A=" + img.string()});
    support::Terminal& t = *run;
    const Shows shows{t};
    ASSERT_TRUE(shows("TEMPLATE: (unnamed)")) << "no form:\n" << t.screen();

    t.type("Night Owl BBS");
    t.keys({"Enter"});
    ASSERT_TRUE(shows("Night Owl BBS")) << t.screen();

    t.keys({"F6"});
    t.type("owl");
    t.keys({"Enter"});
    ASSERT_TRUE(shows("TEMPLATE: OWL.TPL")) << t.screen();
    EXPECT_EQ(read_file(dir_ / "OWL.TPL").rfind("   BBS Name: Night Owl BBS\r\n", 0), 0u);

    // Changed on the form, then loaded back from the file.
    t.keys({"Up"});
    t.type(" 2");
    ASSERT_TRUE(shows("Night Owl BBS 2")) << t.screen();
    t.keys({"F5"});
    t.type("OWL");
    t.keys({"Enter"});
    ASSERT_TRUE(eventually([&] { return !t.shows("Night Owl BBS 2"); })) << t.screen();
    EXPECT_NE(t.screen().find("Night Owl BBS"), std::string::npos);

    t.keys({"F1"});
    ASSERT_TRUE(shows("Copy files to which drive?")) << t.screen();
    t.keys({"Enter"});
    ASSERT_TRUE(shows("ready in drive A:?")) << t.screen();
    t.keys({"Enter"});
    // The box closes once both files are on the image.
    ASSERT_TRUE(eventually([&] { return !t.shows("Copy files to which drive?"); })) << t.screen();
    EXPECT_EQ(image_file(img, "TOVA.EXE"), exe);
    const std::string cfg = read_file(dir_ / "TOVA.CFG");
    EXPECT_EQ(cfg.rfind("   BBS Name: Night Owl BBS\r\n", 0), 0u);
    EXPECT_EQ(image_file(img, "TOVA.CFG"), cfg);
    EXPECT_EQ(image_listing(img), "::/TOVA.EXE\n::/TOVA.CFG\n");

    t.keys({"F10"});
    EXPECT_EQ(t.status(), 0);
}

// Tab and Shift+Tab (as the terminal sends them) complete the Load prompt's
// name from the templates in the folder; Enter loads the one shown.
TEST_F(TerminalRun, TabCompletesTheNameInTheLoadPrompt) {
    if (!run({"tmux", "-V"})) GTEST_SKIP() << "tmux is not installed";
    write_file(dir_ / "night.tpl", "   BBS Name: Night Owl BBS\r\n");
    write_file(dir_ / "NOON.TPL", "   BBS Name: High Noon BBS\r\n");
    write_file(dir_ / "OTHER.TPL", "   BBS Name: Other BBS\r\n");

    const auto run = in_pane(dir_);
    support::Terminal& t = *run;
    const Shows shows{t};
    ASSERT_TRUE(shows("TEMPLATE: (unnamed)")) << "no form:\n" << t.screen();

    t.keys({"F5"});
    t.type("n");
    ASSERT_TRUE(shows("TEMPLATE: N     ")) << t.screen();
    t.keys({"Tab"});
    ASSERT_TRUE(shows("TEMPLATE: NIGHT ")) << t.screen();
    EXPECT_EQ(t.cursor(), (Cursor{0, 26, true}));
    t.keys({"Tab"});
    ASSERT_TRUE(shows("TEMPLATE: NOON ")) << t.screen();
    t.keys({"BTab"});
    ASSERT_TRUE(shows("TEMPLATE: NIGHT ")) << t.screen();
    t.keys({"Enter"});
    ASSERT_TRUE(shows("TEMPLATE: NIGHT.TPL")) << t.screen();
    EXPECT_TRUE(shows("Night Owl BBS")) << t.screen();

    t.keys({"F10"});
    EXPECT_EQ(t.status(), 0);
}

}  // namespace
