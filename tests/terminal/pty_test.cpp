// The terminal host in a real terminal emulator: termdemo (a display of our
// own) and the real cfgtova run in a tmux pane. What tmux shows is read
// back: glyphs, colours, the layout at 80 x 24, the too-small message; keys
// go in as xterm and the Linux console send them; the terminal must come
// back as it was after F10 and after signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "hosts/terminal/cellmap.h"
#include "hosts/terminal/host.h"
#include "hosts/terminal/terminfo.h"
#include "jobshell.h"
#include "keyprint.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

namespace {

using namespace support;
using namespace hosts::term;
using namespace std::chrono_literals;

// The program in an 80 x `rows` tmux pane with TERM and the locale given.
std::unique_ptr<Terminal> in_pane(const std::string& program, const std::string& term,
                                  const std::string& locale = "C.UTF-8", int rows = 25,
                                  std::vector<std::string> env = {}) {
    return start_program(
        Backend::Tmux,
        {.argv = {program}, .term = term, .locale = locale, .rows = rows, .env = std::move(env)});
}

// The program on a pty of the test's own, its standard error there too.
std::unique_ptr<Terminal> on_pty(const std::string& program, const std::string& term,
                                 Hangup hangup = Hangup::Sent) {
    return start_program(
        Backend::Pty,
        {.argv = {program}, .term = term, .hangup = hangup, .stderr_on_screen = true});
}

// What the program writes once it has taken `keys`, until it is quiet.
std::string written_after(Terminal& t, std::string_view keys) {
    const std::size_t before = t.output().size();
    t.send(keys);
    t.settle();
    return t.output().substr(before);
}

struct Look {
    const char* term;
    const char* locale;
    const char* no_color = nullptr;  // NO_COLOR's value, unset when null
};

TEST(Pty, GlyphsAndColoursReadBackFromTheTerminal) {
    for (const Look look :
         {Look{"tmux-256color", "C.UTF-8"}, Look{"xterm", "C.UTF-8"}, Look{"vt100", "C.UTF-8"},
          Look{"xterm-256color", "C"}, Look{"xterm-256color", "C.UTF-8", "1"},
          Look{"xterm-256color", "C.UTF-8", ""}}) {
        SCOPED_TRACE(std::string(look.term) + " " + look.locale +
                     (look.no_color ? std::string(" NO_COLOR='") + look.no_color + "'" : ""));
        std::string error;
        std::optional<TermCaps> caps = load_caps(look.term, error);
        ASSERT_TRUE(caps) << error;
        const bool utf8 = std::string(look.locale) != "C";
        // Set and not empty: the look of a terminal without colours.
        if (look.no_color != nullptr && *look.no_color != 0) caps->colors = 0;
        std::vector<std::string> env;
        if (look.no_color != nullptr) env.push_back(std::string("NO_COLOR=") + look.no_color);
        const auto run = in_pane(TERMDEMO, look.term, look.locale, 25, env);
        Terminal& t = *run;
        ASSERT_TRUE(t.wait_shows("FIELD:"));
        const Grid grid = t.cells();
        int bad = 0;
        for (int b = 0; b < 256; ++b) {
            const Cell& cell = grid[static_cast<std::size_t>(b / 64)][b % 64];
            const std::string want = host_glyph(*caps, utf8, static_cast<std::uint8_t>(b));
            if (cell.glyph != want && ++bad < 5)
                ADD_FAILURE() << "byte " << b << ": '" << visible(cell.glyph) << "' not '"
                              << visible(want) << "'";
        }
        const ColorMode mode = color_mode_for(caps->colors);
        for (int a = 0; a < 256; ++a) {
            const Cell& cell = grid[static_cast<std::size_t>(5 + a / 64)][a % 64];
            const Style want = style_of(static_cast<std::uint8_t>(a), mode);
            if (!looks_as(cell, want) && ++bad < 10)
                ADD_FAILURE() << "attribute " << a << ": fg " << cell.fg << " bg " << cell.bg
                              << " bold " << cell.bold << " blink " << cell.blink << " rev "
                              << cell.reverse << "; want fg " << want.fg << " bg " << want.bg
                              << " bold " << want.bold;
        }
        EXPECT_EQ(bad, 0);
        t.send("\x1b[21~");
        EXPECT_EQ(t.status(), 0);
    }
}

TEST(Pty, KeysAsXtermAndTheLinuxConsoleSendThem) {
    struct Keys {
        const char* term;
        std::vector<std::string> sent;
        const char* codes;
    };
    const Keys cases[] = {
        {"xterm-256color",
         {"\x1bOP", "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1bOA", "\x1b[1;5P", "\x1b[15~",
          "\x1b[17~"},
         "3B00 4800 5000 4B00 4D00 4800 5E00 3F00 4000"},
        {"linux",
         {"\x1b[[A", "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1b[[E", "\x1b[17~", "\x1b[1~",
          "\x1b[4~"},
         "3B00 4800 5000 4B00 4D00 3F00 4000 4700 4F00"},
        // No kf keys in terminfo: the SCO forms are built in.
        {"ansi",
         {"\x1b[M", "\x1b[N", "\x1b[P", "\x1b[Q", "\x1b[U", "\x1b[X", "\x1b[Y", "\x1b[k", "\x1b[A"},
         "3B00 3C00 3E00 3F00 4300 8600 5400 5E00 4800"},
    };
    for (const Keys& c : cases) {
        SCOPED_TRACE(c.term);
        const auto run = in_pane(TERMDEMO, c.term);
        Terminal& t = *run;
        ASSERT_TRUE(t.wait_shows("FIELD:"));
        for (const std::string& k : c.sent) t.send(k);
        EXPECT_TRUE(t.wait_shows(std::string("KEYS: ") + c.codes)) << t.text()[10];
        // A lone Esc, then Alt+x, then Ctrl-S, Ctrl-Q and Ctrl-O as keys: no
        // flow control, no discard.
        t.send("\x1b");
        EXPECT_TRUE(t.wait_shows(" 001B")) << t.text()[10];
        t.send("\x1bx\x13\x11\x0f");
        EXPECT_TRUE(t.wait_shows(" 001B 2D00 0013 0011 000F")) << t.text()[10];
        t.send(std::string(c.term) == "ansi" ? "\x1b[V" : "\x1b[21~");
        EXPECT_EQ(t.status(), 0);
    }
}

// A glyph of several UTF-8 bytes followed by a repeat of it (CSI n b).
bool repeats_a_wide_glyph(const std::string& out) {
    for (std::size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 1)) {
        std::size_t end = i + 2;
        while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
        if (end == i + 2 || end >= out.size() || out[end] != 'b' || i == 0) continue;
        std::size_t lead = i - 1;
        while (lead > 0 && (static_cast<unsigned char>(out[lead]) & 0xC0) == 0x80) --lead;
        if (lead < i - 1 && static_cast<unsigned char>(out[lead]) >= 0xC0) return true;
    }
    return false;
}

// A glyph of one byte followed by a repeat of it.
bool repeats_an_ascii_glyph(const std::string& out) {
    for (std::size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 1)) {
        std::size_t end = i + 2;
        while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
        if (end == i + 2 || end >= out.size() || out[end] != 'b' || i == 0) continue;
        const auto before = static_cast<unsigned char>(out[i - 1]);
        if (before >= 0x20 && before < 0x7F) return true;
    }
    return false;
}

// Until the terminal has answered, no glyph is repeated, so no frame is
// wrong on one that draws repeats badly, however late it answers (here
// later than the first frame's wait); then only the kind it drew right.
// One that stays silent past the patience gets the ASCII repeat.
TEST(Pty, NoGlyphRepeatedBeforeTheTerminalShowsItDrawsItRight) {
    struct Case {
        const char* what;
        std::string answers;  // none: silent
        bool ascii, others;
    };
    const Case cases[] = {
        {"every repeat right", "\x1b[3;4R\x1b[4;4R", true, true},
        {"tmux before 3.5", "\x1b[3;4R\x1b[4;2R", true, false},
        {"GNU screen", "\x1b[3;2R\x1b[4;2R", false, false},
        {"silent", "", true, false},
    };
    std::string error;
    const std::string question = RepeatProbe(*load_caps("xterm-256color", error), true).question();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = start_program(Backend::Pty, {.argv = {CFGTOVA_BINARY}});
        Terminal& t = *run;
        ASSERT_TRUE(t.wait_shows("(unnamed)"));
        t.settle(50ms);
        const std::string first = t.output();
        const std::size_t asked = first.find(question);
        ASSERT_NE(asked, std::string::npos);
        const std::string drawn = first.substr(asked + question.size());
        EXPECT_FALSE(repeats_an_ascii_glyph(drawn)) << visible(drawn);
        EXPECT_FALSE(repeats_a_wide_glyph(drawn)) << visible(drawn);
        if (c.answers.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(kAnswerPatienceMs + 100));
        t.send(c.answers);
        t.settle(50ms);
        const std::string again = written_after(t, "\x0c");  // Ctrl-L: the whole form
        ASSERT_TRUE(t.shows("(unnamed)"));
        EXPECT_EQ(repeats_an_ascii_glyph(again), c.ascii) << visible(again);
        EXPECT_EQ(repeats_a_wide_glyph(again), c.others) << visible(again);
        t.send("\x1b[21~");
        EXPECT_EQ(t.status(), 0);
    }
}

// A terminal that answers the host's question about repeats gets the line
// glyphs of the Make a Disk box repeated; one that never answers does not,
// and gets the form all the same without a key. Keys typed before the
// answer are kept, in order.
TEST(Pty, LineGlyphsRepeatedOnlyWhereTheTerminalShowedItDrawsThem) {
    std::string error;
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answering" : "silent");
        const auto run = start_program(
            Backend::Pty, {.argv = {CFGTOVA_BINARY}, .term = "xterm-256color", .answers = answers});
        Terminal& t = *run;
        t.type("Owl");
        ASSERT_TRUE(t.wait_shows("Who are we calling? Owl")) << t.screen();
        t.settle();
        const std::string question =
            RepeatProbe(*load_caps("xterm-256color", error), true).question();
        const std::size_t asked = t.output().find(question);
        ASSERT_NE(asked, std::string::npos) << "asked once at start";
        if (!answers) {
            EXPECT_FALSE(repeats_a_wide_glyph(t.output().substr(asked + question.size())));
        }
        const std::string box = written_after(t, "\x1bOP");
        ASSERT_TRUE(t.shows("Copy files to which drive?")) << t.screen();
        EXPECT_EQ(repeats_a_wide_glyph(box), answers) << visible(box);
        t.send("\x1b");
        ASSERT_TRUE(eventually([&] { return !t.shows("Copy files to which drive?"); }));
        t.send("\x1b[21~");
        EXPECT_EQ(t.status(), 0);
    }
}

// The probe's answers as a terminal or a slow link may give them, with keys
// around them: every key typed reaches the first answer, and nothing of the
// answers does.
TEST(Pty, NothingTheTerminalAnswersIsTypedAndNoKeyIsLost) {
    struct Piece {
        std::string bytes;
        int pause_ms = 0;  // after them
    };
    struct Case {
        const char* what;
        std::vector<Piece> sent;
        std::string typed;  // what the first answer shows then
    };
    const std::string both = "\x1b[3;4R\x1b[4;4R";
    const Case cases[] = {
        {"an Esc just before the answers", {{"\x1b", 5}, {both}}, "\u2190"},
        {"an Esc long before the answers", {{"\x1b", 60}, {both}}, "\u2190"},
        {"the answer split by 40 ms", {{"\x1b[3", 40}, {";4R"}}, ""},
        {"split after its ESC by 100 ms", {{"\x1b", 100}, {"[3;4R"}}, ""},
        {"malformed", {{"\x1b[3;x4R"}}, ""},
        {"an Esc, then a split answer", {{"\x1b\x1b[3;", 40}, {"4R\x1b[4;4R"}}, "\u2190"},
        {"typing between the answers", {{"\x1b[3;4RO"}, {"w", 30}, {"l\x1b[4;4R"}}, "Owl"},
    };
    std::string error;
    const std::string question = RepeatProbe(*load_caps("xterm-256color", error), true).question();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = start_program(Backend::Pty, {.argv = {CFGTOVA_BINARY}});
        Terminal& t = *run;
        ASSERT_TRUE(eventually([&] { return t.output().find(question) != std::string::npos; }))
            << "asked";
        for (const Piece& p : c.sent) {
            t.send(p.bytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(p.pause_ms));
        }
        t.send("Z");
        const std::string want = "\u2588 Who are we calling? " + c.typed + "Z ";
        EXPECT_TRUE(eventually([&] { return t.text()[1].rfind(want, 0) == 0; }, 3)) << t.text()[1];
        t.send("\x1b[21~");
        EXPECT_EQ(t.status(), 0);
    }
}

TEST(Pty, EightyByTwentyFourShowsAllButTheSpareRow) {
    const auto run = in_pane(TERMDEMO, "xterm-256color", "C.UTF-8", 24);
    Terminal& t = *run;
    ASSERT_TRUE(t.wait_shows("FIELD:"));
    const std::vector<std::string> rows = t.text();
    EXPECT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[23], "ROW24 the last row") << "the last row shows, a row higher";
    EXPECT_EQ(rows[10], "KEYS:");
    EXPECT_EQ(rows[12], "FIELD:");
    t.send("ok");
    EXPECT_TRUE(t.wait_shows("FIELD: ok"));
    EXPECT_EQ(t.cursor(), (Cursor{12, 9, true}));
    t.send("\x1b[21~");
    EXPECT_EQ(t.status(), 0);
}

TEST(Pty, TooSmallShowsAMessageAndDropsKeysTypedUnderIt) {
    const auto run = in_pane(TERMDEMO, "xterm-256color");
    Terminal& t = *run;
    ASSERT_TRUE(t.wait_shows("FIELD:"));
    for (auto [cols, rows] : {std::pair{60, 25}, std::pair{80, 23}}) {
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
        t.resize(cols, rows);
        ASSERT_TRUE(t.wait_shows("at least 80 columns"));
        EXPECT_FALSE(t.shows("FIELD:"));
        t.send("q");
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(t.shows("at least 80 columns")) << "a key does not bring the form back";
        t.resize(80, 25);
        ASSERT_TRUE(t.wait_shows("FIELD:"));
        t.send("z");
        ASSERT_TRUE(t.wait_shows("FIELD: z"));
        EXPECT_FALSE(t.shows("FIELD: qz")) << "a key typed under the message was kept";
        t.send("\b");
        EXPECT_TRUE(eventually([&] { return t.text()[12] == "FIELD:"; }));
    }
    EXPECT_EQ(t.cells()[0][1].glyph, "\u263A") << "repainted whole";
    t.send("\x1b[21~");
    EXPECT_EQ(t.status(), 0);
}

TEST(Pty, EscInAnAnswerShowsAsItsGlyph) {
    for (const char* program : {TERMDEMO, CFGTOVA_BINARY}) {
        SCOPED_TRACE(program);
        const auto run = in_pane(program, "xterm-256color");
        Terminal& t = *run;
        ASSERT_TRUE(eventually([&] { return t.text().size() > 5 && !t.text()[1].empty(); }));
        const std::vector<std::string> before = t.text();
        t.send("\x1b");  // a lone Esc, typed into the answer
        std::this_thread::sleep_for(150ms);
        t.send("[2J");
        std::this_thread::sleep_for(150ms);
        t.send("\x1b");
        std::this_thread::sleep_for(150ms);
        t.send("[1;1H");
        ASSERT_TRUE(t.wait_shows("\u2190[2J\u2190[1;1H"));
        const std::vector<std::string> after = t.text();
        int changed = 0;
        for (std::size_t r = 0; r < before.size() && r < after.size(); ++r)
            changed += before[r] != after[r];
        EXPECT_LE(changed, 3) << "only the answer's row and its help changed";
        t.send("\x1b[21~");
        EXPECT_EQ(t.status(), 0);
    }
}

TEST(Pty, RealProgramGivesTheTerminalBackAfterF10) {
    const auto run = in_pane(CFGTOVA_BINARY, "xterm-256color");
    Terminal& t = *run;
    ASSERT_TRUE(eventually([&] { return t.modes().alternate_screen; }));
    EXPECT_FALSE(t.ended());
    t.send("\x1b[21~");
    EXPECT_EQ(t.status(), 0);
    EXPECT_EQ(t.terminal_given_back(), "");
}

TEST(Pty, RealProgramGivesTheTerminalBackOnSignals) {
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(strsignal(sig));
        const auto run = in_pane(CFGTOVA_BINARY, "xterm-256color");
        Terminal& t = *run;
        ASSERT_TRUE(eventually([&] { return t.modes().alternate_screen; }));
        ASSERT_GT(t.pid(), 0);
        ::kill(t.pid(), sig);
        EXPECT_EQ(t.status(), 128 + sig) << "died of the signal";
        EXPECT_EQ(t.terminal_given_back(), "");
    }
}

TEST(Pty, AfterAStopTheProgramTakesTheTerminalBackAndRepaints) {
    const auto run = in_pane(TERMDEMO, "xterm-256color");
    Terminal& t = *run;
    ASSERT_TRUE(t.wait_shows("FIELD:"));
    ASSERT_TRUE(eventually(
        [&] { return process_state(t.pid()) == 'T' || (::kill(t.pid(), SIGSTOP), false); }));
    // While it is stopped, a shell resets the modes and the screen is wiped.
    const std::string tty = t.tty();
    shell("stty -F " + tty + " sane; printf '\\033[2J' > " + tty);
    const std::string sane = shell("stty -F " + tty + " -g");
    ASSERT_TRUE(eventually([&] { return !t.shows("FIELD:"); }));
    ::kill(t.pid(), SIGCONT);
    EXPECT_TRUE(t.wait_shows("FIELD:")) << "repainted";
    t.send("z");
    EXPECT_TRUE(t.wait_shows("FIELD: z")) << "raw mode again: no echo, no line buffering";
    t.send("\x1b[21~");
    EXPECT_EQ(t.status(), 0);
    EXPECT_EQ(shell("stty -F " + tty + " -g"), sane) << "the modes it went on with are given back";
}

std::string describe_cells(const Grid& grid) {
    std::string out;
    for (const auto& row : grid) {
        for (const Cell& c : row)
            out += c.glyph + std::to_string(c.fg) + "/" + std::to_string(c.bg) +
                   (c.bold ? "b" : "") + (c.blink ? "k" : "") + (c.reverse ? "r" : "") + " ";
        out += "\n";
    }
    return out;
}

TEST(JobControl, SuspendGivesTheTerminalBackAndFgRepaintsItAsItWas) {
    JobShell sh;
    Terminal& t = sh.pane();
    ASSERT_TRUE(sh.start_program());
    t.type("Board");
    ASSERT_TRUE(t.wait_shows("Board"));
    const std::vector<std::string> text = t.text();
    const std::string look = describe_cells(t.cells());
    const Cursor cursor = t.cursor();

    t.send("\x1a");  // Ctrl-Z
    ASSERT_TRUE(t.wait_shows("Stopped"));
    EXPECT_EQ(t.modes(), Modes{});
    EXPECT_TRUE(t.cursor().visible);
    EXPECT_EQ(sh.modes_changed(), "") << "the shell's modes while stopped";
    sh.line("fg");
    EXPECT_TRUE(eventually([&] { return t.text() == text; })) << side_by_side(t.text(), text);
    EXPECT_EQ(describe_cells(t.cells()), look);
    EXPECT_EQ(t.cursor(), cursor);
    t.type("X");
    EXPECT_TRUE(t.wait_shows("BoardX")) << "Ctrl-Z reached no answer\n" << t.screen();

    // Ctrl-C still works while only the too-small message shows.
    t.resize(60, 25);
    ASSERT_TRUE(t.wait_shows("at least 80"));
    t.send("\x03");
    EXPECT_TRUE(sh.shows_status(130)) << t.screen();
    t.resize(80, 25);
    EXPECT_EQ(sh.modes_changed(), "");
    EXPECT_EQ(t.modes(), Modes{});
    EXPECT_TRUE(t.cursor().visible);
    EXPECT_EQ(entries(sh.dir()), (std::vector<std::string>{"modes.now", "modes.shell"}))
        << "no temporary left";
}

TEST(JobControl, QuitAndTheCharactersSttySetsEndTheProgramByTheirSignal) {
    JobShell sh;
    Terminal& t = sh.pane();
    ASSERT_TRUE(sh.start_program());
    t.send("\x1c");  // Ctrl-\, QUIT
    EXPECT_TRUE(sh.shows_status(131)) << t.screen();
    EXPECT_EQ(sh.modes_changed(), "");

    // INTR moved to Ctrl-B: Ctrl-C is a key like any other, Ctrl-B ends.
    sh.line("stty intr ^B; stty -g > modes.shell");
    ASSERT_TRUE(sh.start_program());
    t.send("\x03");
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(t.shows("(unnamed)")) << "Ctrl-C did not end the program";
    t.send("\x02");
    EXPECT_TRUE(sh.shows_status(130)) << t.screen();
    EXPECT_EQ(sh.modes_changed(), "");
}

// Ctrl-C while a large TOVA.EXE is being copied onto drive A: (a folder):
// the program ends by SIGINT and leaves the old file or the whole new one,
// and no temporary, here or on the target.
TEST(JobControl, InterruptDuringACopyLeavesNoTemporary) {
    JobShell sh;
    Terminal& t = sh.pane();
    const std::string new_exe = pattern(32u << 20, 3), old_exe = pattern(1u << 20, 5);
    const fs::path floppy = sh.dir() / "floppy";
    fs::create_directory(floppy);
    write_file(floppy / "TOVA.EXE", old_exe);
    write_file(sh.dir() / "TOVA.EXE", new_exe);
    const auto temporaries = [](const fs::path& d) {
        std::vector<std::string> found;
        for (const std::string& name : entries(d))
            if (name.rfind("~TV", 0) == 0 || name.find(".tmp-") != std::string::npos)
                found.push_back(name);
        return found;
    };
    sh.line("export TOVA_DRIVE_A=" + floppy.string());
    ASSERT_TRUE(sh.start_program());
    t.send("\x1bOP");
    ASSERT_TRUE(t.wait_shows("Copy files to which drive?"));
    t.send("a");
    ASSERT_TRUE(t.wait_shows("ready in drive A:?"));
    t.send("y");
    EXPECT_TRUE(eventually([&] { return !temporaries(floppy).empty(); }, 10))
        << "the copy was never seen at work";
    t.send("\x03");
    EXPECT_TRUE(sh.shows_status(130)) << t.screen();
    EXPECT_EQ(temporaries(floppy), std::vector<std::string>{});
    EXPECT_EQ(temporaries(sh.dir()), std::vector<std::string>{});
    const std::string got = read_file(floppy / "TOVA.EXE");
    EXPECT_TRUE(got == old_exe || got == new_exe) << got.size() << " bytes";
    EXPECT_EQ(sh.modes_changed(), "");
}

// F10 and a command typed behind it in one write: the command is the
// shell's.
TEST(JobControl, TypeAheadAfterF10StaysForTheShell) {
    JobShell sh;
    Terminal& t = sh.pane();
    ASSERT_TRUE(sh.start_program());
    t.send("\x1b[21~echo typed-ahead\r");
    EXPECT_TRUE(sh.shows_status(0)) << t.screen();
    const std::vector<std::string> rows = t.text();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "typed-ahead"), rows.end()) << t.screen();
}

TEST(Pty, ClosingTheTerminalEndsTheProgramAtOnce) {
    const auto run = in_pane(CFGTOVA_BINARY, "xterm-256color");
    Terminal& t = *run;
    ASSERT_TRUE(eventually([&] { return t.modes().alternate_screen; }));
    const pid_t pid = t.pid();
    ASSERT_GT(pid, 0);
    t.hang_up();
    EXPECT_TRUE(eventually([&] { return !process_alive(pid); }, 5));
}

TEST(Pty, BellRingsTheTerminal) {
    const auto run = on_pty(TERMDEMO, "xterm-256color");
    Terminal& t = *run;
    ASSERT_GT(t.pid(), 0);
    ASSERT_TRUE(t.wait_shows("FIELD:"));
    t.settle();
    const std::string out = written_after(t, "\x07");  // Ctrl-G: termdemo rings the bell
    EXPECT_NE(out.find('\a'), std::string::npos) << visible(out);
    EXPECT_EQ(written_after(t, "a").find('\a'), std::string::npos) << "a plain key rings nothing";
}

TEST(Pty, XtermIsAskedForAltAsEscAndGetsItsModeBack) {
    for (const char* term : {"xterm-256color", "linux"}) {
        SCOPED_TRACE(term);
        const bool xterm = std::string(term) != "linux";
        const auto run = on_pty(TERMDEMO, term);
        Terminal& t = *run;
        ASSERT_GT(t.pid(), 0);
        t.settle();
        const std::string enter = t.output();
        EXPECT_EQ(enter.find("\x1b[?1036s\x1b[?1036h") != std::string::npos, xterm);
        EXPECT_NE(enter.find("\x1b>"), std::string::npos) << "keypad in numeric mode";
        const std::string leave = written_after(t, "\x1b[21~");
        EXPECT_EQ(leave.find("\x1b[?1036r") != std::string::npos, xterm);
        // The Linux console has no alternate screen: it is cleared instead.
        EXPECT_NE(leave.find(xterm ? "\x1b[?1049l" : "\x1b[H\x1b[J"), std::string::npos)
            << visible(leave);
    }
}

TEST(Pty, EndOfInputEndsTheProgramEvenWithoutHangup) {
    const auto run = on_pty(CFGTOVA_BINARY, "xterm-256color", Hangup::Blocked);
    Terminal& t = *run;
    ASSERT_GT(t.pid(), 0);
    t.settle();
    ASSERT_FALSE(t.output().empty());
    t.hang_up();
    const std::optional<Exit> end = t.wait_exit(5);
    ASSERT_TRUE(end) << "still running on a dead terminal";
    EXPECT_EQ(end->status, 1) << "exited, not killed";
    EXPECT_LT(end->cpu_seconds, 1.0) << "spun on the dead input";
}

// The cells of two terminals that differ in what they show (for a blank,
// only its colour, unless it is past the last cell tmux holds of a row in
// `pane`); empty when none does.
std::string differences(const Grid& a, const Grid& pane) {
    const Grid& b = pane;
    std::string out;
    for (std::size_t r = 0; r < a.size() && r < b.size(); ++r)
        for (std::size_t c = 0; c < a[r].size() && c < b[r].size(); ++c) {
            const Cell& x = a[r][c];
            const Cell& y = b[r][c];
            const bool same =
                x.glyph == " " && y.glyph == " "
                    ? blank_colour(x.fg, x.bg, x.reverse) == blank_colour(y.fg, y.bg, y.reverse) ||
                          past_written(b[r], c)
                    : x == y;
            if (!same && out.size() < 400)
                out += "(" + std::to_string(r) + "," + std::to_string(c) + ") '" + x.glyph +
                       "' fg " + std::to_string(x.fg) + " bg " + std::to_string(x.bg) + " / '" +
                       y.glyph + "' fg " + std::to_string(y.fg) + " bg " + std::to_string(y.bg) +
                       "\n";
        }
    if (a.size() != b.size()) out += "rows differ in number\n";
    return out;
}

// The terminal of the tests in both its backends: tmux and the emulator on
// a pty show the same program alike, keys and a resize included, and agree
// on its modes and its end.
TEST(Terminal, BothBackendsShowAProgramAlike) {
    for (const char* term : {"xterm-256color", "vt100"}) {
        SCOPED_TRACE(term);
        const std::unique_ptr<Terminal> pane =
            start_program(Backend::Tmux, {.argv = {TERMDEMO}, .term = term});
        const std::unique_ptr<Terminal> pty =
            start_program(Backend::Pty, {.argv = {TERMDEMO}, .term = term});
        const auto alike = [&](const std::string& shown) {
            EXPECT_TRUE(pane->wait_shows(shown)) << pane->screen();
            EXPECT_TRUE(pty->wait_shows(shown)) << pty->screen();
            EXPECT_EQ(pty->text(), pane->text()) << side_by_side(pty->text(), pane->text());
            EXPECT_EQ(differences(pty->cells(), pane->cells()), "");
            EXPECT_EQ(pty->cursor(), pane->cursor());
            EXPECT_EQ(pty->modes(), pane->modes());
        };
        alike("FIELD:");
        for (Terminal* t : {pane.get(), pty.get()}) {
            t->keys({"Up", "F1"});
            t->type("ok");
        }
        alike("FIELD: ok");
        for (Terminal* t : {pane.get(), pty.get()}) t->resize(60, 25);
        alike("at least 80 columns");
        for (Terminal* t : {pane.get(), pty.get()}) t->resize(80, 25);
        alike("FIELD: ok");
        for (Terminal* t : {pane.get(), pty.get()}) {
            t->keys({"F10"});
            EXPECT_EQ(t->status(), 0);
            // vt100 has no alternate screen: the program clears the shell's.
            EXPECT_EQ(std::string(term) == "vt100" ? t->modes_changed() : t->terminal_given_back(),
                      "");
            EXPECT_EQ(t->stderr_text(), "");
            EXPECT_NE(t->output().find("FIELD:"), std::string::npos);
        }
    }
}

// Runs the program without a terminal; its status, stdout and stderr.
struct Result {
    int status;
    std::string out, err;
};
Result run_plain(const std::string& args, const std::string& env = "") {
    const TempDir dir;
    const std::string out = (dir.path() / "out").string(), err = (dir.path() / "err").string();
    const std::string cmd =
        env + " " + CFGTOVA_BINARY + " " + args + " </dev/null >" + out + " 2>" + err + "; echo $?";
    return {std::atoi(shell(cmd).c_str()), read_file(out), read_file(err)};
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
    // A bad argument is said in one line (and a hint), never with the help.
    for (const char* bad : {"-h", "--bogus", "file.tpl", "''"}) {
        const Result r = run_plain(bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "") << bad;
        EXPECT_EQ(r.err.rfind("cfgtova: ", 0), 0u) << bad;
        EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 2) << bad;
    }
}

TEST(Program, WithoutAUsableTerminalItSaysSoInOneLine) {
    const Result no_tty = run_plain("");
    EXPECT_EQ(no_tty.status, 2);
    EXPECT_EQ(std::count(no_tty.err.begin(), no_tty.err.end(), '\n'), 1) << no_tty.err;
    EXPECT_NE(no_tty.err.find("terminal"), std::string::npos);
    for (const char* term : {"no-such-terminal", "dumb", ""}) {
        SCOPED_TRACE(term);
        const auto run = in_pane(CFGTOVA_BINARY, term);
        Terminal& t = *run;
        EXPECT_EQ(t.status(), 2);
        std::string err = t.stderr_text();
        while (!err.empty() && err.back() == '\n') err.pop_back();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 0) << err;  // one line, newline cut
        EXPECT_EQ(err.rfind("cfgtova: ", 0), 0u) << err;
        EXPECT_EQ(t.modes_changed(), "");
        EXPECT_FALSE(t.modes().alternate_screen);
    }
}

// TERM comes from outside: its control bytes are shown escaped, never sent
// to the terminal that shows the message, and a long one is cut.
TEST(Program, ATermFromOutsideIsShownEscapedAndCut) {
    const struct {
        std::string term;
        std::string shown;
    } cases[] = {
        {"\x1b]2;X\a", "'\\e]2;X\\a'"},
        {std::string(100000, 'x'), "'" + std::string(61, 'x') + "...'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term.size());
        const auto run =
            start_program(Backend::Pty, {.argv = {CFGTOVA_BINARY}, .env = {"TERM=" + c.term}});
        Terminal& t = *run;
        EXPECT_EQ(t.status(), 2);
        const std::string err = t.stderr_text();
        EXPECT_EQ(err, "cfgtova: terminal type " + c.shown + " is not known to terminfo\n");
    }
}

}  // namespace
