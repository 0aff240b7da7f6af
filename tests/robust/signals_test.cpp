// Signals and lost terminals in the middle of a command. SIGTERM or SIGHUP
// during a name prompt or during a copy of a large TOVA.EXE to drive A:
// (a folder, or a FAT image) must give the terminal back as the shell had
// it and leave no temporary file and no shortened file: the target holds
// the old file or the complete new one. A terminal that goes away while a
// prompt waits for a key ends the program at once, without spinning.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

namespace {

using namespace support;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kF1 = "\x1bOP", kF5 = "\x1b[15~", kF6 = "\x1b[17~", kF10 = "\x1b[21~";

// The program in an 80 x 25 tmux pane, TERM=xterm-256color in a UTF-8
// locale, in `cwd`.
std::unique_ptr<Terminal> in_pane(const fs::path& cwd, std::vector<std::string> env = {}) {
    return start_program(Backend::Tmux,
                         {.argv = {CFGTOVA_BINARY}, .env = std::move(env), .cwd = cwd});
}

// What a reset template writes: the form is never touched in these runs.
const std::string kResetCfg =
    "   BBS Name: \r\nDial Number: ?\r\n City,State: \r\n      Local: \r\n  Same Area: \r\n"
    "  Long Dist: \r\n    User-ID: ?\r\n   Password: ?\r\nShow Logon?: Yes\r\nDial Prefix: ?\r\n"
    "Init String: ATZ\r\n";

// Temporary files of the file service (".NAME.cfgtova-new", and the
// journal ".NAME.cfgtova-old") and of the drive service in folder targets
// ("~TVppppp.TMP", the pid in base 36).
std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename();
        if ((name[0] == '.' && name.find(".cfgtova-") != std::string::npos) ||
            (name.rfind("~TV", 0) == 0 && name.size() == 12))
            found.push_back(name);
    }
    return found;
}

std::string describe(const std::optional<std::string>& got, const std::string& old_version,
                     const std::string& new_version) {
    if (!got) return "absent";
    if (*got == old_version) return "old";
    if (*got == new_version) return "new";
    return "SHORTENED or changed (" + std::to_string(got->size()) + " bytes)";
}

// An mtools program at work on `path`: an mcopy the program started goes on
// in its own session after the program is gone. The tools are handed the
// image as descriptor 4, so one readlink a process finds them, quickly
// enough to catch a copy that lasts a few hundred milliseconds.
bool mtools_on(const std::string& path) {
    std::error_code ec;
    const fs::path want = fs::canonical(path, ec);
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string pid = e.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code link_ec;
        if (fs::read_symlink(e.path() / "fd" / "4", link_ec) != want || link_ec) continue;
        std::string comm = read_file(e.path() / "comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if ((comm == "mcopy" || comm == "mtools" || comm == "mdel" || comm == "mmove") &&
            process_alive(std::atoi(pid.c_str())))
            return true;
    }
    return false;
}

void write_figure(const std::string& file, const std::string& line) {
    std::ofstream(std::string(CFGTOVA_FIGURES_DIR) + "/" + file) << line << "\n";
}

TEST(SignalDuringANamePrompt, GivesTheTerminalBackAndLeavesNothing) {
    if (!run({"tmux", "-V"})) GTEST_SKIP() << "tmux is not installed";
    int delivered = 0;
    for (const std::string& command : {kF5, kF6}) {
        for (int sig : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(command == kF5 ? "Load" : "Save") + " prompt, " +
                         strsignal(sig));
            const TempDir here;
            const std::string old_file = "   BBS Name: Kept\r\n";
            write_file(here.path() / "PART.TPL", old_file);
            const auto run = in_pane(here.path());
            Terminal& t = *run;
            ASSERT_TRUE(t.wait_shows("(unnamed)"));
            t.send(command + "part");
            ASSERT_TRUE(t.wait_shows("TEMPLATE: PART "));
            ASSERT_EQ(::kill(t.pid(), sig), 0);
            ++delivered;
            EXPECT_EQ(t.status(), 128 + sig) << "died of the signal";
            EXPECT_EQ(t.terminal_given_back(), "");
            EXPECT_EQ(temporaries(here.path()), std::vector<std::string>{});
            EXPECT_EQ(read_file(here.path() / "PART.TPL"), old_file);
            EXPECT_EQ(std::distance(fs::directory_iterator(here.path()), fs::directory_iterator()),
                      1);
        }
    }
    write_figure("robust-signals-prompt.txt",
                 "signals in a name prompt: " + std::to_string(delivered) +
                     " SIGTERM and SIGHUP in Load and Save; terminal given back " +
                     (HasFailure() ? "NOT every time" : "every time") +
                     ", no file left or changed");
}

// A copy of a 32 MiB TOVA.EXE onto drive A:, cut by a signal at moments
// spread over the time an undisturbed copy takes.
class SignalDuringACopy : public ::testing::Test {
  protected:
    enum class Target { Folder, Image };
    struct Moment {
        std::string name;
        double fraction;  // of the undisturbed copy's time; < 0: when the target is written
        int sig;          // 0: the pane is killed, the terminal goes away
    };

    void SetUp() override {
        if (!run({"tmux", "-V"})) GTEST_SKIP() << "tmux is not installed";
        new_exe_ = pattern(32u << 20, 3);
        old_exe_ = pattern(2u << 20, 5);
        old_cfg_ = "   BBS Name: Old Disk\r\n";
        write_file(master_.path() / "TOVA.EXE", new_exe_);
        write_file(master_.path() / "old.exe", old_exe_);
        write_file(master_.path() / "old.cfg", old_cfg_);
    }

    // The target of drive A: in `scratch`, holding the old files.
    std::string make_target(const fs::path& scratch, Target kind) const {
        if (kind == Target::Folder) {
            const fs::path d = scratch / "floppy";
            fs::create_directory(d);
            fs::copy_file(master_.path() / "old.exe", d / "TOVA.EXE");
            fs::copy_file(master_.path() / "old.cfg", d / "TOVA.CFG");
            return d;
        }
        const std::string img = scratch / "floppy.img";
        EXPECT_TRUE(run({"mkfs.fat", "-C", img, "81920"}));
        EXPECT_TRUE(run({"mcopy", "-i", img, (master_.path() / "old.exe").string(), "::TOVA.EXE"}));
        EXPECT_TRUE(run({"mcopy", "-i", img, (master_.path() / "old.cfg").string(), "::TOVA.CFG"}));
        return img;
    }

    static std::optional<std::string> target_file(Target kind, const std::string& target,
                                                  const std::string& name) {
        if (kind == Target::Image) return run({"mtype", "-i", target, "::" + name});
        if (!fs::exists(fs::path(target) / name)) return std::nullopt;
        return read_file(fs::path(target) / name);
    }

    // `before`: the image's modification time before the copy. A stat a
    // millisecond sees the first write of a copy that a scan of /proc for
    // mtools, slower under load, can miss.
    static bool target_written(Target kind, const std::string& target,
                               const struct timespec& before) {
        if (kind == Target::Image) {
            struct stat st {};
            const bool changed =
                ::stat(target.c_str(), &st) == 0 &&
                (st.st_mtim.tv_sec != before.tv_sec || st.st_mtim.tv_nsec != before.tv_nsec);
            return changed || mtools_on(target);
        }
        return !temporaries(target).empty();
    }

    static struct timespec modified(const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mtim;
    }

    // One run in `cwd` with drive A: on `target`, up to the readiness
    // question answered Yes at `started`, when the copy starts.
    std::unique_ptr<Terminal> begin_copy(const fs::path& cwd, const std::string& target,
                                         Clock::time_point& started) {
        fs::create_directory(cwd);
        fs::create_hard_link(master_.path() / "TOVA.EXE", cwd / "TOVA.EXE");
        auto run = in_pane(cwd, {"TOVA_DRIVE_A=" + target});
        EXPECT_TRUE(run->wait_shows("(unnamed)"));
        run->send(kF1);
        EXPECT_TRUE(run->wait_shows("Copy files to which drive?"));
        run->send("a");
        EXPECT_TRUE(run->wait_shows("ready in drive A:?"));
        run->send("y");
        started = Clock::now();
        return run;
    }

    // What the copy left: the state of the target's TOVA.EXE ("old", "new",
    // "absent"); failures for anything shortened or left behind.
    std::string check_files(const fs::path& cwd, Target kind, const std::string& target) {
        EXPECT_TRUE(eventually([&] { return !mtools_on(target); }, 60))
            << "the copy never finished";
        EXPECT_TRUE(read_file(cwd / "TOVA.EXE") == new_exe_) << "the source changed";
        if (fs::exists(cwd / "TOVA.CFG")) {
            EXPECT_EQ(read_file(cwd / "TOVA.CFG"), kResetCfg);
        }
        EXPECT_EQ(temporaries(cwd), std::vector<std::string>{});

        const std::string exe = describe(target_file(kind, target, "TOVA.EXE"), old_exe_, new_exe_);
        const std::string cfg =
            describe(target_file(kind, target, "TOVA.CFG"), old_cfg_, kResetCfg);
        // A folder gets each file by one rename: never without a version.
        const std::vector<std::string> allowed =
            kind == Target::Folder ? std::vector<std::string>{"old", "new"}
                                   : std::vector<std::string>{"absent", "old", "new"};
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), exe), allowed.end())
            << "TOVA.EXE on the target: " << exe;
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), cfg), allowed.end())
            << "TOVA.CFG on the target: " << cfg;
        if (kind == Target::Folder) {
            EXPECT_EQ(temporaries(target), std::vector<std::string>{});
            EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 2);
        } else {
            const std::string listing = run({"mdir", "-b", "-i", target, "::"}).value_or("?");
            for (std::size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos;
                 at = end + 1) {
                const std::string entry = listing.substr(at, end - at);
                EXPECT_TRUE(entry == "::/TOVA.EXE" || entry == "::/TOVA.CFG") << entry;
            }
            EXPECT_TRUE(run({"fsck.fat", "-n", target})) << "the image's file system is damaged";
        }
        return exe;
    }

    void cut_copies(Target kind, const std::string& figure_file, const char* what) {
        // The undisturbed copy, to time the moments by.
        double seconds = 0;
        {
            const TempDir scratch;
            const std::string target = make_target(scratch.path(), kind);
            Clock::time_point t0;
            const auto run = begin_copy(scratch.path() / "cwd", target, t0);
            if (HasFatalFailure() || HasFailure()) return;
            ASSERT_TRUE(eventually([&] { return !run->shows("Copy files to which drive?"); }, 120));
            seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            EXPECT_EQ(check_files(scratch.path() / "cwd", kind, target), "new");
            EXPECT_EQ(target_file(kind, target, "TOVA.CFG"), kResetCfg);
            run->send(kF10);
            EXPECT_EQ(run->status(), 0);
        }
        const Moment moments[] = {
            {"at once", 0.0, SIGTERM},          {"early", 0.15, SIGHUP},
            {"a third in", 0.33, SIGTERM},      {"half way", 0.5, SIGHUP},
            {"two thirds in", 0.66, SIGTERM},   {"late", 0.85, SIGHUP},
            {"at the very end", 0.97, SIGTERM}, {"while the target is written", -1, SIGTERM},
            {"terminal gone half way", 0.5, 0},
        };
        std::map<std::string, int> outcomes;
        for (const Moment& m : moments) {
            SCOPED_TRACE(m.name);
            const TempDir scratch;
            const std::string target = make_target(scratch.path(), kind);
            const struct timespec before = modified(target);
            Clock::time_point t0;
            const auto run = begin_copy(scratch.path() / "cwd", target, t0);
            const pid_t pid = run->pid();
            if (m.fraction >= 0) {
                std::this_thread::sleep_until(t0 +
                                              std::chrono::duration<double>(m.fraction * seconds));
            } else {
                // Asked as often as it can be: the write may be brief.
                const auto until = Clock::now() + std::chrono::duration<double>(2 * seconds + 5);
                bool written = false;
                while (!(written = target_written(kind, target, before)) && Clock::now() < until)
                    std::this_thread::sleep_for(1ms);
                EXPECT_TRUE(written);
            }
            if (m.sig != 0) {
                ASSERT_EQ(::kill(pid, m.sig), 0);
                EXPECT_EQ(run->status(), 128 + m.sig) << "died of the signal";
                EXPECT_EQ(run->terminal_given_back(), "");
            } else {
                run->hang_up();
                EXPECT_TRUE(eventually([&] { return !process_alive(pid); }, 10));
            }
            ++outcomes[check_files(scratch.path() / "cwd", kind, target)];
        }
        std::string line = std::string("signals during a copy onto ") + what + ": " +
                           std::to_string(std::size(moments)) +
                           " copies of a 32 MiB TOVA.EXE cut (undisturbed copy " +
                           std::to_string(static_cast<int>(seconds * 1000)) + " ms); TOVA.EXE";
        for (const auto& [outcome, n] : outcomes) line += " " + outcome + " " + std::to_string(n);
        line += HasFailure() ? "; FAILURES" : "; never shortened, no temporary left";
        write_figure(figure_file, line);
    }

    TempDir master_;
    std::string new_exe_, old_exe_, old_cfg_;
};

TEST_F(SignalDuringACopy, OntoAFolder) {
    cut_copies(Target::Folder, "robust-signals-copy-folder.txt", "a folder");
}

TEST_F(SignalDuringACopy, OntoAFatImage) {
    if (!run({"mcopy", "-V"})) GTEST_SKIP() << "mtools is not installed";
    cut_copies(Target::Image, "robust-signals-copy-image.txt", "a FAT image");
}

// Signals sent as fast as kill can send them while the form waits for a key:
// the first terminating one puts the terminal back, and the copies behind it
// (or a resize between them) must not cut that short. On a pty of the
// test's own, whose modes are compared with what they were before.
TEST(ABurstOfSignals, GivesTheTerminalBackEveryTime) {
    struct Burst {
        const char* name;
        std::vector<int> signals;  // sent in turn, ten times over
        std::vector<int> deaths;   // the signals it may die of
    };
    const Burst bursts[] = {
        {"a resize and SIGTERM", {SIGWINCH, SIGTERM}, {SIGTERM}},
        {"SIGTERM alone", {SIGTERM}, {SIGTERM}},
        {"SIGINT and SIGQUIT", {SIGINT, SIGQUIT}, {SIGINT, SIGQUIT}},
    };
    constexpr int kRuns = 40;
    int runs = 0, back = 0;
    for (const Burst& b : bursts) {
        for (int r = 0; r < kRuns; ++r) {
            SCOPED_TRACE(std::string(b.name) + ", run " + std::to_string(r));
            const auto t = start_program(Backend::Pty, {.argv = {CFGTOVA_BINARY}});
            ASSERT_TRUE(t->wait_shows("(unnamed)")) << t->screen();
            const pid_t pid = t->pid();
            // A few microseconds apart, more or less: a copy that comes
            // while the first is handled is the one that did harm.
            const auto gap = std::chrono::microseconds(r % 4 * 10);
            for (int i = 0; i < 10; ++i) {
                for (int sig : b.signals) {
                    ::kill(pid, sig);
                    std::this_thread::sleep_for(gap);
                }
            }
            const int status = t->status();
            EXPECT_TRUE(std::any_of(b.deaths.begin(), b.deaths.end(),
                                    [&](int sig) { return status == 128 + sig; }))
                << "status " << status;
            const std::string why = t->terminal_given_back();
            EXPECT_EQ(why, "");
            ++runs;
            back += why.empty();
        }
    }
    write_figure("robust-signals-burst.txt",
                 "bursts of signals: " + std::to_string(runs) +
                     " runs of 10 x (a resize and SIGTERM, SIGTERM, SIGINT and SIGQUIT); "
                     "terminal given back in " +
                     std::to_string(back));
}

// The program on a pty of the test's own, whose master end the test
// closes: the terminal's end of input, with SIGHUP as the kernel sends it,
// ignored (as under nohup) or blocked.
TEST(LostTerminalInAPrompt, EndsTheProgramAtOnceWithoutSpinning) {
    struct Wait {
        const char* name;
        std::string keys;
        const char* shown;
    };
    const Wait waits[] = {
        {"the Load prompt", kF5 + "part", "PART"},
        {"the drive prompt", kF1, "Copy files to which drive?"},
        {"the readiness question", kF1 + "a", "ready in drive A:?"},
        {"the error box", kF1 + "by", "I tried to copy"},
    };
    struct HangupCase {
        const char* name;
        Hangup hangup;
    };
    const HangupCase hangups[] = {{"SIGHUP as sent", Hangup::Sent},
                                  {"SIGHUP ignored", Hangup::Ignored},
                                  {"SIGHUP blocked", Hangup::Blocked}};
    double slowest = 0, most_cpu = 0;
    int runs = 0;
    for (const Wait& w : waits) {
        for (const HangupCase& h : hangups) {
            SCOPED_TRACE(std::string(w.name) + ", " + h.name);
            TempDir dir;
            const auto run = start_program(
                Backend::Pty, {.argv = {CFGTOVA_BINARY},
                               .env = {"TOVA_DRIVE_B=" + (dir.path() / "no-such-drive").string()},
                               .cwd = dir.path(),
                               .hangup = h.hangup,
                               .stderr_on_screen = true});
            Terminal& t = *run;
            ASSERT_GT(t.pid(), 0);
            ASSERT_TRUE(t.wait_shows("(unnamed)"));
            t.send(w.keys);
            ASSERT_TRUE(t.wait_shows(w.shown));
            const auto t0 = Clock::now();
            t.hang_up();
            const std::optional<Exit> end = t.wait_exit(10);
            ASSERT_TRUE(end) << "still running on a dead terminal";
            ++runs;
            slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - t0).count());
            most_cpu = std::max(most_cpu, end->cpu_seconds);
            EXPECT_LT(end->cpu_seconds, 1.0) << "spun on the dead input";
            EXPECT_EQ(end->status, h.hangup == Hangup::Sent ? 128 + SIGHUP : 1)
                << "killed by SIGHUP as sent, else exited with status 1";
            EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
            EXPECT_FALSE(fs::exists(dir.path() / "PART.TPL"));
        }
    }
    EXPECT_LT(slowest, 5.0) << "the program lingered after its terminal went away";
    char line[200];
    std::snprintf(line, sizeof line,
                  "lost terminal in a prompt: %d runs (4 prompts, SIGHUP sent, ignored or "
                  "blocked); ended after %.0f ms at most, %.0f ms of CPU at most",
                  runs, slowest * 1000, most_cpu * 1000);
    write_figure("robust-lost-terminal.txt", line);
}

}  // namespace
