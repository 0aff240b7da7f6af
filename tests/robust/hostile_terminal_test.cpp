// Hostile template files loaded by the real program in a real terminal:
// build/cfgtova in a tmux pane, every file through F5, its name and Enter.
// After each load the pane must show the very form the same loads give
// headless, glyph for glyph and colour for colour; the pane's title must
// stay as it was; and every byte the program sent to the terminal must be
// its own: text and the sequences of the terminal's terminfo entry, never
// a byte sequence of a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "hosts/headless/headless.h"
#include "hosts/terminal/cellmap.h"
#include "hosts/terminal/host.h"
#include "tests/robust/hostile.h"
#include "tests/robust/session.h"
#include "tests/robust/termstream.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

namespace {

using namespace robust;
using namespace support;
using namespace hosts::term;

constexpr const char* kTerm = "xterm-256color";
constexpr const char* kF5 = "\x1b[15~";
constexpr const char* kF10 = "\x1b[21~";
// xterm's "Alt sends ESC" mode, saved, set and restored by the host, and
// its mouse reporting, turned on and off.
const std::vector<std::string> kXtermModes = {"\x1b[?1036s",
                                              "\x1b[?1036h",
                                              "\x1b[?1036r",
                                              "\x1b>",
                                              mouse_on_sequence(MouseReports::Sgr),
                                              mouse_off_sequence(MouseReports::Sgr)};

TermCaps caps_of(const char* term) {
    std::string error;
    std::optional<TermCaps> caps = load_caps(term, error);
    if (!caps) ADD_FAILURE() << error;
    return caps.value_or(TermCaps{});
}

std::vector<std::string> rows_of(const pc::DisplayBuffer& s, const TermCaps& caps, bool utf8) {
    std::vector<std::string> rows;
    for (int r = 0; r < pc::kRows; ++r) {
        std::string row;
        for (int c = 0; c < pc::kColumns; ++c)
            row += host_glyph(caps, utf8, hosts::char_at(s, c, r));
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(row);
    }
    return rows;
}

// Cells whose colours are not those of their attribute; empty when none.
// Blanks an erase left past the last cell tmux holds of a row show no colour.
std::string colour_mismatches(const Grid& grid, const pc::DisplayBuffer& s, ColorMode mode) {
    std::string out;
    int bad = 0;
    for (int r = 0; r < pc::kRows; ++r)
        for (int c = 0; c < pc::kColumns; ++c) {
            const Cell& cell = grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            const Style want = style_of(hosts::attr_at(s, c, r), mode);
            if (looks_as(cell, want) ||
                past_written(grid[static_cast<std::size_t>(r)], static_cast<std::size_t>(c)))
                continue;
            if (++bad <= 5)
                out += "row " + std::to_string(r) + " column " + std::to_string(c) + ": fg " +
                       std::to_string(cell.fg) + " bg " + std::to_string(cell.bg) + ", want fg " +
                       std::to_string(want.fg) + " bg " + std::to_string(want.bg) + "\n";
        }
    return out;
}

// The screens the loads of every hostile file, one after the other, give
// headless in `dir`.
std::vector<pc::DisplayBuffer> headless_loads(const fs::path& dir) {
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    std::vector<pc::DisplayBuffer> screens;
    {
        Session s;
        for (const HostileFile& f : hostile_files()) {
            EXPECT_TRUE(s.load(f.name)) << f.name;
            screens.push_back(pc::display());
        }
    }
    fs::current_path(old);
    return screens;
}

TEST(TerminalStream, TellsTheProgramsOwnBytesFromForeignOnes) {
    const TermCaps caps = caps_of(kTerm);
    const std::string own = caps.smcup + kXtermModes[0] + caps.clear + caps.move(1, 22) +
                            "\x1b[0;1;36;44m" + caps.setab(4) + "Who are we calling? \u2190[2J" +
                            caps.sgr0 + caps.cnorm + caps.rmcup + "\r\n";
    const StreamReport ok = check_stream(own, caps, kXtermModes, true);
    EXPECT_EQ(ok.problem, "");
    EXPECT_EQ(ok.sequences, 11u);
    struct Foreign {
        std::string bytes;
        bool utf8;
    };
    for (const Foreign& f : {Foreign{"\x1b[2J", true}, Foreign{"\x1b]0;x\x07", true},
                             Foreign{"\x1bP$q\x1b\\", true}, Foreign{"\x1b[6n", true},
                             Foreign{"\x01", true}, Foreign{"\x7f", true}, Foreign{"\xc3(", true},
                             Foreign{"\xc2\x9b"
                                     "2J",
                                     true},
                             Foreign{"\x9b"
                                     "2J",
                                     true},
                             Foreign{"\xe2\x86\x90", false}}) {
        const std::string out = caps.move(3, 4) + "ab" + f.bytes + "cd";
        EXPECT_NE(check_stream(out, caps, kXtermModes, f.utf8).problem, "")
            << "taken for the program's own: " << testing::PrintToString(f.bytes);
    }
}

TEST(HostileInTerminal, EveryFileLoadsIntoTheFormAndNoByteOfItReachesTheTerminal) {
    if (!run({"tmux", "-V"})) GTEST_SKIP() << "tmux is not installed";
    const TermCaps caps = caps_of(kTerm);
    const ColorMode mode = color_mode_for(caps.colors);
    std::size_t loads = 0, bytes = 0, sequences = 0;
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8 locale" : "C locale");
        const TempDir here;
        for (const HostileFile& f : hostile_files())
            write_file(here.path() / (f.name + ".TPL"), f.bytes);
        const std::vector<pc::DisplayBuffer> want = headless_loads(here.path());
        ASSERT_EQ(want.size(), hostile_files().size());

        const auto run = start_program(Backend::Tmux, {.argv = {CFGTOVA_BINARY},
                                                       .term = kTerm,
                                                       .locale = utf8 ? "C.UTF-8" : "C",
                                                       .cwd = here.path()});
        Terminal& t = *run;
        const std::string title = t.title();
        ASSERT_TRUE(t.wait_shows("(unnamed)")) << t.stderr_text();
        for (std::size_t i = 0; i < want.size(); ++i) {
            const HostileFile& f = hostile_files()[i];
            SCOPED_TRACE(f.name + ".TPL: " + f.what);
            t.send(kF5 + f.name + "\r");
            const std::vector<std::string> rows = rows_of(want[i], caps, utf8);
            std::vector<std::string> got;
            const bool same = eventually([&] { return (got = t.text()) == rows; });
            ASSERT_TRUE(same) << side_by_side(got, rows);
            EXPECT_EQ(colour_mismatches(t.cells(), want[i], mode), "");
            ++loads;
        }
        EXPECT_EQ(t.title(), title) << "the title as it was";
        t.send(kF10);
        EXPECT_EQ(t.status(), 0);
        EXPECT_EQ(t.terminal_given_back(), "");

        const std::string out = t.output();
        ASSERT_FALSE(out.empty()) << "nothing recorded";
        // The host's own question about repeats, once at start, is its own.
        std::vector<std::string> own = kXtermModes;
        own.push_back(RepeatProbe(caps, utf8).question());
        const StreamReport report = check_stream(out, caps, own, utf8);
        EXPECT_EQ(report.problem, "");
        EXPECT_EQ(std::count(out.begin(), out.end(), '\x07'), 0) << "a bell or an OSC's end";
        EXPECT_EQ(out.find("\x1b]"), std::string::npos) << "an OSC";
        EXPECT_EQ(out.find("\x1bP"), std::string::npos) << "a DCS";
        for (const HostileFile& f : hostile_files()) {
            if (f.junk) continue;
            for (const std::string& seq : escape_sequences_in_context(f.bytes))
                EXPECT_EQ(out.find(seq), std::string::npos)
                    << f.name << ": " << testing::PrintToString(seq) << " reached the terminal";
        }
        bytes += out.size();
        sequences += report.sequences;
    }
    std::ofstream(CFGTOVA_FIGURES_DIR "/robust-hostile-terminal.txt")
        << "hostile files, in tmux: " << loads << " loads in a UTF-8 and a C locale; " << bytes
        << " bytes written to the terminal, " << sequences
        << " control sequences, all of its terminfo entry; "
        << (HasFailure() ? "FAILURES, see the test log" : "no bytes of the files among them")
        << "\n";
}

}  // namespace
