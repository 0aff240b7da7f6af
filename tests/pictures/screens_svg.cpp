// Pictures of the program's screens for the README, drawn from the display
// of a headless session: the form at start, the form filled in, the Make a
// Disk box and the error box.
//
//   screens_svg DIR            writes the pictures into DIR
//   screens_svg --check DOC DIR
//                              writes them into DIR and fails when one of
//                              DOC differs
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "cfgtova/mainloop.h"
#include "hosts/headless/headless.h"
#include "pc/bioskeys.h"
#include "tests/pictures/svg.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"

namespace {

namespace fs = std::filesystem;
namespace keys = pc::keys;

struct Step {
    std::vector<pc::BiosKey> keys;
    const char* picture = nullptr;  // file name of the screen after the keys
    const char* title = nullptr;
};

// Keyboard keys: each byte of a text typed, or one key.
struct Keys {
    Keys(const char* text) {
        for (; *text != 0; ++text) keys.push_back(keys::ascii(static_cast<std::uint8_t>(*text)));
    }
    Keys(pc::BiosKey key) : keys{key} {}
    std::vector<pc::BiosKey> keys;
};
std::vector<pc::BiosKey> press(std::initializer_list<Keys> parts) {
    std::vector<pc::BiosKey> out;
    for (const Keys& p : parts) out.insert(out.end(), p.keys.begin(), p.keys.end());
    return out;
}

// The session: an operator fills in the form for a board, saves it as a
// template, and tries to make a disk while TOVA.EXE is missing from the
// current directory.
std::vector<Step> session() {
    const pc::BiosKey f1 = keys::fkey(1), f6 = keys::fkey(6), f10 = keys::fkey(10);
    return {
        {{}, "screen-start.svg", "cfgtova: the form at start"},
        {press({"Night Owl BBS\rYElm Grove, WI\r555-0142\r555-0143\r1-555-0144\rYGUEST\r", f6,
                "nightowl\r"}),
         "screen-form.svg",
         "cfgtova: the form filled in and saved, the help window on the password"},
        {press({f1, "\r"}), "screen-disk.svg",
         "cfgtova: the Make a Disk box asking for the floppy"},
        {press({"\r"}), "screen-error.svg", "cfgtova: the error box, TOVA.EXE not found"},
        {press({"\r", f10})},
    };
}

struct Shot {
    std::string file;
    std::string svg;
};

// Runs the session in a scratch folder of its own, drives A: and B: on
// empty folders there.
std::vector<Shot> take_pictures() {
    const std::vector<Step> steps = session();
    support::CurrentTempDir here;
    fs::create_directory("a");
    fs::create_directory("b");
    ::setenv("TOVA_DRIVE_A", fs::absolute("a").c_str(), 1);
    ::setenv("TOVA_DRIVE_B", fs::absolute("b").c_str(), 1);

    const support::FreshMachine machine;
    support::RecordingHost host;
    for (const Step& s : steps)
        for (pc::BiosKey k : s.keys) host.feed(k);
    const int status = MAIN();
    if (status != 0 || host.script_left() != 0) {
        std::fprintf(stderr, "screens_svg: the session did not end with F10 (status %d)\n", status);
        std::exit(2);
    }

    std::vector<Shot> shots;
    std::size_t waited = 0;
    for (const Step& s : steps) {
        waited += s.keys.size();
        if (s.picture == nullptr) continue;
        if (std::getenv("SCREENS_SVG_TEXT") != nullptr)
            std::fputs(hosts::dump_screen(host.screens.at(waited)).c_str(), stdout);
        shots.push_back({s.picture, pictures::display_svg(host.screens.at(waited),
                                                          host.cursors.at(waited), s.title)});
    }
    return shots;
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 4 && std::string(argv[1]) == "--check";
    if (!check && argc != 2) {
        std::fprintf(stderr, "usage: screens_svg DIR | screens_svg --check COMMITTED_DIR DIR\n");
        return 2;
    }
    const fs::path out = fs::absolute(argv[check ? 3 : 1]);
    const fs::path committed = check ? fs::absolute(argv[2]) : fs::path();

    const std::vector<Shot> shots = take_pictures();
    fs::create_directories(out);
    int stale = 0;
    for (const Shot& shot : shots) {
        support::write_file(out / shot.file, shot.svg);
        if (check && support::read_file(committed / shot.file) != shot.svg) {
            std::fprintf(stderr, "%s differs from what the program draws now (%s)\n",
                         (committed / shot.file).c_str(), (out / shot.file).c_str());
            ++stale;
        }
    }
    if (stale != 0) {
        std::fprintf(stderr, "Update the pictures with: %s\n", SCREENS_SVG_UPDATE);
        return 1;
    }
    return 0;
}
