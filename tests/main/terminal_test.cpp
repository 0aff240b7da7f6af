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

}  // namespace
}  // namespace maintest
