// The PC as one object: a new machine is a PC at power-on that goes in over
// the one before, which comes back as it was; machines and hosts may go in
// any order; with no machine installed the PC fails plainly.
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "hosts/headless/headless.h"
#include "pc/bioskeys.h"
#include "pc/clicks.h"

namespace {

namespace keys = pc::keys;
using pc::Click;

constexpr Click kPress{Click::Kind::Press, 0, 3, 4};

int g_handled = 0;
void count_click(const Click&) {
    ++g_handled;
}

TEST(Machine, ANewOneIsAPcAtPowerOnAndTheOneBeforeComesBack) {
    g_handled = 0;
    const pc::Machine outer;
    hosts::HeadlessHost host;
    pc::push_key(keys::ascii('o'));
    pc::push_click(kPress);
    pc::set_cursor({5, 6});
    pc::display()[0] = 'O';
    pc::set_click_handler(count_click);
    {
        const pc::Machine inner;
        EXPECT_EQ(pc::host(), nullptr);
        EXPECT_EQ(pc::queued_keys(), 0);
        EXPECT_EQ(pc::queued_clicks(), 0);
        EXPECT_EQ(pc::cursor(), (pc::CursorPos{0, 0}));
        EXPECT_TRUE(std::ranges::all_of(pc::display(), [](std::uint8_t b) { return b == 0; }));
        pc::push_click(kPress);
        EXPECT_THROW(pc::read_key(), pc::NoInput);  // no host, and the click has no handler
        EXPECT_EQ(pc::queued_clicks(), 0);
    }
    EXPECT_EQ(g_handled, 0);
    EXPECT_EQ(pc::host(), &host);
    EXPECT_EQ(pc::cursor(), (pc::CursorPos{5, 6}));
    EXPECT_EQ(pc::display()[0], 'O');
    EXPECT_EQ(pc::queued_clicks(), 1);
    EXPECT_EQ(pc::read_key(), keys::ascii('o'));
    EXPECT_THROW(pc::read_key(), pc::NoInput);  // the script is empty
    EXPECT_EQ(g_handled, 1) << "the outer machine's click reached its handler";
}

TEST(Machine, MachinesAndHostsMayGoInAnyOrder) {
    std::optional<pc::Machine> first(std::in_place);
    auto host = std::make_unique<hosts::HeadlessHost>();  // on the first
    std::optional<pc::Machine> second(std::in_place);
    pc::attach_host(host.get());  // and on the second
    first.reset();                // out of turn: the second stays installed
    EXPECT_EQ(pc::host(), host.get());
    pc::push_key(keys::ascii('s'));
    {
        const pc::Machine third;
        host.reset();  // no machine keeps a host that is gone
        EXPECT_EQ(pc::host(), nullptr);
    }
    EXPECT_EQ(pc::host(), nullptr);
    EXPECT_EQ(pc::read_key(), keys::ascii('s'));
    second.reset();
    EXPECT_THROW(pc::queued_keys(), pc::NoMachine) << "the first is gone, not back";
}

TEST(Machine, WithNoneInstalledThePcFailsPlainly) {
    const struct {
        const char* what;
        std::function<void()> use;
    } uses[] = {
        {"display", [] { pc::display()[0] = 1; }},
        {"cursor", [] { static_cast<void>(pc::cursor()); }},
        {"set_cursor",
         [] {
             pc::set_cursor({1, 1});
         }},
        {"key_waiting", [] { static_cast<void>(pc::key_waiting()); }},
        {"read_key", [] { static_cast<void>(pc::read_key()); }},
        {"push_key", [] { pc::push_key(keys::ascii('a')); }},
        {"queued_keys", [] { static_cast<void>(pc::queued_keys()); }},
        {"push_click", [] { pc::push_click(kPress); }},
        {"queued_clicks", [] { static_cast<void>(pc::queued_clicks()); }},
        {"set_click_handler", [] { pc::set_click_handler(nullptr); }},
        {"serve_clicks", [] { pc::serve_clicks(); }},
        {"ring_bell", [] { pc::ring_bell(0x0700); }},
        {"show_display", [] { pc::show_display(); }},
        {"attach_host", [] { pc::attach_host(nullptr); }},
        {"host", [] { static_cast<void>(pc::host()); }},
        {"a host", [] { hosts::HeadlessHost host; }},
    };
    for (const auto& u : uses) EXPECT_THROW(u.use(), pc::NoMachine) << u.what;
    EXPECT_NO_THROW(pc::pause_chars(1)) << "the pause holds nothing of a machine";
}

}  // namespace
