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
#include "hosts/headless/headless.h"
#include "pc/bioskeys.h"
#include "pfwin/pfwin.h"
#include "tests/support/disk_fixture.h"
#include "tests/support/display.h"
#include "tests/support/machine.h"

namespace disktest {

namespace keys = pc::keys;
using support::attrs_are;
inline constexpr pc::BiosKey kEnter = keys::ascii('\r');
inline constexpr pc::BiosKey kEsc = keys::ascii(0x1B);
inline constexpr pc::BiosKey kTab = keys::ascii('\t');
inline constexpr pc::BiosKey kSpace = keys::ascii(' ');
inline constexpr pc::BiosKey kBksp = keys::ascii(0x08);
inline constexpr pc::BiosKey kUp = keys::extended(keys::kUp);
inline constexpr pc::BiosKey kDown = keys::extended(keys::kDown);
inline constexpr pc::BiosKey kLeft = keys::extended(keys::kLeft);
inline constexpr pc::BiosKey kRight = keys::extended(keys::kRight);
inline const pc::BiosKey kF1 = keys::fkey(1);
inline const pc::BiosKey kF5 = keys::fkey(5);
inline const pc::BiosKey kF6 = keys::fkey(6);

class Commands : public Scratch {
  protected:
    // Again for each case of a test that calls it.
    void SetUp() override {
        Scratch::SetUp();
        machine.start_over();
        fs::create_directory(dir_ / "a");
        fs::create_directory(dir_ / "b");
        point(0, dir_ / "a");
        point(1, dir_ / "b");
        try {
            MAIN();
            ADD_FAILURE() << "MAIN ended without keys";
        } catch (const pc::NoInput&) {
        }
        host.forget();
    }
    static void point(int drive, const fs::path& p) {
        ::setenv(drive == 0 ? "TOVA_DRIVE_A" : "TOVA_DRIVE_B", p.c_str(), 1);
    }

    // Runs `command` on `keys`. True when it returned having used them all;
    // false when it still waits for a key.
    bool run(const std::function<void()>& command, std::initializer_list<pc::BiosKey> keys) {
        return run(command, std::vector<pc::BiosKey>(keys));
    }
    bool run(const std::function<void()>& command, const std::vector<pc::BiosKey>& keys) {
        for (auto k : keys) host.feed(k);
        try {
            command();
        } catch (const pc::NoInput&) {
            return false;
        }
        EXPECT_EQ(host.script_left(), 0u) << "keys left over";
        return true;
    }
    // Each keyboard key of `text`.
    static std::vector<pc::BiosKey> typed(const std::string& text) {
        std::vector<pc::BiosKey> out;
        for (char c : text) out.push_back(keys::ascii(static_cast<std::uint8_t>(c)));
        return out;
    }

    // The screen at the last wait for a key.
    const pc::DisplayBuffer& last_seen() const { return host.screens.back(); }
    static std::string row(const pc::DisplayBuffer& s, int r, int from = 0, int to = 79) {
        return hosts::row_text(s, r, from, to);
    }

    support::FreshMachine machine;
    support::RecordingHost host;
};

}  // namespace disktest
