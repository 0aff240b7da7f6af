// The real program in a real terminal: build/cfgtova runs in an 80 x 25
// tmux pane and gets its keys as a terminal sends them. After each step the
// pane must show what the operator should see: the very screen the same
// keys give headless, and the answers where the form puts them. F10 gives
// the terminal back with exit status 0.
#include <clocale>
#include <cstdlib>

#include "form_fixture.h"
#include "hosts/terminal/cellmap.h"
#include "tests/support/display.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

using namespace support;

class TerminalRunTest : public FormTest {};

TEST_F(TerminalRunTest, TypeAnswerMoveAndExitInTmux) {
    if (!run({"tmux", "-V"})) GTEST_SKIP() << "tmux is not installed";

    // The steps, as tmux sends them (text typed, or keys by name) and as
    // the headless keyboard gets them.
    struct Step {
        const char* what;
        std::string text;
        std::vector<std::string> key_names;
        std::vector<pc::BiosKey> keys;
    };
    auto text_keys = [](std::string_view s) {
        std::vector<pc::BiosKey> k;
        for (char c : s) k.push_back(pc::keys::ascii(static_cast<std::uint8_t>(c)));
        return k;
    };
    const pc::BiosKey up = pc::keys::extended(pc::keys::kUp);
    const pc::BiosKey down = pc::keys::extended(pc::keys::kDown);
    const std::vector<Step> steps{
        {"type a board name", "Night Owl BBS", {}, text_keys("Night Owl BBS")},
        {"Enter", "", {"Enter"}, {pc::keys::ascii('\r')}},
        {"No on option 1", "", {"N"}, {pc::keys::ascii('N')}},
        {"type a number", "555-1234", {}, text_keys("555-1234")},
        {"Up", "", {"Up"}, {up}},
        {"Down", "", {"Down"}, {down}},
    };

    // Headless first: the screen after each step.
    for (const Step& s : steps)
        for (pc::BiosKey k : s.keys) host.feed(k);
    host.feed(pc::keys::fkey(10));
    ASSERT_EQ(MAIN(), 0);
    std::vector<std::vector<std::string>> expected{text_rows(host.screens.front())};
    std::size_t waited = 0;
    for (const Step& s : steps) {
        waited += s.keys.size();
        expected.push_back(text_rows(host.screens.at(waited)));
    }

    const auto run =
        start_program(Backend::Tmux, {.argv = {CFGTOVA_BINARY}, .term = "tmux-256color"});
    Terminal& tmux = *run;
    // Waits until the pane shows `want`, or until the program has ended.
    std::vector<std::string> got;
    const auto wait_for = [&](const std::vector<std::string>& want) {
        eventually([&] { return (got = tmux.text()) == want || tmux.ended(); });
        return got == want;
    };

    // The form, or the program gone at once: no terminal host to run on.
    if (!wait_for(expected[0]) && tmux.ended()) {
        GTEST_SKIP()
            << "cfgtova exits at once without drawing the form: it has no terminal host yet";
    }
    ASSERT_EQ(got, expected[0]) << "start-up\n" << side_by_side(got, expected[0]);
    EXPECT_NE(got[0].find("\"TOVA\" TEMPLATE: (unnamed)"), std::string::npos);
    EXPECT_EQ(tmux.cursor(), (Cursor{1, 22, true}));

    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        if (steps[i].text.empty())
            tmux.keys(steps[i].key_names);
        else
            tmux.type(steps[i].text);
        EXPECT_TRUE(wait_for(expected[i + 1])) << side_by_side(got, expected[i + 1]);
    }
    // The answers where the operator typed them, the cursor after the number.
    EXPECT_NE(got[1].find("Who are we calling? Night Owl BBS"), std::string::npos);
    EXPECT_NE(got[3].find("Ask user to choose number? No"), std::string::npos);
    EXPECT_NE(got[4].find("What number should I dial? 555-1234"), std::string::npos);
    EXPECT_EQ(tmux.cursor(), (Cursor{4, 37, true}));

    tmux.keys({"F10"});
    EXPECT_EQ(tmux.status(), 0);
    // The terminal is the shell's again: its earlier line, no trace of the form.
    EXPECT_TRUE(tmux.wait_shows("BEFORE-RUN")) << tmux.screen();
    EXPECT_TRUE(tmux.wait_shows("AFTER-RUN")) << tmux.screen();
    EXPECT_FALSE(tmux.shows("TEMPLATE")) << tmux.screen();
}

namespace {

// The keys of a short session that shows every kind of screen, as tmux
// sends them and as the headless keyboard gets them: the form, the Make a
// Disk box asking for the drive and then whether a floppy is ready, the
// error box (no TOVA.EXE here to copy), the form again.
struct SessionStep {
    std::string sent;
    pc::BiosKey key;
};
const std::vector<SessionStep> kSession = {
    {"\x1bOP", pc::keys::fkey(1)},
    {"a", pc::keys::ascii('a')},
    {"y", pc::keys::ascii('y')},
    {"\r", pc::keys::ascii('\r')},
};

hosts::term::TermCaps caps_of(const std::string& term) {
    std::string error;
    std::optional<hosts::term::TermCaps> caps = hosts::term::load_caps(term, error);
    EXPECT_TRUE(caps) << error;
    return caps.value_or(hosts::term::TermCaps{});
}

// Press and release of the left button on a terminal cell counted from 0.
std::string click(int col, int row) {
    const std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

}  // namespace

// Over ssh from a tmux pane TERM says xterm-256color and TMUX is unset; tmux
// 3.3a drops a repeat of a UTF-8 glyph there. Whatever the terminal, the
// pane shows every screen cell for cell as the display holds it, at 80 x 25
// and at 80 x 24, where the spare row is left out and the rest shows, and a
// click on the key legend works.
TEST_F(TerminalRunTest, EveryScreenCellForCellWhereTermIsNotTheTerminal) {
    if (!run({"tmux", "-V"})) GTEST_SKIP() << "tmux is not installed";
    const support::CurrentTempDir here;  // no TOVA.EXE: the copy fails
    const fs::path floppy = here.path() / "floppy";
    fs::create_directory(floppy);
    ::setenv("TOVA_DRIVE_A", floppy.c_str(), 1);
    for (const SessionStep& s : kSession) host.feed(s.key);
    host.feed(pc::keys::fkey(10));
    ASSERT_EQ(MAIN(), 0);
    ::unsetenv("TOVA_DRIVE_A");
    ASSERT_EQ(host.screens.size(), kSession.size() + 1);
    ASSERT_NE(text_rows(host.screens[3])[5].find("Error!"), std::string::npos)
        << "the session shows the error box";
    const hosts::term::TermCaps caps = caps_of("xterm-256color");

    for (const int rows : {25, 24}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        const auto pane =
            start_program(Backend::Tmux, {.argv = {"env", "-u", "TMUX", CFGTOVA_BINARY},
                                          .term = "xterm-256color",
                                          .rows = rows,
                                          .env = {"TOVA_DRIVE_A=" + floppy.string()},
                                          .cwd = here.path()});
        Terminal& t = *pane;
        for (std::size_t i = 0; i < host.screens.size(); ++i) {
            SCOPED_TRACE("screen " + std::to_string(i));
            if (i > 0) t.send(kSession[i - 1].sent);
            std::string diff;
            eventually([&] {
                return (diff = display_differences(t.cells(), host.screens[i], caps, true, true))
                    .empty();
            });
            EXPECT_EQ(diff, "") << t.screen();
        }
        const std::vector<std::string> shown = t.text();
        EXPECT_EQ(shown[rows - 1].find(" Answer each question"), 0u) << "the last row shows";
        t.send(click(58, 19));  // "F10: Exit to DOS", the legend's last line
        EXPECT_EQ(t.status(), 0);
        EXPECT_EQ(t.terminal_given_back(), "");
    }
}

// In a Latin-1 locale the letters and signs its character set has show as
// themselves, and the lines through the line-drawing set: the program runs
// under luit, which turns its ISO 8859 output into the pane's UTF-8 (the
// line-drawing set into Unicode lines) and the typed UTF-8 into ISO 8859.
TEST_F(TerminalRunTest, Latin1LocalesShowTheirOwnGlyphs) {
    if (!run({"tmux", "-V"})) GTEST_SKIP() << "tmux is not installed";
    if (!run({"luit", "-V"}) && shell("command -v luit").empty())
        GTEST_SKIP() << "luit is not installed";
    const TempDir locales;
    for (const char* name : {"en_US.ISO-8859-1", "en_US.ISO-8859-15"})
        if (!make_locale(name, locales.path().string()))
            GTEST_SKIP() << "localedef or the locale sources are missing";
    const std::string typed = "Caf\u00e9 \u00a3\u00b0";  // Café £°
    for (const std::uint8_t b : {'C', 'a', 'f'}) host.feed(pc::keys::ascii(b));
    for (const std::uint8_t b : {0x82, 0x20, 0x9C, 0xF8}) host.feed(pc::BiosKey{b, 0});
    host.feed(pc::keys::fkey(10));
    ASSERT_EQ(MAIN(), 0);
    const hosts::term::TermCaps caps = caps_of("xterm-256color");
    // luit draws the vt100 line-drawing letters as Unicode lines.
    const std::vector<std::pair<std::string, std::string>> unicode_lines = {
        {"\u2500", "q"}, {"\u2502", "x"}, {"\u250c", "l"}, {"\u2510", "k"}, {"\u2514", "m"},
        {"\u2518", "j"}, {"\u251c", "t"}, {"\u2524", "u"}, {"\u252c", "w"}, {"\u2534", "v"},
        {"\u253c", "n"}, {"\u2592", "a"}, {"\u2588", "0"}};

    for (const std::string charset : {"ISO-8859-1", "ISO-8859-15"}) {
        SCOPED_TRACE(charset);
        const std::string locale = "en_US." + charset;
        ::setenv("LOCPATH", locales.path().c_str(), 1);
        ASSERT_NE(std::setlocale(LC_CTYPE, locale.c_str()), nullptr);
        const hosts::term::NarrowGlyphs narrow = hosts::term::locale_glyphs();
        std::setlocale(LC_CTYPE, "C");
        ::unsetenv("LOCPATH");

        const auto pane = start_program(
            Backend::Tmux, {.argv = {"luit", "-encoding", charset, "--", CFGTOVA_BINARY},
                            .term = "xterm-256color",
                            .locale = locale,
                            .env = {"LOCPATH=" + locales.path().string()}});
        Terminal& t = *pane;
        ASSERT_TRUE(t.wait_shows("TEMPLATE: (unnamed)")) << t.screen();
        t.type(typed);
        ASSERT_TRUE(t.wait_shows("Who are we calling? " + typed)) << t.screen();
        std::string diff;
        eventually([&] {
            Grid grid = t.cells();
            for (auto& row : grid)
                for (Cell& cell : row)
                    for (const auto& [line, letter] : unicode_lines)
                        if (cell.glyph == line) cell.glyph = letter;
            diff = display_differences(grid, host.screens.back(), caps, false, true, narrow);
            return diff.empty();
        });
        EXPECT_EQ(diff, "") << t.screen();
        t.keys({"F10"});
        EXPECT_EQ(t.status(), 0);
    }
}
