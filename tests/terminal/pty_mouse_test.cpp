// The mouse in a real terminal: reporting on where terminfo knows the
// terminal's reports and off again on every way out, and the real program
// clicked through a whole session in tmux: fill, save, make a disk onto a
// folder, exit. tmux forwards SGR reports as the program asked for them;
// the tests send the bytes a terminal sends for a click.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

namespace {

using namespace support;

// Press and release of the left button on a cell counted from 0.
std::string click(int col, int row) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "\x1b[<0;%d;%dM\x1b[<0;%d;%dm", col + 1, row + 1, col + 1,
                  row + 1);
    return buf;
}

std::string wheel_down(int col, int row) {
    return "\x1b[<65;" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "M";
}

// 1000 (clicks) and 1006 (the SGR form), each 1 when on.
std::string mouse_modes(Terminal& t) {
    const Modes m = t.modes();
    return std::string(1, m.mouse_clicks ? '1' : '0') + (m.mouse_sgr ? '1' : '0');
}

// The real program in an 80 x 25 tmux pane.
std::unique_ptr<Terminal> in_pane(const char* term, std::vector<std::string> env = {},
                                  const fs::path& cwd = {}) {
    return start_program(Backend::Tmux,
                         {.argv = {CFGTOVA_BINARY}, .term = term, .env = env, .cwd = cwd});
}

bool have_tmux() {
    return run({"tmux", "-V"}).has_value();
}

TEST(PtyMouse, OnWhereTerminfoHasReportsAndOffOnEveryWayOut) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    const struct {
        const char* term;
        const char* setting;
        const char* modes;
    } cases[] = {
        {"xterm-256color", nullptr, "11"},
        {"tmux-256color", nullptr, "11"},  // kmous is the X10 form: SGR is asked for all the same
        {"xterm-256color", "CFGTOVA_MOUSE=0", "00"},
        {"vt100", nullptr, "00"},  // no kmous
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + (c.setting ? c.setting : ""));
        const auto run = in_pane(c.term, c.setting != nullptr ? std::vector<std::string>{c.setting}
                                                              : std::vector<std::string>{});
        Terminal& t = *run;
        ASSERT_TRUE(t.wait_shows("TEMPLATE: (unnamed)")) << t.screen();
        EXPECT_TRUE(eventually([&] { return mouse_modes(t) == c.modes; })) << mouse_modes(t);
        t.send("\x1b[21~");
        EXPECT_EQ(t.status(), 0);
        EXPECT_EQ(mouse_modes(t), "00");
        EXPECT_EQ(t.modes_changed(), "");
    }
}

// The first child of process `pid`, 0 while it has none.
pid_t child_of(pid_t pid) {
    const std::string p = std::to_string(pid);
    return static_cast<pid_t>(
        std::atoi(read_file("/proc/" + p + "/task/" + p + "/children").c_str()));
}

// A stop signal under a shell with job control (in the pane's own process
// group a stop would be discarded): the program stops with reporting off.
TEST(PtyMouse, ASuspendTurnsReportingOff) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    const TempDir bin;
    const auto with_jobs = bin.path() / "with-jobs";
    write_file(with_jobs, "#!/bin/sh\nset -m\n" + sh_quoted(CFGTOVA_BINARY) + "\nexec sleep 600\n");
    std::filesystem::permissions(with_jobs, std::filesystem::perms::owner_all);
    const auto run = start_program(Backend::Tmux, {.argv = {with_jobs.string()}});
    Terminal& t = *run;
    ASSERT_TRUE(eventually([&] { return mouse_modes(t) == "11"; }));
    pid_t program = 0;
    ASSERT_TRUE(eventually([&] { return (program = child_of(t.pid())) > 0; }));
    ::kill(program, SIGTSTP);
    ASSERT_TRUE(eventually([&] { return process_state(program) == 'T'; }));
    EXPECT_EQ(mouse_modes(t), "00");
    EXPECT_FALSE(t.modes().alternate_screen);
    ::kill(program, SIGKILL);  // in the background now: nothing more to see
    EXPECT_TRUE(eventually([&] { return !process_alive(program); }));
}

// Stopped where no handler runs (SIGSTOP) while a shell resets the modes:
// going on turns reporting on again.
TEST(PtyMouse, AfterAStopReportingComesBack) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    const auto run = in_pane("xterm-256color");
    Terminal& t = *run;
    ASSERT_TRUE(eventually([&] { return mouse_modes(t) == "11"; }));
    ASSERT_TRUE(eventually(
        [&] { return process_state(t.pid()) == 'T' || (::kill(t.pid(), SIGSTOP), false); }));
    shell("printf '\\033[?1006l\\033[?1000l' > " + t.tty());
    ASSERT_TRUE(eventually([&] { return mouse_modes(t) == "00"; }));
    ::kill(t.pid(), SIGCONT);
    EXPECT_TRUE(eventually([&] { return mouse_modes(t) == "11"; }));
    ASSERT_TRUE(t.wait_shows("F10: Exit to DOS"));
    t.send(click(58, 19));  // F10 of the key legend
    EXPECT_EQ(t.status(), 0);
    EXPECT_EQ(t.terminal_given_back(), "");
}

TEST(PtyMouse, AWholeSessionByClicks) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    const TempDir work, floppy;
    const std::string exe = pattern(30000, 7);
    write_file(work.path() / "TOVA.EXE", exe);
    const auto run =
        in_pane("xterm-256color", {"TOVA_DRIVE_A=" + floppy.path().string()}, work.path());
    Terminal& t = *run;
    ASSERT_TRUE(t.wait_shows("TEMPLATE: (unnamed)")) << t.screen();
    ASSERT_TRUE(eventually([&] { return mouse_modes(t) == "11"; }));

    t.type("Night Owl BBS");
    t.send(click(4, 10));  // "Supply already signed-up account?"
    t.type("y");           // Yes: on to the user-ID
    t.type("sysop");
    t.send(wheel_down(30, 12));  // on to the password
    t.type("secret");
    ASSERT_TRUE(t.wait_shows("secret")) << t.screen();
    t.send(click(40, 1));  // back on the name's answer
    t.type("!");
    ASSERT_TRUE(t.wait_shows("Night Owl BBS!")) << t.screen();

    t.send(click(60, 18));  // "F6: Save this Template"
    ASSERT_TRUE(eventually([&] { return !t.shows("(unnamed)"); })) << t.screen();
    t.send(click(4, 10));  // outside the prompt: nothing
    t.type("owl\r");
    ASSERT_TRUE(t.wait_shows("TEMPLATE: OWL.TPL")) << t.screen();
    const std::string tpl = read_file(work.path() / "OWL.TPL");
    EXPECT_NE(tpl.find("Night Owl BBS!"), std::string::npos) << tpl;
    EXPECT_NE(tpl.find("sysop"), std::string::npos) << tpl;

    t.send(click(58, 16));  // "F1: Make a Disk"
    ASSERT_TRUE(t.wait_shows("Copy files to which drive?")) << t.screen();
    t.send(click(47, 11));  // " A: "
    ASSERT_TRUE(t.wait_shows("ready in drive A:?")) << t.screen();
    t.send(click(39, 14));  // " Yes "
    ASSERT_TRUE(eventually([&] { return !t.shows("Copy files to which drive?"); })) << t.screen();
    EXPECT_EQ(read_file(floppy.path() / "TOVA.EXE"), exe);
    const std::string cfg = read_file(work.path() / "TOVA.CFG");
    EXPECT_NE(cfg.find("Night Owl BBS!"), std::string::npos) << cfg;
    EXPECT_EQ(read_file(floppy.path() / "TOVA.CFG"), cfg);

    t.send(click(57, 19));  // "F10: Exit to DOS"
    EXPECT_EQ(t.status(), 0);
    EXPECT_EQ(t.terminal_given_back(), "");
    EXPECT_EQ(t.stderr_text(), "");
}

// TERM=putty-sco: F1 is ESC [ M, as an X10 report starts. F1 opens Make a
// Disk and the key typed right behind it is kept; clicks come in the SGR
// form, which the entry's kmous names.
TEST(PtyMouse, WhereF1StartsAsAnX10ReportItStaysF1) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    const auto run = in_pane("putty-sco");
    Terminal& t = *run;
    ASSERT_TRUE(t.wait_shows("TEMPLATE: (unnamed)")) << t.screen();
    EXPECT_TRUE(eventually([&] { return mouse_modes(t) == "11"; })) << mouse_modes(t);
    t.send("\x1b[Mb");
    EXPECT_TRUE(t.wait_shows("ready in drive B:?")) << t.screen();
    t.send("\x1b");
    ASSERT_TRUE(eventually([&] { return !t.shows("Copy files to which drive?"); }));
    t.send(click(58, 16));  // "F1: Make a Disk"
    EXPECT_TRUE(t.wait_shows("Copy files to which drive?")) << t.screen();
    t.send("\x1b");
    ASSERT_TRUE(eventually([&] { return !t.shows("Copy files to which drive?"); }));
    t.send("\x1b[V");  // F10
    EXPECT_EQ(t.status(), 0);
}

}  // namespace
