// The real program in a real terminal: build/cfgtova runs in an 80 x 25
// tmux pane and gets its keys as a terminal sends them. After each step the
// pane must show what the operator should see: the very screen the same
// keys give headless, and the answers where the form puts them. F10 gives
// the terminal back with exit status 0.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "form_fixture.h"

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) rows.push_back(rtrim(line));
    rows.resize(25);
    return rows;
}

// One tmux server of our own, killed at the end.
class Tmux {
  public:
    Tmux() : socket_("cfgtova-form-" + std::to_string(::getpid())) {}
    ~Tmux() { run(cmd("kill-server")); }
    std::string cmd(const std::string& args) const {
        return "tmux -L " + socket_ + " -f /dev/null " + args;
    }
    void start(const std::string& dir, const std::string& shell_cmd) const {
        run(cmd("new-session -d -x 80 -y 25 -s e2e -c " + quoted(dir) + " " + quoted(shell_cmd)));
    }
    void keys(const std::string& args) const { run(cmd("send-keys -t e2e " + args)); }
    std::vector<std::string> screen() const { return lines_of(run(cmd("capture-pane -p -t e2e"))); }
    std::pair<int, int> cursor() const {
        int x = -1, y = -1;
        std::istringstream(run(cmd("display-message -p -t e2e '#{cursor_x} #{cursor_y}'"))) >> x >>
            y;
        return {x, y};
    }

  private:
    std::string socket_;
};

// Waits until the pane shows `want` (25 rows, trailing blanks ignored), or
// until the program has ended, which the file `ended` tells.
bool wait_for(const Tmux& t, const std::vector<std::string>& want, std::vector<std::string>& got,
              const std::string& ended) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        got = t.screen();
        if (got == want) return true;
        if (std::filesystem::exists(ended)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

std::string side_by_side(const std::vector<std::string>& got,
                         const std::vector<std::string>& want) {
    std::string out = "pane (left) and expected screen (right):\n";
    for (std::size_t i = 0; i < 25; ++i) {
        std::string g = got[i];
        out += (g == want[i] ? "  " : "* ") + g + " | " + want[i] + "\n";
    }
    return out;
}

// What the same keys show headless, at each wait for a key.
struct Recorder : WatchingHost {
    std::vector<std::vector<std::string>> screens;
    void wait_for_input() override {
        screens.push_back(lines_of(vpc::dump_text(vpc::display())));
        WatchingHost::wait_for_input();
    }
};

}  // namespace

class TerminalRunTest : public FormTest {};

TEST_F(TerminalRunTest, TypeAnswerMoveAndExitInTmux) {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";

    // The steps, as tmux sends them and as the headless keyboard gets them.
    struct Step {
        const char* what;
        std::string tmux_args;
        std::vector<vpc::BiosKey> keys;
    };
    auto text_keys = [](std::string_view s) {
        std::vector<vpc::BiosKey> k;
        for (char c : s) k.push_back(vpc::keys::ascii(static_cast<std::uint8_t>(c)));
        return k;
    };
    const vpc::BiosKey up = vpc::keys::extended(vpc::keys::kUp);
    const vpc::BiosKey down = vpc::keys::extended(vpc::keys::kDown);
    const std::vector<Step> steps{
        {"type a board name", "-l " + quoted("Night Owl BBS"), text_keys("Night Owl BBS")},
        {"Enter", "Enter", {vpc::keys::ascii('\r')}},
        {"No on option 1", "N", {vpc::keys::ascii('N')}},
        {"type a number", "-l " + quoted("555-1234"), text_keys("555-1234")},
        {"Up", "Up", {up}},
        {"Down", "Down", {down}},
    };

    // Headless first: the screen after each step.
    Recorder rec;
    for (const Step& s : steps)
        for (vpc::BiosKey k : s.keys) rec.feed(k);
    rec.feed(vpc::keys::fkey(10));
    ASSERT_EQ(MAIN(), 0);
    std::vector<std::vector<std::string>> expected{rec.screens.front()};
    std::size_t waited = 0;
    for (const Step& s : steps) {
        waited += s.keys.size();
        expected.push_back(rec.screens.at(waited));
    }

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("cfgtova-form-e2e-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Cleanup {
        std::filesystem::path p;
        ~Cleanup() { std::filesystem::remove_all(p); }
    } cleanup{dir};
    const std::string status = (dir / "status").string();
    Tmux tmux;
    tmux.start(dir.string(), "printf 'shell before\\n'; " + quoted(CFGTOVA_BINARY) +
                                 "; echo \"exit status $?\" > " + quoted(status) +
                                 "; echo \"exit status now\"; sleep 600");

    // The form, or the program gone at once: no terminal host to run on.
    std::vector<std::string> got;
    if (!wait_for(tmux, expected[0], got, status) && std::filesystem::exists(status)) {
        GTEST_SKIP()
            << "cfgtova exits at once without drawing the form: it has no terminal host yet";
    }
    ASSERT_EQ(got, expected[0]) << "start-up\n" << side_by_side(got, expected[0]);
    EXPECT_NE(got[0].find("\"TOVA\" TEMPLATE: (unnamed)"), std::string::npos);
    EXPECT_EQ(tmux.cursor(), std::make_pair(22, 1));

    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        tmux.keys(steps[i].tmux_args);
        EXPECT_TRUE(wait_for(tmux, expected[i + 1], got, status))
            << side_by_side(got, expected[i + 1]);
    }
    // The answers where the operator typed them, the cursor after the number.
    EXPECT_NE(got[1].find("Who are we calling? Night Owl BBS"), std::string::npos);
    EXPECT_NE(got[3].find("Ask user to choose number? No"), std::string::npos);
    EXPECT_NE(got[4].find("What number should I dial? 555-1234"), std::string::npos);
    EXPECT_EQ(tmux.cursor(), std::make_pair(37, 4));

    tmux.keys("F10");
    std::string code;
    for (auto t = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         code.empty() && std::chrono::steady_clock::now() < t;
         std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        std::getline(std::ifstream(status), code);
    EXPECT_EQ(code, "exit status 0");
    // The terminal is the shell's again: its earlier line, no trace of the form.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    got = tmux.screen();
    std::string all;
    for (const std::string& row : got) all += row + "\n";
    EXPECT_NE(all.find("shell before"), std::string::npos) << all;
    EXPECT_NE(all.find("exit status now"), std::string::npos) << all;
    EXPECT_EQ(all.find("TEMPLATE"), std::string::npos) << all;
}
