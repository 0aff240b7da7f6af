// Hostile template files loaded headless through the real Load command (F5,
// a name, Enter) in a scratch folder. After each load, each move through
// the form and a save and load of what came in, the form must be exactly
// what the template says cell for cell, with every loaded byte shown as its
// code page 437 glyph and nothing else on the screen disturbed, and the
// model's invariants must hold; the saved file must hold the template's
// values and nothing of the hostile file besides. Which bytes of a file
// land in which field is the template reader's own test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cfgtova/model.h"
#include "cfgtova/rules.h"
#include "getch/getch.h"
#include "tests/robust/hostile.h"
#include "tests/robust/session.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace robust;

std::span<char> field(template_& t, Field f) {
    switch (f) {
        case Field::bbsname: return t.bbsname;
        case Field::number: return t.number;
        case Field::cityst: return t.cityst;
        case Field::local: return t.local;
        case Field::area: return t.area;
        case Field::ld: return t.ld;
        case Field::userid: return t.userid;
        case Field::password: return t.password;
        case Field::prefix: return t.prefix;
        case Field::init: return t.init;
    }
    return {};
}

constexpr Field kFields[] = {Field::bbsname, Field::number, Field::cityst, Field::local,
                             Field::area,    Field::ld,     Field::userid, Field::password,
                             Field::prefix,  Field::init};

std::string text_of(std::span<char> f) {
    return {f.data(), ::strnlen(f.data(), f.size())};
}

// The model as every load and move must leave it.
void expect_model_sound() {
    template_& t = TEMPLATE;
    for (Field f : kFields)
        EXPECT_NE(std::memchr(field(t, f).data(), 0, field(t, f).size()), nullptr)
            << field_name(f) << " is not terminated within its size";
    EXPECT_EQ(TMPQUES[1].yesno, t.number[0] == '?' ? 1 : 0);
    EXPECT_EQ(TMPQUES[7].yesno, t.userid[0] != '?' ? 1 : 0);
    EXPECT_EQ(TMPQUES[10].yesno, t.showlogon != 0 ? 1 : 0);
    EXPECT_EQ(TMPQUES[11].yesno, t.prefix[0] == '?' ? 1 : 0);
    EXPECT_EQ(TMPQUES[13].yesno, std::strcmp(t.init, "ATZ") == 0 ? 1 : 0);
    for (int i = 0; i < kNumOptions; ++i)
        EXPECT_EQ(TMPOPTS[static_cast<std::size_t>(i)].on, VALOPT(i)) << "option " << i;
    ASSERT_GE(CUROPT, 0);
    ASSERT_LT(CUROPT, kNumOptions);
    EXPECT_EQ(VALOPT(CUROPT), 1) << "the current option is out of force";
    const auto cur = static_cast<std::size_t>(CUROPT);
    const int length =
        TMPQUES[cur].type != 0 ? static_cast<int>(std::strlen(TMPOPTS[cur].ansptr)) : 0;
    EXPECT_EQ(OPTIDX, length) << "option " << CUROPT;
}

void put(pc::DisplayBuffer& s, int col, int row, std::uint8_t ch, std::uint8_t attr) {
    const auto at = static_cast<std::size_t>((row * pc::kColumns + col) * 2);
    s[at] = ch;
    s[at + 1] = attr;
}

// The form as the template, the answers and the in-force flags say, drawn
// over the screen of program start: every question in its attribute, every
// answer area blank but for the answer of an option in force, the title.
pc::DisplayBuffer expected_form(const pc::DisplayBuffer& start, const std::string& title) {
    pc::DisplayBuffer s = start;
    for (int i = 0; i < kNumOptions; ++i) {
        const tmpopt& o = TMPOPTS[static_cast<std::size_t>(i)];
        const tmpque& q = TMPQUES[static_cast<std::size_t>(i)];
        for (int k = 0; o.question[k] != 0; ++k)
            put(s, o.qx + k, o.qy, hosts::char_at(start, o.qx + k, o.qy), o.on ? 0x1B : 0x17);
        for (int x = o.ax; x <= 50; ++x) put(s, x, o.ay, ' ', 0x17);
        if (o.on == 0) continue;
        const std::uint8_t attr = i == CUROPT ? 0x70 : 0x1A;
        const std::string answer = q.type != 0 ? o.ansptr : q.yesno ? "Yes" : "No";
        const int width = q.type != 0 ? q.maxlen : static_cast<int>(answer.size());
        for (int k = 0; k < width; ++k) {
            const char c =
                k < static_cast<int>(answer.size()) ? answer[static_cast<std::size_t>(k)] : ' ';
            put(s, o.ax + k, o.ay, static_cast<std::uint8_t>(c), attr);
        }
    }
    const std::string name = title + " ";
    for (int x = 21; x <= 34; ++x) {
        const auto k = static_cast<std::size_t>(x - 21);
        if (k < name.size())
            put(s, x, 0, static_cast<std::uint8_t>(name[k]), 0x30);
        else
            put(s, x, 0, 0xDF, 0x1B);
    }
    return s;
}

bool in_help_window(int col, int row) {
    return col >= 56 && col <= 77 && row >= 1 && row <= 10;
}

// Empty when the screens agree (the help window left out if asked);
// otherwise both, side by side, with the differing rows marked.
std::string compare(const pc::DisplayBuffer& got, const pc::DisplayBuffer& want,
                    bool skip_help = false) {
    int first = -1;
    for (int r = 0; r < pc::kRows && first < 0; ++r)
        for (int c = 0; c < pc::kColumns; ++c)
            if (!(skip_help && in_help_window(c, r)) &&
                (hosts::char_at(got, c, r) != hosts::char_at(want, c, r) ||
                 hosts::attr_at(got, c, r) != hosts::attr_at(want, c, r))) {
                first = r;
                break;
            }
    if (first < 0) return {};
    std::string out = "the screen (first) and what it should be (second):\n";
    out += hosts::dump_screen(got) + "\n" + hosts::dump_screen(want);
    return out;
}

using HostileFiles = support::InTempDir;

// Empty when `bytes`, a saved template, is eleven lines ended by CR LF,
// each a label of 13 characters and the value the template holds.
std::string saved_problem(const std::string& bytes) {
    template_& t = TEMPLATE;
    std::vector<std::string> values;
    for (Field f : kFields) values.push_back(text_of(field(t, f)));
    values.insert(values.begin() + 8, t.showlogon != 0 ? "Yes" : "No");
    std::size_t from = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t end = bytes.find("\r\n", from);
        if (end == std::string::npos) return "line " + std::to_string(i + 1) + " has no CR LF";
        const std::string line = bytes.substr(from, end - from);
        if (line.size() < 13 || line.substr(13) != values[i])
            return "line " + std::to_string(i + 1) + " is not its label and value";
        from = end + 2;
    }
    if (from != bytes.size())
        return std::to_string(bytes.size() - from) + " bytes after the last line";
    return {};
}

TEST_F(HostileFiles, LoadIntoAnExactFormThatMovesAndSavesCleanly) {
    std::size_t loads = 0, moves = 0, clean = 0;
    for (const HostileFile& f : hostile_files()) {
        SCOPED_TRACE(f.name + ".TPL: " + f.what);
        support::write_file(dir_ / (f.name + ".TPL"), f.bytes);
        const bool failed_before = HasFailure();
        Session s;

        ASSERT_TRUE(s.load(f.name)) << "the Load prompt is still open";
        ++loads;
        EXPECT_EQ(std::string(CURTMP), f.name + ".TPL");
        EXPECT_EQ(CUROPT, 0);
        expect_model_sound();
        EXPECT_EQ(compare(pc::display(), expected_form(s.start, f.name + ".TPL")), "");
        const int shown = std::min(OPTIDX, TMPQUES[0].maxlen);
        EXPECT_EQ(pc::cursor(), (pc::CursorPos{1, static_cast<std::uint8_t>(22 + shown)}));

        // Round the form once: each option drawn current and then left.
        for (int step = 0; step < kNumOptions; ++step) {
            ASSERT_TRUE(s.press(getch::kKeyDown));
            ++moves;
            expect_model_sound();
            EXPECT_EQ(compare(pc::display(), expected_form(s.start, f.name + ".TPL"), true), "")
                << "on option " << CUROPT;
            if (CUROPT == 0) break;
        }
        ASSERT_EQ(CUROPT, 0) << "the form did not come round";
        EXPECT_EQ(compare(pc::display(), expected_form(s.start, f.name + ".TPL")), "");

        // What was loaded saves and loads back byte for byte.
        const template_ before = TEMPLATE;
        const auto answers = TMPQUES;
        ASSERT_TRUE(s.save("COPY"));
        EXPECT_EQ(saved_problem(support::read_file(dir_ / "COPY.TPL")), "");
        ASSERT_TRUE(s.load("COPY"));
        loads += 1;
        EXPECT_EQ(std::memcmp(&before, &TEMPLATE, sizeof before), 0);
        for (int i = 0; i < kNumOptions; ++i)
            EXPECT_EQ(TMPQUES[static_cast<std::size_t>(i)].yesno,
                      answers[static_cast<std::size_t>(i)].yesno)
                << "option " << i;
        expect_model_sound();
        EXPECT_EQ(compare(pc::display(), expected_form(s.start, "COPY.TPL")), "");
        clean += HasFailure() == failed_before;
    }

    std::ofstream(CFGTOVA_FIGURES_DIR "/robust-hostile-files.txt")
        << "hostile files, headless: " << hostile_files().size()
        << " template files (ESC sequences, control bytes, a 1 MiB line, no line ends, NULs, "
           "all 0xFF, junk) in "
        << loads << " loads and " << moves << " moves; " << clean
        << " with the form exact cell for cell and the model intact\n";
}

// Load and Make a Disk open a name of the current directory that is no
// regular file: a named pipe must not hold the program until something
// writes to it. A watchdog opens the other end if the command blocks.
TEST_F(HostileFiles, ANamedPipeIsRefusedWithoutWaiting) {
    struct Case {
        const char* pipe;
        int key;
        const char* typed;
        const char* shown;  // a text of the screen the command waits on
    };
    const Case cases[] = {
        {"EVIL.TPL", getch::kKeyF5, "EVIL\r", "EVIL"},
        {"TOVA.EXE", getch::kKeyF1, "ay", "I tried to copy \"TOVA.EXE\""},
    };
    fs::create_directory(dir_ / "a");
    ::setenv("TOVA_DRIVE_A", (dir_ / "a").c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pipe);
        const fs::path pipe = dir_ / c.pipe;
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
        std::mutex m;
        std::condition_variable cv;
        bool done = false, blocked = false;
        std::thread watchdog([&] {
            std::unique_lock lock(m);
            if (cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) return;
            blocked = true;
            // Succeeds only while a reader waits in open(); that reader then goes on.
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
        {
            Session s;
            EXPECT_FALSE(s.press(c.key, c.typed)) << "the command should still wait for a key";
            ASSERT_FALSE(s.host.screens.empty());
            EXPECT_NE(hosts::dump_text(s.host.screens.back()).find(c.shown), std::string::npos)
                << hosts::dump_text(s.host.screens.back());
        }
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_one();
        watchdog.join();
        EXPECT_FALSE(blocked) << "opening the named pipe waited for a writer";
        fs::remove(pipe);
    }
    EXPECT_FALSE(fs::exists(dir_ / "a" / "TOVA.EXE"));
    ::unsetenv("TOVA_DRIVE_A");
}

}  // namespace
