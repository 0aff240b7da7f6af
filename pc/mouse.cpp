#include "pc/mouse.h"

#include <deque>

#include "pc/machine.h"

namespace pc {
namespace {

std::deque<Click> g_clicks;
ClickHandler g_handler = nullptr;

}  // namespace

void push_click(const Click& click) {
    if (static_cast<int>(g_clicks.size()) < kClickQueue) g_clicks.push_back(click);
}

int queued_clicks() {
    return static_cast<int>(g_clicks.size());
}

std::optional<Click> take_click() {
    if (g_clicks.empty()) return std::nullopt;
    const Click c = g_clicks.front();
    g_clicks.pop_front();
    return c;
}

void clear_clicks() {
    g_clicks.clear();
}

void set_click_handler(ClickHandler handler) {
    g_handler = handler;
}

void serve_clicks() {
    // A click is read against the screen of the moment it is served, so the
    // keys queued before it come first.
    while (!g_clicks.empty() && queued_keys() == 0) {
        const Click c = g_clicks.front();
        g_clicks.pop_front();
        if (g_handler != nullptr) g_handler(c);
    }
}

}  // namespace pc
