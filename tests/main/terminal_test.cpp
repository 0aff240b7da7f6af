// The real program in a real terminal (a tmux pane): `cfgtova NAME` opens
// the form with the template loaded, and a scripted run there draws
// nothing and leaves the terminal's modes as they were.
#include "tests/support/terminal.h"

#include <sys/stat.h>

#include "tests/main/fixture.h"

namespace maintest {
namespace {

class InATerminal : public Here {
  protected:
    // A program for the pane: the real one with `args`.
    fs::path wrapper(const std::vector<std::string>& args) const {
        std::string line = "#!/bin/sh\nexec " + support::sh_quoted(CFGTOVA_BINARY);
        for (const std::string& a : args) line += " " + support::sh_quoted(a);
        const fs::path p = dir_ / "run";
        write_file(p, line + "\n");
        ::chmod(p.c_str(), 0755);
        return p;
    }
};

TEST_F(InATerminal, TheFormOpensOnTheTemplateNamed) {
    if (!support::run({"tmux", "-V"})) GTEST_SKIP() << "tmux is not installed";
    const auto run = support::start_program(support::Backend::Tmux,
                                            {.argv = {wrapper({"nightowl"})}, .cwd = dir_});
    support::Terminal& t = *run;
    ASSERT_TRUE(t.wait_shows("TEMPLATE: NIGHTOWL.TPL")) << t.screen();
    EXPECT_TRUE(t.shows("Who are we calling? Night Owl BBS")) << t.screen();
    EXPECT_TRUE(t.shows("What number should I dial? 1 (212) 555-0199")) << t.screen();
    t.keys({"F10"});
    EXPECT_EQ(t.status(), 0);
    EXPECT_EQ(t.terminal_given_back(), "");
}

TEST_F(InATerminal, AScriptedRunLeavesTheTerminalAlone) {
    if (!support::run({"tmux", "-V"})) GTEST_SKIP() << "tmux is not installed";
    fs::create_directory(dir_ / "floppy");
    const auto run = support::start_program(
        support::Backend::Tmux, {.argv = {wrapper({"--print", "--make-disk", "A", "NIGHTOWL"})},
                                 .env = {"TOVA_DRIVE_A=" + (dir_ / "floppy").string()},
                                 .cwd = dir_});
    support::Terminal& t = *run;
    EXPECT_EQ(t.status(), 0) << t.stderr_text();
    EXPECT_TRUE(t.wait_shows("Use \"ATZ\" for modem init string? Yes")) << t.screen();
    EXPECT_EQ(t.stderr_text(), "olduser: TOVA.EXE, TOVA.CFG -> A: " + (dir_ / "floppy").string() +
                                   ": Okay, copying files...... done!\n");
    EXPECT_EQ(t.terminal_given_back(), "");
    EXPECT_EQ(t.output().find('\x1b'), std::string::npos) << "a control sequence was sent";
    EXPECT_EQ(read_file(dir_ / "floppy" / "TOVA.EXE"), kExe);
}

// Each control byte typed into two answers of the form on a terminal, each
// after a Z of its own: the bytes the saved template holds are exactly
// those --set takes. The ones it refuses are those the form made something
// else of, a key, a repaint or the end of the program, never a character.
TEST_F(InATerminal, ScriptsTakeTheControlBytesTheFormStoresTypedAndNoOther) {
    // Not typed: the interrupt, quit and suspend characters, which end or
    // stop the form, and CR and LF, Enter on every terminal, which would
    // move on; Esc goes last, as only the pause after it makes it one.
    std::vector<std::string> pairs;
    for (int b = 0; b < 0x20; ++b)
        if (b != 0x03 && b != 0x1A && b != 0x1C && b != 0x1B && b != '\r' && b != '\n')
            pairs.push_back(std::string("Z") + static_cast<char>(b));
    pairs.push_back("Z\x7f");
    const auto run =
        support::start_program(support::Backend::Pty, {.argv = {CFGTOVA_BINARY}, .cwd = dir_});
    support::Terminal& t = *run;
    ASSERT_TRUE(t.wait_shows("TEMPLATE: (unnamed)")) << t.screen();
    const std::size_t half = pairs.size() / 2;
    for (std::size_t i = 0; i < half; ++i) t.send(pairs[i]);
    t.keys({"Up", "N"});  // round to use-atz, whose No brings the init string in
    ASSERT_TRUE(t.wait_shows("Init String:")) << t.screen();
    for (std::size_t i = half; i < pairs.size(); ++i) t.send(pairs[i]);
    t.send("Z\x1b");
    t.settle(std::chrono::milliseconds(100));
    t.keys({"F6", "T", "Enter"});
    ASSERT_TRUE(t.wait_shows("TEMPLATE: T.TPL")) << t.screen();
    t.keys({"F10"});
    ASSERT_EQ(t.status(), 0);
    const std::string file = read_file(dir_ / "T.TPL");
    const auto answer = [&file](const std::string& label) {
        const std::size_t at = file.find(label + ": ") + label.size() + 2;
        return file.substr(at, file.find("\r\n", at) - at);
    };
    const std::string stored = answer("   BBS Name") + answer("Init String");

    for (int b = 1; b < 0x80; ++b) {
        if (b >= 0x20 && b < 0x7F) continue;
        SCOPED_TRACE(b);
        const char c = static_cast<char>(b);
        const Ran r = cfgtova({"--set", std::string("bbs-name=Z") + c, "--print"});
        EXPECT_EQ(r.status == 0, stored.find(c) != std::string::npos) << r.err;
    }
    EXPECT_GE(stored.size(), 40u) << "the form took too few of the bytes typed:\n" << t.screen();
}

}  // namespace
}  // namespace maintest
