#include "cfgtova/mouse.h"

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "cfgtova/model.h"
#include "cfgtova/navigate.h"
#include "cfgtova/rules.h"
#include "pc/bioskeys.h"
#include "pc/cp437.h"

namespace cfgtova {
namespace {

using pc::Click;
namespace keys = pc::keys;

// A text at its place on the screen, as UTF-8.
struct Mark {
    int row;
    int col;
    std::string_view text;
};

// How many cells `m` covers, and whether the display shows it now.
int cells(const Mark& m) {
    int n = 0;
    for (char c : m.text) n += base::utf8::is_continuation(static_cast<unsigned char>(c)) ? 0 : 1;
    return n;
}

bool shows(const Mark& m) {
    std::string on_screen;
    for (int i = 0; i < cells(m) && m.col + i < pc::kColumns; ++i) {
        const auto at = static_cast<std::size_t>((m.row * pc::kColumns + m.col + i) * 2);
        on_screen += base::utf8::encode(pc::cp437::glyph(pc::display()[at])).view();
    }
    return on_screen == m.text;
}

bool on(const Mark& m, const Click& c) {
    return c.row == m.row && c.col >= m.col && c.col < m.col + cells(m);
}

// A place to click, and the key it is when the screen shows it.
struct Spot {
    Mark mark;
    pc::BiosKey key;
};

constexpr std::array<Spot, 4> kMakeDiskSpots{{
    {{11, 45, " A: "}, keys::ascii('A')},
    {{11, 53, " B: "}, keys::ascii('B')},
    // Only the answer shown is there to click.
    {{14, 37, " Yes "}, keys::ascii('Y')},
    {{14, 37, " No "}, keys::ascii('N')},
}};

// The boxes over the form, topmost first, each known by its title or its
// prompt. A box without spots waits for any key: a click anywhere is one.
struct Box {
    Mark sign;
    std::span<const Spot> spots;
};

constexpr pc::BiosKey kEnter = keys::ascii(0x0D);
constexpr pc::BiosKey kUp = keys::extended(keys::kUp);
constexpr pc::BiosKey kDown = keys::extended(keys::kDown);

const std::array<Box, 3> kBoxes{{
    {{5, 22, " Error! "}, {}},
    {{16, 18, "<< hit any key to return to template >>"}, {}},
    {{3, 19, " Make a Disk "}, kMakeDiskSpots},
}};

// The key legend beside the form, a line a key.
constexpr std::array<Spot, 6> kLegend{{
    {{13, 55, "↓ move to next field"}, kDown},
    {{14, 55, "↑ move to previous field"}, kUp},
    {{16, 56, "F1: Make a Disk"}, keys::fkey(1)},
    {{17, 56, "F5: Load a Template"}, keys::fkey(5)},
    {{18, 56, "F6: Save this Template"}, keys::fkey(6)},
    {{19, 55, "F10: Exit to DOS"}, keys::fkey(10)},
}};

// An option's row from its question to the end of its answer area.
int option_at(const Click& c) {
    for (int i = 0; i < kNumOptions; ++i) {
        const tmpopt& o = TMPOPTS[static_cast<std::size_t>(i)];
        if (c.row == o.qy && c.col >= o.qx && c.col <= kAnswerAreaEnd) return i;
    }
    return -1;
}

// The Up or Down presses that make `target` current: the moves are tried on
// the template with the leave rules and searches themselves, then the
// template is put back, since an answer left on the way can take options in
// or out of force. None when the moves pass `target` by.
std::vector<pc::BiosKey> moves_to(int target) {
    const bool down = target > CUROPT;
    const template_ saved = *TMPPTR;
    const std::array<tmpque, kNumOptions> saved_ques = TMPQUES;
    const int from = CUROPT;
    const int saved_idx = OPTIDX;
    std::vector<pc::BiosKey> moves;
    while (CUROPT != target) {
        THISOK(CUROPT);
        const int was = CUROPT;
        if (down)
            NXTOPT();
        else
            PRVOPT();
        moves.push_back(down ? kDown : kUp);
        if (down ? CUROPT > target || CUROPT < was : CUROPT < target || CUROPT > was) break;
        // As placing the cursor sets it for the option now current.
        const auto cur = static_cast<std::size_t>(CUROPT);
        OPTIDX = TMPQUES[cur].type != kYesNoAnswer
                     ? static_cast<int>(std::strlen(TMPOPTS[cur].ansptr))
                     : 0;
    }
    const bool reached = CUROPT == target;
    *TMPPTR = saved;
    TMPQUES = saved_ques;
    CUROPT = from;
    OPTIDX = saved_idx;
    return reached ? moves : std::vector<pc::BiosKey>{};
}

std::vector<pc::BiosKey> form_keys(const Click& c) {
    if (c.kind == Click::Kind::WheelUp) return {kUp};
    if (c.kind == Click::Kind::WheelDown) return {kDown};
    for (const Spot& s : kLegend)
        if (on(s.mark, c) && shows(s.mark)) return {s.key};
    const int opt = option_at(c);
    if (opt < 0 || opt == CUROPT || TMPOPTS[static_cast<std::size_t>(opt)].on == 0) return {};
    return moves_to(opt);
}

void queue_keys(const Click& c) {
    for (pc::BiosKey k : click_keys(c)) pc::push_key(k);
}

}  // namespace

std::vector<pc::BiosKey> click_keys(const Click& c) {
    // A click counts when the button comes up: the press is long read by
    // then, so nothing of a click that ends the program is left in the
    // terminal for the shell.
    const bool left = c.kind == Click::Kind::Release && c.button == 0;
    const bool wheel = c.kind == Click::Kind::WheelUp || c.kind == Click::Kind::WheelDown;
    if (!left && !wheel) return {};
    for (const Box& box : kBoxes) {
        if (!shows(box.sign)) continue;
        if (!left) return {};
        if (box.spots.empty()) return {kEnter};
        for (const Spot& s : box.spots)
            if (on(s.mark, c) && shows(s.mark)) return {s.key};
        return {};
    }
    // No option is current while a name prompt is open: its keys are typed.
    if (CUROPT < 0 || CUROPT >= kNumOptions) return {};
    return form_keys(c);
}

void use_mouse() {
    pc::set_click_handler(queue_keys);
}

}  // namespace cfgtova
