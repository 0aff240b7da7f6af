#include "pc/machine.h"

#include <chrono>
#include <thread>

#include "pc/clicks.h"

namespace pc {

// A test's machine goes in over the program's.
Machine* detail::g_installed = nullptr;

// Out of line, so that the check in every function stays a test and a
// branch.
void detail::no_machine() {
    throw NoMachine{};
}

namespace {

using detail::g_installed;
using detail::installed;

// A click is read against the screen of the moment it is served, so the
// keys queued before it come first.
void hand_clicks(Machine& m) {
    while (!m.clicks.empty() && m.keys.empty()) {
        const Click c = m.clicks.front();
        m.clicks.pop_front();
        if (m.click_handler != nullptr) m.click_handler(c);
    }
}

// Every key read asks; clicks are rare beside keys.
void serve(Machine& m) {
    if (!m.clicks.empty()) [[unlikely]]
        hand_clicks(m);
}

// One pause step is a microsecond: the default count of 1 costs nothing
// visible, the longest (0, read as 65,536) about 65 ms a character.
constexpr auto kPauseStep = std::chrono::microseconds(1);
constexpr unsigned kShortestSleep = 100;

}  // namespace

Machine::Machine() : previous_(g_installed) {
    g_installed = this;
}

// Unlinked wherever it stands, so that a machine going out of turn leaves
// no dangling link behind.
Machine::~Machine() {
    for (Machine** link = &g_installed; *link != nullptr; link = &(*link)->previous_) {
        if (*link == this) {
            *link = previous_;
            return;
        }
    }
}

Host::~Host() {
    for (Machine* m = g_installed; m != nullptr; m = m->previous_)
        if (m->host == this) m->host = nullptr;
}

bool key_waiting() {
    Machine& m = installed();
    serve(m);
    if (m.keys.empty() && m.host != nullptr) {
        m.host->wait_for_input();
        serve(m);
    }
    return !m.keys.empty();
}

BiosKey read_key() {
    Machine& m = installed();
    serve(m);
    while (m.keys.empty()) {
        if (m.host == nullptr) throw NoInput{};
        m.host->wait_for_input();
        serve(m);
    }
    const BiosKey key = m.keys.front();
    m.keys.pop_front();
    return key;
}

void push_click(const Click& click) {
    Machine& m = installed();
    if (static_cast<int>(m.clicks.size()) < kClickQueue) m.clicks.push_back(click);
}

int queued_clicks() {
    return static_cast<int>(installed().clicks.size());
}

void set_click_handler(ClickHandler handler) {
    installed().click_handler = handler;
}

void serve_clicks() {
    serve(installed());
}

void ring_bell(std::uint16_t divisor) {
    Machine& m = installed();
    if (divisor != 0 && m.host != nullptr) m.host->bell(divisor);
}

void pause_chars(std::uint16_t count) {
    unsigned steps = count == 0 ? 65536u : count;
    if (steps >= kShortestSleep) std::this_thread::sleep_for(steps * kPauseStep);
}

void show_display() {
    Machine& m = installed();
    if (m.host != nullptr) m.host->present();
}

void attach_host(Host* h) {
    installed().host = h;
}
Host* host() {
    return installed().host;
}

}  // namespace pc
