// The frame renderer's time for the form on xterm-256color in UTF-8, every
// repeat on: the first frame as start-up pays for it (a new renderer on
// capabilities just read, nothing expanded yet), the whole form drawn again
// (Ctrl-L), a typed character, and a move to the next option. Each screen
// is the one the program shows, from its main loop run headless.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "cfgtova/mainloop.h"
#include "hosts/headless/headless.h"
#include "hosts/terminal/renderer.h"
#include "hosts/terminal/terminfo.h"
#include "pc/bioskeys.h"
#include "pc/machine.h"

namespace {

using hosts::term::Renderer;
using hosts::term::Repeats;
using hosts::term::TermCaps;

struct Screen {
    pc::DisplayBuffer cells{};
    pc::CursorPos cursor{};
};

struct Screens {
    Screen form, typed, moved;
};

Screen now() {
    return {pc::display(), pc::cursor()};
}

// The form at start, after one character typed, and after Down from there.
const Screens& screens() {
    static const Screens s = [] {
        const auto machine = std::make_unique<pc::Machine>();
        hosts::HeadlessHost host;
        reset_program();
        try {
            MAIN();
        } catch (const pc::NoInput&) {
        }
        Screens out;
        out.form = now();
        host.feed(pc::keys::ascii('B'));
        main_loop_step();
        out.typed = now();
        host.feed(pc::keys::extended(pc::keys::kDown));
        main_loop_step();
        out.moved = now();
        return out;
    }();
    return s;
}

const TermCaps& xterm() {
    static const TermCaps caps = [] {
        std::string error;
        return hosts::term::load_caps("xterm-256color", error).value_or(TermCaps{});
    }();
    return caps;
}

constexpr Repeats kEveryRepeat{true, true};

void BM_FirstFrame(benchmark::State& state) {
    const Screen& form = screens().form;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const TermCaps caps = xterm();
        Renderer r(caps, true);
        r.set_repeats(kEveryRepeat);
        const std::string out = r.frame(form.cells, form.cursor);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FirstFrame);

void BM_WholeFormAgain(benchmark::State& state) {
    const Screen& form = screens().form;
    Renderer r(xterm(), true);
    r.set_repeats(kEveryRepeat);
    for (auto _ : state) {
        r.invalidate();
        benchmark::DoNotOptimize(r.frame(form.cells, form.cursor).data());
    }
}
BENCHMARK(BM_WholeFormAgain);

// From one screen to the other and back: two frames an iteration.
void there_and_back(benchmark::State& state, const Screen& a, const Screen& b) {
    Renderer r(xterm(), true);
    r.set_repeats(kEveryRepeat);
    (void)r.frame(a.cells, a.cursor);
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.frame(b.cells, b.cursor).data());
        benchmark::DoNotOptimize(r.frame(a.cells, a.cursor).data());
    }
}

void BM_TypedCharacter(benchmark::State& state) {
    there_and_back(state, screens().form, screens().typed);
}
BENCHMARK(BM_TypedCharacter);

void BM_MoveToNextOption(benchmark::State& state) {
    there_and_back(state, screens().typed, screens().moved);
}
BENCHMARK(BM_MoveToNextOption);

}  // namespace

BENCHMARK_MAIN();
