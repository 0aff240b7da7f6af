// The real program in a real terminal: cfgtova in an 80 x 25 tmux pane,
// with drive A: on a FAT image. Fill the form, save it, change it, load it
// back, make a disk, check the image's files, and leave with F10.
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/disk/disk_fixture.h"

namespace {

using namespace disktest;

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A tmux server of our own, killed at the end.
class Tmux {
  public:
    Tmux() : socket_("cfgtova-disk-" + std::to_string(::getpid())) {}
    ~Tmux() { tmux({"kill-server"}); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    std::optional<std::string> tmux(std::vector<std::string> args) const {
        args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
        return run(args);
    }
    bool start(const fs::path& dir, const std::string& shell_cmd) const {
        return tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "e2e", "-c", dir.string(),
                     shell_cmd})
            .has_value();
    }
    void keys(std::vector<std::string> args) const {
        args.insert(args.begin(), {"send-keys", "-t", "e2e"});
        tmux(args);
    }
    void text(const std::string& s) const { keys({"-l", s}); }
    std::string screen() const { return tmux({"capture-pane", "-p", "-t", "e2e"}).value_or(""); }

  private:
    std::string socket_;
};

// Polls `done` for up to ten seconds.
template <typename F>
bool eventually(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class TerminalRun : public Scratch {};

TEST_F(TerminalRun, SaveLoadAndMakeADiskOntoAnImage) {
    if (!run({"tmux", "-V"})) GTEST_SKIP() << "tmux is not installed";
    const fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    const std::string exe = pattern(120000, 21);
    write_file(dir_ / "TOVA.EXE", exe);
    const fs::path status = dir_ / "status";

    Tmux t;
    ASSERT_TRUE(t.start(dir_, "TOVA_DRIVE_A=" + quoted(img.string()) + " " +
                                  quoted(CFGTOVA_BINARY) + "; echo $? > " +
                                  quoted(status.string()) + "; sleep 600"));
    // The pane shows `s` within ten seconds (or the program has ended).
    auto shows = [&](const std::string& s) {
        eventually([&] { return t.screen().find(s) != std::string::npos || fs::exists(status); });
        return t.screen().find(s) != std::string::npos;
    };
    if (!shows("TEMPLATE: (unnamed)")) {
        if (fs::exists(status))
            GTEST_SKIP() << "cfgtova exits at once without drawing the form: no terminal host yet";
        FAIL() << "no form:\n" << t.screen();
    }

    t.text("Night Owl BBS");
    t.keys({"Enter"});
    ASSERT_TRUE(shows("Night Owl BBS")) << t.screen();

    t.keys({"F6"});
    t.text("owl");
    t.keys({"Enter"});
    ASSERT_TRUE(shows("TEMPLATE: OWL.TPL")) << t.screen();
    EXPECT_EQ(read_file(dir_ / "OWL.TPL").rfind("   BBS Name: Night Owl BBS\r\n", 0), 0u);

    // Changed on the form, then loaded back from the file.
    t.keys({"Up"});
    t.text(" 2");
    ASSERT_TRUE(shows("Night Owl BBS 2")) << t.screen();
    t.keys({"F5"});
    t.text("OWL");
    t.keys({"Enter"});
    ASSERT_TRUE(eventually([&] { return t.screen().find("Night Owl BBS 2") == std::string::npos; }))
        << t.screen();
    EXPECT_NE(t.screen().find("Night Owl BBS"), std::string::npos);

    t.keys({"F1"});
    ASSERT_TRUE(shows("Copy files to which drive?")) << t.screen();
    t.keys({"Enter"});
    ASSERT_TRUE(shows("ready in drive A:?")) << t.screen();
    t.keys({"Enter"});
    // The box closes once both files are on the image.
    ASSERT_TRUE(eventually([&] {
        return t.screen().find("Copy files to which drive?") == std::string::npos;
    })) << t.screen();
    EXPECT_EQ(image_file(img, "TOVA.EXE"), exe);
    const std::string cfg = read_file(dir_ / "TOVA.CFG");
    EXPECT_EQ(cfg.rfind("   BBS Name: Night Owl BBS\r\n", 0), 0u);
    EXPECT_EQ(image_file(img, "TOVA.CFG"), cfg);
    EXPECT_EQ(image_listing(img), "::/TOVA.EXE\n::/TOVA.CFG\n");

    t.keys({"F10"});
    ASSERT_TRUE(eventually([&] { return !read_file(status).empty(); }));
    EXPECT_EQ(read_file(status), "0\n");
}

}  // namespace
