// The program as a user runs it from an interactive bash in a real
// terminal: stopped and then killed it ends at once, modes changed while it
// was stopped hold after fg, in the background it leaves the terminal to
// the shell, and Ctrl-L draws the whole screen anew over what another
// program wrote there.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "jobshell.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

namespace {

using namespace support;
using namespace std::chrono_literals;

const std::string kF1 = "\x1bOP", kF6 = "\x1b[17~", kF10 = "\x1b[21~";
const std::string kCtrlL = "\x0c", kCtrlZ = "\x1a";

// Temporaries of a copy onto a folder (~TVppppp.TMP) and of the file
// service (.NAME.tmp-PID-XXXXXX).
std::vector<std::string> temporaries(const fs::path& d) {
    std::vector<std::string> found;
    for (const std::string& name : entries(d))
        if (name.rfind("~TV", 0) == 0 || name.find(".tmp-") != std::string::npos)
            found.push_back(name);
    return found;
}

// bash's kill of a stopped job sends the signal and then SIGCONT; the
// program goes on in the background, where the terminal is the shell's.
TEST(Suspended, AStoppedProgramThatIsKilledEndsAtOnce) {
    const struct {
        const char* command;
        const char* shown;  // bash's word for the signal the job died of
        bool copying;       // stopped in the middle of a copy onto drive A:
    } cases[] = {
        {"kill %1", "Terminated", true},
        {"kill -HUP %1", "Hangup", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        JobShell sh;
        Terminal& t = sh.pane();
        const fs::path floppy = sh.dir() / "floppy";
        const std::string old_exe = pattern(1u << 20, 5), new_exe = pattern(32u << 20, 3);
        if (c.copying) {
            fs::create_directory(floppy);
            write_file(floppy / "TOVA.EXE", old_exe);
            write_file(sh.dir() / "TOVA.EXE", new_exe);
            sh.line("export TOVA_DRIVE_A=" + floppy.string());
        }
        ASSERT_TRUE(sh.start_program());
        if (c.copying) {
            t.send(kF1);
            ASSERT_TRUE(t.wait_shows("Copy files to which drive?"));
            t.send("a");
            ASSERT_TRUE(t.wait_shows("ready in drive A:?"));
            t.send("y");
            ASSERT_TRUE(eventually([&] { return !temporaries(floppy).empty(); }))
                << "the copy was never seen at work";
        } else {
            t.send(kF6 + "part");
            ASSERT_TRUE(t.wait_shows("TEMPLATE: PART"));
        }
        t.send(kCtrlZ);
        ASSERT_TRUE(t.wait_shows("Stopped")) << t.screen();
        const pid_t pid = sh.job_pid();
        ASSERT_GT(pid, 0);
        EXPECT_EQ(process_state(pid), 'T');

        sh.line(c.command);
        EXPECT_TRUE(eventually([&] { return !process_alive(pid); }, 5))
            << "still there, state " << process_state(pid);
        // bash can miss the end of a job that dies just after the SIGCONT it
        // sent; the next command it waits for collects it.
        sh.line("/bin/true; jobs");
        EXPECT_TRUE(t.wait_shows(c.shown)) << t.screen();
        EXPECT_EQ(sh.modes_changed(), "");
        EXPECT_EQ(t.modes(), Modes{});
        EXPECT_TRUE(t.cursor().visible);
        if (c.copying) {
            EXPECT_EQ(temporaries(floppy), std::vector<std::string>{});
            const std::string got = read_file(floppy / "TOVA.EXE");
            EXPECT_TRUE(got == old_exe || got == new_exe) << got.size() << " bytes";
        }
        EXPECT_EQ(temporaries(sh.dir()), std::vector<std::string>{});
    }
}

// `stty intr ^X` while the program is stopped: after fg, Ctrl-X ends it
// and Ctrl-C is a key, and the modes it gives back are the new ones.
TEST(Suspended, ModesChangedWhileStoppedHoldAfterFg) {
    JobShell sh;
    Terminal& t = sh.pane();
    ASSERT_TRUE(sh.start_program());
    t.type("Board");
    ASSERT_TRUE(t.wait_shows("calling? Board"));
    t.send(kCtrlZ);
    ASSERT_TRUE(t.wait_shows("Stopped"));
    sh.line("stty intr ^X; stty -g > modes.shell; fg");
    ASSERT_TRUE(t.wait_shows("calling? Board")) << t.screen();
    t.send("\x03");
    EXPECT_TRUE(t.wait_shows("calling? Board\u2665")) << "Ctrl-C is an answer's character\n"
                                                      << t.screen();
    t.send("\x18");  // Ctrl-X
    EXPECT_TRUE(sh.shows_status(130)) << t.screen();
    EXPECT_EQ(sh.modes_changed(), "");
}

// Sent on with bg, or started with &, the program stops as soon as it wants
// the terminal, as a background job that reads it does, and draws nothing;
// fg brings it back, and kill ends it there too.
TEST(Suspended, InTheBackgroundTheTerminalStaysTheShells) {
    JobShell sh;
    Terminal& t = sh.pane();
    ASSERT_TRUE(sh.start_program());
    t.type("Board");
    ASSERT_TRUE(t.wait_shows("calling? Board"));
    t.send(kCtrlZ);
    ASSERT_TRUE(t.wait_shows("Stopped"));
    sh.line("bg");
    pid_t pid = sh.job_pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(eventually([&] { return process_state(pid) == 'T'; }));
    sh.line("jobs -l");
    EXPECT_TRUE(t.wait_shows("Stopped (tty input)")) << t.screen();
    EXPECT_EQ(t.modes(), Modes{});
    EXPECT_EQ(sh.modes_changed(), "");
    sh.line("fg");
    ASSERT_TRUE(t.wait_shows("calling? Board")) << t.screen();
    t.type("X");
    EXPECT_TRUE(t.wait_shows("calling? BoardX"));
    t.send(kF10);
    EXPECT_TRUE(sh.shows_status(0)) << t.screen();

    sh.line("clear; " + JobShell::program() + " &");
    pid = sh.job_pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(eventually([&] { return process_state(pid) == 'T'; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(t.shows("(unnamed)")) << t.screen();
    EXPECT_EQ(t.modes(), Modes{});
    EXPECT_EQ(sh.modes_changed(), "");
    sh.line("kill %1");
    EXPECT_TRUE(eventually([&] { return !process_alive(pid); }, 5))
        << "still there, state " << process_state(pid);
    sh.line("/bin/true; jobs");  // as above: bash collects the job then
    EXPECT_TRUE(t.wait_shows("Terminated")) << t.screen();
    EXPECT_EQ(sh.modes_changed(), "");
}

// Text another program writes over the screen goes at Ctrl-L, wherever
// the program waits; the key itself reaches nothing: no answer stores it
// and no box takes it for "any key".
TEST(Repaint, CtrlLDrawsTheWholeScreenAnewAndIsNoKey) {
    const struct {
        const char* where;
        std::string keys;    // from the form at start
        std::string waits;   // shown once there
        std::string after;   // keys after Ctrl-L
        std::string result;  // shown then
        std::string gone;    // and no longer shown
    } cases[] = {
        {"a text answer", "Board", "calling? Board", "X", "calling? BoardX", ""},
        {"the Save name prompt", kF6 + "ow", "TEMPLATE: OW", "l\r", "TEMPLATE: OWL.TPL", ""},
        {"the Make a Disk box", kF1, "Copy files to which drive?", "b", "ready in drive B:?", ""},
        // No TOVA.EXE here: the copy fails.
        {"the error box", kF1 + "ay", "hit any key to continue", "q", "calling?", "hit any key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        JobShell sh;
        Terminal& t = sh.pane();
        ASSERT_TRUE(sh.start_program());
        t.send(c.keys);
        ASSERT_TRUE(t.wait_shows(c.waits)) << t.screen();
        t.settle();
        const std::vector<std::string> before = t.text();
        shell("printf 'JUNK FROM ANOTHER PROGRAM' > " + t.tty());
        ASSERT_TRUE(t.wait_shows("JUNK FROM ANOTHER"));
        t.send(kCtrlL);
        EXPECT_TRUE(eventually([&] { return t.text() == before; }))
            << side_by_side(t.text(), before);
        t.send(c.after);
        EXPECT_TRUE(eventually([&] {
            return t.shows(c.result) && (c.gone.empty() || !t.shows(c.gone));
        })) << t.screen();
    }
}

}  // namespace
