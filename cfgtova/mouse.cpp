#include "cfgtova/mouse.h"

#include <array>
#include <utility>

#include "cfgtova/model.h"
#include "cfgtova/navigate.h"

namespace cfgtova {
namespace {

using pc::Click;
namespace keys = pc::keys;

constexpr pc::BiosKey kUp = keys::extended(keys::kUp);
constexpr pc::BiosKey kDown = keys::extended(keys::kDown);

// The prompt or box waiting now; none while the form waits.
const ClickTargets* g_waiting = nullptr;

// The left button's press, until its release: what was under it.
struct Press {
    bool held = false;
    std::optional<Target> target;
};
Press g_press;

bool inside(const cfgscns::Box& b, int col, int row) {
    return col >= b.left && col <= b.right && row >= b.top && row <= b.bottom;
}

// Each line of the key legend is its key.
constexpr std::array<Target, cfgscns::legend::kLines.size()> kLegend{{
    {cfgscns::legend::kNext.cells(), kDown},
    {cfgscns::legend::kPrevious.cells(), kUp},
    {cfgscns::legend::kMakeDisk.cells(), keys::fkey(1)},
    {cfgscns::legend::kLoad.cells(), keys::fkey(5)},
    {cfgscns::legend::kSave.cells(), keys::fkey(6)},
    {cfgscns::legend::kExit.cells(), keys::fkey(10)},
}};

// On the form: a legend line, or an option in force other than the current
// one, from its question to the end of its answer area.
std::optional<Target> form_target_at(int col, int row) {
    for (const Target& t : kLegend)
        if (inside(t.cells, col, row)) return t;
    for (int i = 0; i < kNumOptions; ++i) {
        const tmpopt& o = TMPOPTS[static_cast<std::size_t>(i)];
        const cfgscns::Box row_of{o.qx, o.qy, kAnswerAreaEnd, o.qy};
        if (!inside(row_of, col, row)) continue;
        if (o.on == 0 || i == CUROPT) return std::nullopt;
        return Target{row_of, {}, i};
    }
    return std::nullopt;
}

std::vector<pc::BiosKey> keys_of(const Target& t) {
    if (t.option == kNoOption) return {t.key};
    return presses_to(current_answers(), CUROPT, OPTIDX, t.option);
}

void queue_keys(const Click& c) {
    for (pc::BiosKey k : click_keys(c)) pc::push_key(k);
}

}  // namespace

ClickTargets::ClickTargets(std::span<const Target> targets)
    : targets_(targets), before_(g_waiting) {
    g_waiting = this;
}

ClickTargets::~ClickTargets() {
    g_waiting = before_;
}

std::optional<Target> target_at(int col, int row) {
    if (g_waiting != nullptr) {
        for (const Target& t : g_waiting->targets())
            if (inside(t.cells, col, row)) return t;
        return std::nullopt;
    }
    if (CUROPT < 0 || CUROPT >= kNumOptions) return std::nullopt;
    return form_target_at(col, row);
}

std::vector<pc::BiosKey> presses_to(const Answers& answers, int from, int optidx, int target) {
    const int step = target > from ? 1 : -1;
    Answers a = answers;
    int at = from;
    int idx = optidx;
    int presses = 0;
    while (at != target) {
        a = after_leaving(a, at, idx);
        const int was = at;
        at = option_after(a.tmp, a.yesno, at, step);
        ++presses;
        // Past it, or round the end of the form: it was passed by.
        if (step > 0 ? at > target || at < was : at < target || at > was) return {};
        idx = placed_index(a.tmp, at);
    }
    return std::vector<pc::BiosKey>(static_cast<std::size_t>(presses), step > 0 ? kDown : kUp);
}

std::vector<pc::BiosKey> click_keys(const Click& c) {
    if (c.mods != 0) {
        g_press = {};
        return {};
    }
    if (c.kind == Click::Kind::WheelUp || c.kind == Click::Kind::WheelDown) {
        // The wheel moves on the form only.
        if (g_waiting != nullptr || CUROPT < 0 || CUROPT >= kNumOptions) return {};
        return {c.kind == Click::Kind::WheelUp ? kUp : kDown};
    }
    if (c.button != 0) return {};
    if (c.kind == Click::Kind::Press) {
        g_press = {true, target_at(c.col, c.row)};
        return {};
    }
    // A click counts when the button comes up: the press is long read by
    // then, so nothing of a click that ends the program is left in the
    // terminal for the shell.
    const Press press = std::exchange(g_press, {});
    if (!press.held || !press.target) return {};
    const std::optional<Target> t = target_at(c.col, c.row);
    return t == press.target ? keys_of(*t) : std::vector<pc::BiosKey>{};
}

void forget_press() {
    g_press = {};
}

void use_mouse() {
    forget_press();
    pc::set_click_handler(queue_keys);
}

}  // namespace cfgtova
