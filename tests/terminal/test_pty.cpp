// The terminal host in a real terminal emulator: termdemo (a display of our
// own) and the real cfgtova run in a tmux pane. What tmux shows is read
// back: glyphs, colours, the layout at 80 x 24, the too-small message; keys
// go in as xterm and the Linux console send them; the terminal must come
// back as it was after F10 and after signals.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "keyprint.h"
#include "tmux.h"
#include "virtualpc/terminal/cellmap.h"
#include "virtualpc/terminal/terminfo.h"

namespace {

namespace fs = std::filesystem;
using namespace vpc::term;
using namespace std::chrono_literals;

// A scratch folder for one run: the pane's script leaves the program's pid,
// its exit status and the terminal modes before and after in it.
class Scratch {
  public:
    // mkdtemp writes the folder's real name over the X's, so the template has to be a writable
    // array and not a literal.
    Scratch() {
        char tmpl[] = "/tmp/cfgtova-term-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    // The tests declare their Scratch before their Tmux, so the tmux server is killed first and
    // the folder goes after it.
    ~Scratch() { fs::remove_all(dir_); }

    // The pane's command: the program with TERM and the locale given, under
    // a shell that records what the tests look at.
    std::string script(const std::string& program, const std::string& term,
                       const std::string& locale = "C.UTF-8") const {
        // exec keeps the process id of the shell that wrote it, so the pid file names the program
        // itself and a signal sent there does not stop at a shell in between.
        const std::string inner = "echo $$ > pid; exec " + program;
        // The order matters. Core dumps are off because some tests kill the program with SIGSEGV
        // or SIGABRT. The exit status is saved straight after the program, before another command
        // replaces it. The file "after" is filled later than "status", so a test that has seen the
        // status must still wait for "after". The final sleep keeps the pane open, so that its
        // screen and flags can be queried once the program is gone.
        return "cd " + quoted(dir_) + " && ulimit -c 0; stty -g > before; echo BEFORE-RUN; " +
               "env LC_ALL=" + locale + " TERM=" + term + " sh -c " + quoted(inner) +
               " 2> stderr; echo $? > status; stty -g > after; echo AFTER-RUN; exec sleep 600";
    }
    // A missing file reads as an empty string, just like an empty one. Trailing newlines are cut,
    // so what echo and stty wrote can be compared directly.
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // Emptiness counts as absence: the shell creates a file before the command fills it, and a
    // poll in between must not take it as ready.
    bool has(const std::string& name) const { return !read(name).empty(); }
    // Gives 0 while the pid file is missing or empty. kill() with 0 would signal the test's own
    // process group, so a test must know that the program has started before it sends a signal.
    pid_t pid() const { return std::atoi(read("pid").c_str()); }
    // Waits for the program to end; its exit status, -1 if it did not.
    int status() const {
        // A shell's exit status lies between 0 and 255, so -1 cannot be mistaken for one.
        if (!eventually([this] { return has("status"); })) return -1;
        return std::atoi(read("status").c_str());
    }

  private:
    std::string dir_;
};

// Searches row by row: a text broken over two rows is not found, nor are blanks at the end of a
// row, which Tmux::text() cuts.
bool shows(const Tmux& t, const std::string& what) {
    for (const std::string& row : t.text())
        if (row.find(what) != std::string::npos) return true;
    return false;
}

bool wait_shows(const Tmux& t, const std::string& what) {
    return eventually([&] { return shows(t, what); });
}

// termdemo's glyph rows: byte b at row b / 64, column b % 64.
std::string expected_glyph(const TermCaps& caps, bool utf8, std::uint8_t b) {
    // UTF-8 wins whatever the terminal type. Without it, a line-drawing letter counts if the
    // terminal's own acs table has it, and plain ASCII is the last resort. The letter itself is
    // the expected value, because Tmux::cells() skips the character set switches around it.
    if (utf8) return std::string(utf8_glyph(b));
    const char letter = acs_glyph(b);
    if (letter != 0 && caps.acs[static_cast<unsigned char>(letter)] != 0) return {letter};
    return {ascii_glyph(b)};
}

// term selects the terminfo entry and with it the colours; locale decides between UTF-8 and plain
// bytes.
struct Look {
    const char* term;
    const char* locale;
};

// The expected glyphs and styles come from the same mapping functions that the project supplies,
// so this checks that they reach the terminal intact, not which glyph or colour a byte ought to
// have.
TEST(Pty, GlyphsAndColoursReadBackFromTheTerminal) {
    for (const Look look : {Look{"tmux-256color", "C.UTF-8"}, Look{"xterm", "C.UTF-8"},
                            Look{"vt100", "C.UTF-8"}, Look{"xterm-256color", "C"}}) {
        SCOPED_TRACE(std::string(look.term) + " " + look.locale);
        std::string error;
        const std::optional<TermCaps> caps = load_caps(look.term, error);
        ASSERT_TRUE(caps) << error;
        const bool utf8 = std::string(look.locale) != "C";
        Scratch run;
        Tmux t(80, 25, run.script(TERMDEMO, look.term, look.locale));
        ASSERT_TRUE(wait_shows(t, "FIELD:"));
        const auto grid = t.cells();
        // Both loops share this count. Printing stops after a few mismatches while counting goes
        // on, so the final check still reports the total.
        int bad = 0;
        for (int b = 0; b < 256; ++b) {
            // Byte 200, for example, is at row 3, column 8: 200 / 64 and 200 % 64.
            const PaneCell& cell = grid[static_cast<std::size_t>(b / 64)][b % 64];
            const std::string want = expected_glyph(*caps, utf8, static_cast<std::uint8_t>(b));
            if (cell.glyph != want && ++bad < 5)
                ADD_FAILURE() << "byte " << b << ": '" << visible(cell.glyph) << "' not '"
                              << visible(want) << "'";
        }
        // The wanted styles depend on how many colours the terminfo entry offers, so one attribute
        // can look different from one terminal type to the next.
        const ColorMode mode = color_mode_for(caps->colors);
        for (int a = 0; a < 256; ++a) {
            // The attribute block starts at row 5: attribute 0x1E, which is 30, is at row 5,
            // column 30, and attribute 200 at row 8, column 8.
            const PaneCell& cell = grid[static_cast<std::size_t>(5 + a / 64)][a % 64];
            const Style want = style_of(static_cast<std::uint8_t>(a), mode);
            const bool same = cell.fg == want.fg && cell.bg == want.bg && cell.bold == want.bold &&
                              cell.blink == want.blink && cell.reverse == want.reverse;
            if (!same && ++bad < 10)
                ADD_FAILURE() << "attribute " << a << ": fg " << cell.fg << " bg " << cell.bg
                              << " bold " << cell.bold << " blink " << cell.blink << " rev "
                              << cell.reverse << "; want fg " << want.fg << " bg " << want.bg
                              << " bold " << want.bold;
        }
        EXPECT_EQ(bad, 0);
        // This is F10 as xterm sends it, which ends termdemo's key loop.
        t.send_bytes("\x1b[21~");
        EXPECT_EQ(run.status(), 0);
    }
}

TEST(Pty, KeysAsXtermAndTheLinuxConsoleSendThem) {
    // sent has one entry for each key press. codes is what termdemo prints for them: the character
    // if there is one, otherwise the scan code times 256, so F1 with scan code 3B shows as 3B00.
    struct Keys {
        const char* term;
        std::vector<std::string> sent;
        const char* codes;
    };
    // The same key must give the same code whichever way it is sent: F1 is ESC O P from xterm and
    // ESC [ [ A from the Linux console, and both give 3B00. The up arrow is tried in its normal
    // form and its application form, ESC [ A and ESC O A, both 4800.
    const Keys cases[] = {
        {"xterm-256color",
         {"\x1bOP", "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1bOA", "\x1b[1;5P", "\x1b[15~",
          "\x1b[17~"},
         "3B00 4800 5000 4B00 4D00 4800 5E00 3F00 4000"},
        {"linux",
         {"\x1b[[A", "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1b[[E", "\x1b[17~", "\x1b[1~",
          "\x1b[4~"},
         "3B00 4800 5000 4B00 4D00 3F00 4000 4700 4F00"},
    };
    for (const Keys& c : cases) {
        SCOPED_TRACE(c.term);
        Scratch run;
        Tmux t(80, 25, run.script(TERMDEMO, c.term));
        ASSERT_TRUE(wait_shows(t, "FIELD:"));
        for (const std::string& k : c.sent) t.send_bytes(k);
        EXPECT_TRUE(wait_shows(t, std::string("KEYS: ") + c.codes)) << t.text()[10];
        // A lone Esc, then Alt+x, then Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q, Ctrl-\ as keys.
        t.send_bytes("\x1b");
        // The code must be on the screen before more bytes go out. Bytes right behind the Esc
        // would be taken together with it, as the next line does on purpose for Alt+x.
        EXPECT_TRUE(wait_shows(t, " 001B")) << t.text()[10];
        t.send_bytes("\x1bx\x03\x1a\x13\x11\x1c");
        // The 001B in front is still the one from the lone Esc. By now 16 codes of five characters
        // have been typed, and termdemo keeps at most 70 characters, so the first two have dropped
        // off and the search cannot start at "KEYS:".
        EXPECT_TRUE(wait_shows(t, " 001B 2D00 0003 001A 0013 0011 001C")) << t.text()[10];
        t.send_bytes("\x1b[21~");
        EXPECT_EQ(run.status(), 0);
    }
}

TEST(Pty, EightyByTwentyFourShowsAllButTheLastRow) {
    Scratch run;
    Tmux t(80, 24, run.script(TERMDEMO, "xterm-256color"));
    ASSERT_TRUE(wait_shows(t, "FIELD:"));
    const std::vector<std::string> rows = t.text();
    EXPECT_EQ(rows.size(), 24u);
    EXPECT_FALSE(shows(t, "ROW24")) << "the credits row is left out";
    EXPECT_EQ(rows[10], "KEYS:");
    EXPECT_EQ(rows[12], "FIELD:");
    t.send_bytes("ok");
    EXPECT_TRUE(wait_shows(t, "FIELD: ok"));
    // The field starts at column 7, so two typed letters leave the cursor at column 9 of row 12;
    // the last 1 says that it is visible.
    EXPECT_EQ(t.format("#{cursor_x},#{cursor_y},#{cursor_flag}"), "9,12,1");
    t.send_bytes("\x1b[21~");
    EXPECT_EQ(run.status(), 0);
}

TEST(Pty, TooSmallShowsAMessageAndKeysWaitUntilItGrows) {
    Scratch run;
    Tmux t(80, 25, run.script(TERMDEMO, "xterm-256color"));
    ASSERT_TRUE(wait_shows(t, "FIELD:"));
    // One size is too narrow and the other too short, so each limit is tested alone. The test
    // above shows that 24 rows are still enough.
    for (auto [cols, rows] : {std::pair{60, 25}, std::pair{80, 23}}) {
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
        t.resize(cols, rows);
        ASSERT_TRUE(wait_shows(t, "at least 80 columns"));
        EXPECT_FALSE(shows(t, "FIELD:"));
        t.send_bytes("q");
        // That nothing happens cannot be waited for, so a wrong redraw gets a fixed time in which
        // to appear.
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(shows(t, "at least 80 columns")) << "a key does not bring the form back";
        t.resize(80, 25);
        EXPECT_TRUE(wait_shows(t, "FIELD: q")) << "the key waited and then arrived";
        // Backspace empties the field again, so the "FIELD: q" of the next round can only come
        // from that round's key.
        t.send_bytes("\b");
        EXPECT_TRUE(eventually([&] { return t.text()[12] == "FIELD:"; }));
    }
    EXPECT_EQ(t.cells()[0][1].glyph, "\u263A") << "repainted whole";
    t.send_bytes("\x1b[21~");
    EXPECT_EQ(run.status(), 0);
}

TEST(Pty, EscInAnAnswerShowsAsItsGlyph) {
    for (const char* program : {TERMDEMO, CFGTOVA_BINARY}) {
        SCOPED_TRACE(program);
        Scratch run;
        Tmux t(80, 25, run.script(program, "xterm-256color"));
        // Row 1 is filled in both programs' opening screens, so one condition serves both. The
        // size check comes first because a failed capture gives no rows to index.
        ASSERT_TRUE(eventually([&] { return t.text().size() > 5 && !t.text()[1].empty(); }));
        const std::vector<std::string> before = t.text();
        t.send_bytes("\x1b");  // a lone Esc, typed into the answer
        // The pause makes the Esc a key of its own. Without it, the Esc and the "[2J" behind it
        // could be read as one escape sequence.
        std::this_thread::sleep_for(150ms);
        t.send_bytes("[2J");
        std::this_thread::sleep_for(150ms);
        t.send_bytes("\x1b");
        std::this_thread::sleep_for(150ms);
        t.send_bytes("[1;1H");
        // If the program passed the Esc on as a raw byte, the terminal would obey: ESC [2J clears
        // the screen and ESC [1;1H moves the cursor to the corner. The left arrow is the glyph for
        // byte 0x1B.
        ASSERT_TRUE(wait_shows(t, "\u2190[2J\u2190[1;1H"));
        const std::vector<std::string> after = t.text();
        int changed = 0;
        // Each differing row adds one. In termdemo these are the row of key codes and the field,
        // so 2; a cleared screen would go far over the limit.
        for (std::size_t r = 0; r < before.size() && r < after.size(); ++r)
            changed += before[r] != after[r];
        EXPECT_LE(changed, 3) << "only the answer's row and its help changed";
        t.send_bytes("\x1b[21~");
        EXPECT_EQ(run.status(), 0);
    }
}

// The terminal as the shell had it: modes, primary screen, visible cursor.
void expect_terminal_given_back(const Tmux& t, const Scratch& run) {
    // "after" is the last file the script fills. Comparing before it is there would set the saved
    // modes against an empty string.
    EXPECT_TRUE(eventually([&] { return run.has("after"); }));
    EXPECT_EQ(run.read("before"), run.read("after")) << "stty modes";
    EXPECT_EQ(t.format("#{alternate_on}"), "0");
    EXPECT_EQ(t.format("#{cursor_flag}"), "1");
    EXPECT_EQ(t.format("#{keypad_flag}"), "0");
    // The script printed this before the program started, so it can be seen again only if the
    // program left the alternate screen.
    EXPECT_TRUE(wait_shows(t, "BEFORE-RUN")) << "the primary screen is back";
    EXPECT_TRUE(wait_shows(t, "AFTER-RUN"));
}

TEST(Pty, RealProgramGivesTheTerminalBackAfterF10) {
    Scratch run;
    Tmux t(80, 25, run.script(CFGTOVA_BINARY, "xterm-256color"));
    // The alternate screen is the sign that the program has taken the terminal over. Input or a
    // signal sent earlier would test the shell's start instead.
    ASSERT_TRUE(eventually([&] { return t.format("#{alternate_on}") == "1"; }));
    EXPECT_FALSE(run.has("after"));
    t.send_bytes("\x1b[21~");
    EXPECT_EQ(run.status(), 0);
    expect_terminal_given_back(t, run);
}

TEST(Pty, RealProgramGivesTheTerminalBackOnSignals) {
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(strsignal(sig));
        Scratch run;
        Tmux t(80, 25, run.script(CFGTOVA_BINARY, "xterm-256color"));
        ASSERT_TRUE(eventually([&] { return t.format("#{alternate_on}") == "1"; }));
        ASSERT_GT(run.pid(), 0);
        ::kill(run.pid(), sig);
        // A shell reports death by a signal as 128 plus its number, 143 for SIGTERM (15). The
        // program must therefore restore the terminal and still die of the signal, not exit with
        // an ordinary status.
        EXPECT_EQ(run.status(), 128 + sig) << "died of the signal";
        expect_terminal_given_back(t, run);
    }
}

// The line reads "pid (name) state ...". The name may itself hold blanks and brackets, so the
// search runs from the end for the last ')', and the state letter is two places on. T means
// stopped. A process that is gone gives an empty line and so false.
bool process_stopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'T';
}

TEST(Pty, AfterAStopTheProgramTakesTheTerminalBackAndRepaints) {
    Scratch run;
    Tmux t(80, 25, run.script(TERMDEMO, "xterm-256color"));
    ASSERT_TRUE(wait_shows(t, "FIELD:"));
    // The comma expression sends SIGSTOP and yields false, so the poll repeats until the state is
    // really T. SIGSTOP cannot be caught, which leaves the program no chance to tidy up the
    // terminal first.
    ASSERT_TRUE(eventually(
        [&] { return process_stopped(run.pid()) || (::kill(run.pid(), SIGSTOP), false); }));
    // While it is stopped, a shell resets the modes and the screen is wiped.
    const std::string tty = t.format("#{pane_tty}");
    shell("stty -F " + tty + " sane; printf '\\033[2J' > " + tty);
    // The text must be seen to vanish first; otherwise the check after SIGCONT could be met by the
    // old screen.
    ASSERT_TRUE(eventually([&] { return !shows(t, "FIELD:"); }));
    ::kill(run.pid(), SIGCONT);
    EXPECT_TRUE(wait_shows(t, "FIELD:")) << "repainted";
    t.send_bytes("z");
    EXPECT_TRUE(wait_shows(t, "FIELD: z")) << "raw mode again: no echo, no line buffering";
    t.send_bytes("\x1b[21~");
    EXPECT_EQ(run.status(), 0);
    EXPECT_TRUE(eventually([&] { return run.has("after"); }));
    EXPECT_EQ(run.read("before"), run.read("after"));
}

// Here a missing entry means success, the reverse of process_stopped(). A zombie (Z) counts as
// gone too: it has ended and just waits for its parent to collect it.
bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

TEST(Pty, ClosingTheTerminalEndsTheProgramAtOnce) {
    Scratch run;
    Tmux t(80, 25, run.script(CFGTOVA_BINARY, "xterm-256color"));
    ASSERT_TRUE(eventually([&] { return t.format("#{alternate_on}") == "1"; }));
    const pid_t pid = run.pid();
    ASSERT_GT(pid, 0);
    t.kill_pane();
    // The limit of 5 seconds is for the hangup to arrive and the program to end.
    EXPECT_TRUE(eventually([&] { return process_gone(pid); }, 5));
}

// A pty of our own, for what tmux hides: the bytes themselves and an end of
// input that comes without SIGHUP.
struct PtyChild {
    // -1 in either field means there is nothing to clean up. A test that closes the master or
    // collects the child itself must put -1 back, or the destructor would act on a number that may
    // have been reused.
    pid_t pid = -1;
    int master = -1;
    explicit PtyChild(const char* program, bool block_hangup = false,
                      const char* term = "xterm-256color") {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        // The child gets the new terminal as its controlling terminal and as its standard streams,
        // with the size already set when the program starts. On failure pid is -1, which the tests
        // check for first.
        pid = ::forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            // A blocked signal stays blocked across exec, so the program starts with SIGHUP held
            // back and a closed master shows itself as the end of input.
            if (block_hangup) {
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, SIGHUP);
                ::sigprocmask(SIG_BLOCK, &set, nullptr);
            }
            ::setenv("TERM", term, 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::execl(program, program, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~PtyChild() {
        if (master >= 0) ::close(master);
        // A result of 0 means the child is still running, so it is killed and then waited for,
        // which leaves no zombie behind.
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Everything the program writes until it has been quiet for `quiet`.
    std::string read_quiet(std::chrono::milliseconds quiet = 300ms) const {
        std::string out;
        pollfd p{master, POLLIN, 0};
        char buf[8192];
        // The wait starts afresh after each chunk, so a program that keeps writing can hold this
        // longer than quiet. What is read is used up: the next call returns just what came later,
        // and the tests rely on that to tie output to a key.
        while (::poll(&p, 1, static_cast<int>(quiet.count())) > 0) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    void write(std::string_view s) const { (void)::write(master, s.data(), s.size()); }
};

TEST(Pty, BellRingsTheTerminal) {
    PtyChild child(TERMDEMO);
    ASSERT_GT(child.pid, 0);
    // This also drains the opening screen, so a bell byte found later belongs to the key.
    ASSERT_NE(child.read_quiet().find("FIELD:"), std::string::npos);
    child.write("\x07");  // Ctrl-G: termdemo rings the bell
    const std::string out = child.read_quiet();
    EXPECT_NE(out.find('\a'), std::string::npos) << visible(out);
    child.write("a");
    EXPECT_EQ(child.read_quiet().find('\a'), std::string::npos) << "a plain key rings nothing";
}

TEST(Pty, XtermIsAskedForAltAsEscAndGetsItsModeBack) {
    for (const char* term : {"xterm-256color", "linux"}) {
        SCOPED_TRACE(term);
        const bool xterm = std::string(term) != "linux";
        PtyChild child(TERMDEMO, false, term);
        ASSERT_GT(child.pid, 0);
        const std::string enter = child.read_quiet();
        // Comparing with xterm checks both ways: the sequence must be there for xterm and must be
        // missing for the Linux console. Mode 1036 makes xterm send Alt as a leading Esc; s saves
        // the old setting, h turns it on and the r checked below restores it.
        EXPECT_EQ(enter.find("\x1b[?1036s\x1b[?1036h") != std::string::npos, xterm);
        EXPECT_NE(enter.find("\x1b>"), std::string::npos) << "keypad in numeric mode";
        child.write("\x1b[21~");
        const std::string leave = child.read_quiet();
        EXPECT_EQ(leave.find("\x1b[?1036r") != std::string::npos, xterm);
        // The Linux console has no alternate screen: it is cleared instead.
        EXPECT_NE(leave.find(xterm ? "\x1b[?1049l" : "\x1b[H\x1b[J"), std::string::npos)
            << visible(leave);
    }
}

TEST(Pty, EndOfInputEndsTheProgramEvenWithoutHangup) {
    PtyChild child(CFGTOVA_BINARY, /*block_hangup=*/true);
    ASSERT_GT(child.pid, 0);
    // Output shows that the program is up and drawing before its terminal is taken away.
    ASSERT_FALSE(child.read_quiet().empty());
    ::close(child.master);
    child.master = -1;
    int status = 0;
    rusage usage{};
    // wait4 collects the child and also reports the processor time it used, which the last check
    // needs.
    const bool ended =
        eventually([&] { return ::wait4(child.pid, &status, WNOHANG, &usage) > 0; }, 5);
    ASSERT_TRUE(ended) << "still running on a dead terminal";
    child.pid = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // User and system time together, in seconds. A loop that kept reading a dead input would use
    // processor time all the while, whereas a clean end needs far less than a second.
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 1.0) << "spun on the dead input";
}

// Runs the program without a terminal; its status, stdout and stderr.
struct Result {
    int status;
    std::string out, err;
};
// args goes to the shell unquoted, so it can hold several arguments or, as '', one empty argument.
// Output and errors go to files, which leaves the status from echo as the sole text that shell()
// returns.
Result run_plain(const std::string& args, const std::string& env = "") {
    char tmpl[] = "/tmp/cfgtova-plain-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string cmd = env + " " + CFGTOVA_BINARY + " " + args + " </dev/null >" + dir +
                            "/out 2>" + dir + "/err; echo $?";
    Result r{std::atoi(shell(cmd).c_str()), "", ""};
    std::ifstream o(dir + "/out"), e(dir + "/err");
    std::stringstream so, se;
    so << o.rdbuf();
    se << e.rdbuf();
    r.out = so.str();
    r.err = se.str();
    fs::remove_all(dir);
    return r;
}

TEST(Program, HelpAndVersionPrintAndSucceedOtherArgumentsFail) {
    const Result help = run_plain("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* part :
         {"F1", "F5", "F6", "F10", "Enter", "TOVA.EXE", "TOVA.CFG", ".TPL", "current directory",
          "TOVA_DRIVE_A", "TOVA_DRIVE_B", "/media/floppy0", "F10 for themselves"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    const Result version = run_plain("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("cfgtova ") + CFGTOVA_VERSION_TEXT + "\n");
    // Each of these must give status 2, nothing on stdout and the help text on stderr. Two options
    // that are valid alone are refused together.
    for (const char* bad : {"-h", "--bogus", "file.tpl", "--help --version", "''"}) {
        const Result r = run_plain(bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "") << bad;
        EXPECT_EQ(r.err, help.out) << bad;
    }
}

TEST(Program, WithoutAUsableTerminalItSaysSoInOneLine) {
    const Result no_tty = run_plain("");
    EXPECT_EQ(no_tty.status, 2);
    // run_plain() keeps the final newline, so one line counts as 1 here; Scratch::read() cuts it,
    // so the same count is 0 below.
    EXPECT_EQ(std::count(no_tty.err.begin(), no_tty.err.end(), '\n'), 1) << no_tty.err;
    EXPECT_NE(no_tty.err.find("terminal"), std::string::npos);
    for (const char* term : {"no-such-terminal", "dumb", ""}) {
        SCOPED_TRACE(term);
        Scratch run;
        Tmux t(80, 25, run.script(CFGTOVA_BINARY, term));
        EXPECT_EQ(run.status(), 2);
        const std::string err = run.read("stderr");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 0) << err;  // one line, newline cut
        // rfind with position 0 matches just at the start, so this tests for a prefix.
        EXPECT_EQ(err.rfind("cfgtova: ", 0), 0u) << err;
        EXPECT_TRUE(eventually([&] { return run.has("after"); }));
        EXPECT_EQ(run.read("before"), run.read("after"));
        EXPECT_EQ(t.format("#{alternate_on}"), "0");
    }
}

}  // namespace
