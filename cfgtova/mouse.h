// The mouse on the program's screens. A click stands for the keys that do
// what was clicked: the keys then go through the BIOS queue, so everything
// they do (the leave rules of the options passed, the commands, the boxes'
// answers) is exactly what those keys do. What there is to click is said by
// the program itself: each prompt and box that waits for a key makes its
// targets current while it waits; with none waiting, the form's count.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "cfgscns/cfgscns.h"
#include "cfgtova/rules.h"
#include "pc/bioskeys.h"
#include "pc/clicks.h"
#include "pc/machine.h"

namespace cfgtova {

// A place to click and what a click there is: a key, or an option of the
// form, which the presses that reach it make current.
struct Target {
    cfgscns::Box cells;
    pc::BiosKey key{};
    int option = kNoOption;
    friend bool operator==(const Target&, const Target&) = default;
};

// For the waits that take any key: a click anywhere is one.
inline constexpr std::array<Target, 1> kAnyKey{
    {{{0, 0, pc::kLastColumn, pc::kLastRow}, pc::keys::ascii(0x0D)}}};

// While one lives the program waits in a prompt or a box, and a click counts
// only on its targets (none: no click counts). The latest is current; when
// it ends, the one before it is current again. `targets` must outlive it.
class ClickTargets {
  public:
    explicit ClickTargets(std::span<const Target> targets = {});
    ~ClickTargets();
    ClickTargets(const ClickTargets&) = delete;
    ClickTargets& operator=(const ClickTargets&) = delete;

    // For a prompt whose targets follow what it shows.
    void set(std::span<const Target> targets) { targets_ = targets; }
    std::span<const Target> targets() const { return targets_; }

  private:
    std::span<const Target> targets_;
    const ClickTargets* before_;
};

// The target under cell (col, row) now, if any.
std::optional<Target> target_at(int col, int row);

// The Up or Down presses that make option `target` current from option
// `from`, whose answer has the insertion index `optidx`: each press leaves
// an option by the leave rule and finds the next by the in-force rule, as
// the keys do. None when the moves pass `target` by, or it is `from`.
std::vector<pc::BiosKey> presses_to(const Answers& answers, int from, int optidx, int target);

// The keys `click` completes now, the mouse's clicks taken one by one in
// their order. A click is a press of the left button and its release on
// the same target, with neither Shift, Alt nor Ctrl held: the keys of that
// target as it was at the press. A release without its press, a drag from
// one target to another, the other buttons and clicks with a modifier key
// stand for nothing. The wheel, without modifiers, is Up or Down on the
// form.
std::vector<pc::BiosKey> click_keys(const pc::Click& click);
// Forgets a press whose release has not come, as at start.
void forget_press();

// Makes the PC's click handler queue those keys.
void use_mouse();

}  // namespace cfgtova
