// The PC's mouse beside its keyboard: clicks wait in their own small queue
// and reach the program's handler only when no key is queued, each read
// against the screen of that moment; the handler's keys are then read as
// any other.
#include "pc/clicks.h"

#include <gtest/gtest.h>

#include <vector>

#include "hosts/headless/headless.h"
#include "pc/bioskeys.h"
#include "pc/machine.h"

namespace {

namespace keys = pc::keys;
using pc::Click;

std::vector<Click> g_served;
int g_keys_then = -1;

// Turns a click into the key of its column's letter ('a' for column 0).
void letter_of_column(const Click& c) {
    g_served.push_back(c);
    g_keys_then = pc::queued_keys();
    if (c.kind == Click::Kind::Press)
        pc::push_key(keys::ascii(static_cast<std::uint8_t>('a' + c.col)));
}

class Clicks : public ::testing::Test {
  protected:
    void SetUp() override {
        g_served.clear();
        pc::set_click_handler(letter_of_column);
    }
    pc::Machine machine;
    hosts::HeadlessHost host;
};

TEST_F(Clicks, ClicksWaitForTheKeysBeforeThemAndBecomeTheHandlersKeys) {
    host.type("x");
    host.click({Click::Kind::Press, 0, 1, 0});
    host.click({Click::Kind::Release, 0, 1, 0});  // no key
    host.click({Click::Kind::Press, 0, 2, 0});
    pc::push_key(keys::ascii('q'));
    pc::push_click({Click::Kind::Press, 0, 0, 0});  // behind the queued q
    EXPECT_EQ(pc::read_key(), keys::ascii('q'));
    EXPECT_TRUE(g_served.empty()) << "no click is served while a key waits";
    EXPECT_EQ(pc::read_key(), keys::ascii('a'));
    EXPECT_EQ(g_keys_then, 0);
    EXPECT_EQ(pc::read_key(), keys::ascii('x'));
    EXPECT_EQ(pc::read_key(), keys::ascii('b'));
    EXPECT_FALSE(pc::key_waiting()) << "the release came, and it is no key";
    EXPECT_TRUE(pc::key_waiting());
    EXPECT_EQ(pc::read_key(), keys::ascii('c'));
    EXPECT_EQ(g_served.size(), 4u);
    EXPECT_THROW(pc::read_key(), pc::NoInput);
}

TEST_F(Clicks, AFullQueueDropsAndNoHandlerDropsAll) {
    for (int i = 0; i < pc::kClickQueue + 5; ++i) pc::push_click({Click::Kind::Press, 0, 0, 0});
    EXPECT_EQ(pc::queued_clicks(), pc::kClickQueue);
    pc::set_click_handler(nullptr);
    host.type("k");
    EXPECT_EQ(pc::read_key(), keys::ascii('k'));
    EXPECT_EQ(pc::queued_clicks(), 0);
    EXPECT_TRUE(g_served.empty());
}

}  // namespace
