// The program started headless in a scratch folder, with drives A: and B:
// pointed at scratch targets; commands then run on scripted keys.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "cfgtova/mainloop.h"
#include "cfgtova/model.h"
#include "cfgtova/screens.h"
#include "getch/getch.h"
#include "pfwin/pfwin.h"
#include "tests/disk/disk_fixture.h"
#include "tests/support/display.h"
#include "tests/support/machine.h"
#include "virtualpc/bioskeys.h"
#include "virtualpc/headless.h"

namespace disktest {

namespace keys = vpc::keys;
using support::attrs_are;
inline constexpr vpc::BiosKey kEnter = keys::ascii('\r');
inline constexpr vpc::BiosKey kEsc = keys::ascii(0x1B);
inline constexpr vpc::BiosKey kTab = keys::ascii('\t');
inline constexpr vpc::BiosKey kSpace = keys::ascii(' ');
inline constexpr vpc::BiosKey kBksp = keys::ascii(0x08);
inline constexpr vpc::BiosKey kUp = keys::extended(keys::kUp);
inline constexpr vpc::BiosKey kDown = keys::extended(keys::kDown);
inline constexpr vpc::BiosKey kLeft = keys::extended(keys::kLeft);
inline constexpr vpc::BiosKey kRight = keys::extended(keys::kRight);
inline const vpc::BiosKey kF1 = keys::fkey(1);
inline const vpc::BiosKey kF5 = keys::fkey(5);
inline const vpc::BiosKey kF6 = keys::fkey(6);

class Commands : public Scratch {
  protected:
    void SetUp() override {
        Scratch::SetUp();
        support::fresh_machine();
        fs::create_directory(dir_ / "a");
        fs::create_directory(dir_ / "b");
        point(0, dir_ / "a");
        point(1, dir_ / "b");
        try {
            MAIN();
            ADD_FAILURE() << "MAIN ended without keys";
        } catch (const vpc::NoInput&) {
        }
        host.forget();
    }
    void TearDown() override {
        support::release_dos_screen();
        Scratch::TearDown();
    }

    static void point(int drive, const fs::path& p) {
        ::setenv(drive == 0 ? "TOVA_DRIVE_A" : "TOVA_DRIVE_B", p.c_str(), 1);
    }

    // Runs `command` on `keys`. True when it returned having used them all;
    // false when it still waits for a key.
    bool run(const std::function<void()>& command, std::initializer_list<vpc::BiosKey> keys) {
        return run(command, std::vector<vpc::BiosKey>(keys));
    }
    bool run(const std::function<void()>& command, const std::vector<vpc::BiosKey>& keys) {
        for (auto k : keys) host.feed(k);
        try {
            command();
        } catch (const vpc::NoInput&) {
            return false;
        }
        EXPECT_EQ(host.script_left(), 0u) << "keys left over";
        return true;
    }
    // Each keyboard key of `text`.
    static std::vector<vpc::BiosKey> typed(const std::string& text) {
        std::vector<vpc::BiosKey> out;
        for (char c : text) out.push_back(keys::ascii(static_cast<std::uint8_t>(c)));
        return out;
    }

    // The screen at the last wait for a key.
    const vpc::DisplayBuffer& last_seen() const { return host.screens.back(); }
    static std::string row(const vpc::DisplayBuffer& s, int r, int from = 0, int to = 79) {
        return vpc::row_text(s, r, from, to);
    }

    support::RecordingHost host;
};

}  // namespace disktest
