#include "pc/machine.h"

#include <chrono>
#include <deque>
#include <thread>

#include "pc/mouse.h"

namespace pc {
namespace {

DisplayBuffer g_display{};
CursorPos g_cursor{};
std::deque<BiosKey> g_keys;
Host* g_host = nullptr;

// One pause step is a microsecond: the default count of 1 costs nothing
// visible, the longest (0, read as 65,536) about 65 ms a character.
constexpr auto kPauseStep = std::chrono::microseconds(1);
constexpr unsigned kShortestSleep = 100;

}  // namespace

DisplayBuffer& display() {
    return g_display;
}

CursorPos cursor() {
    return g_cursor;
}
void set_cursor(CursorPos pos) {
    g_cursor = pos;
}

bool key_waiting() {
    serve_clicks();
    if (g_keys.empty() && g_host != nullptr) {
        g_host->wait_for_input();
        serve_clicks();
    }
    return !g_keys.empty();
}

BiosKey read_key() {
    serve_clicks();
    while (g_keys.empty()) {
        if (g_host == nullptr) throw NoInput{};
        g_host->wait_for_input();
        serve_clicks();
    }
    BiosKey key = g_keys.front();
    g_keys.pop_front();
    return key;
}

void push_key(BiosKey key) {
    g_keys.push_back(key);
}
int queued_keys() {
    return static_cast<int>(g_keys.size());
}
void clear_keys() {
    g_keys.clear();
}

void ring_bell(std::uint16_t divisor) {
    if (divisor != 0 && g_host != nullptr) g_host->bell(divisor);
}

void pause_chars(std::uint16_t count) {
    unsigned steps = count == 0 ? 65536u : count;
    if (steps >= kShortestSleep) std::this_thread::sleep_for(steps * kPauseStep);
}

void show_display() {
    if (g_host != nullptr) g_host->present();
}

void attach_host(Host* h) {
    g_host = h;
}
Host* host() {
    return g_host;
}

}  // namespace pc
