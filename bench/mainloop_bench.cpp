// Keys per second through the main loop, headless. Each key takes one pass
// of MAIN's own loop (main_loop_step: KBHIT asks the host, GETCHC reads the
// key, dispatch_key dispatches it), and the form is drawn into the display buffer.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "cfgtova/mainloop.h"
#include "cfgtova/model.h"
#include "hosts/headless/headless.h"
#include "pc/bioskeys.h"
#include "pc/machine.h"

namespace {

using pc::BiosKey;
using pc::keys::ascii;
using pc::keys::extended;

// MAIN's start-up from the program as at start, stopped where it first
// waits for a key.
void start_form() {
    reset_program();
    try {
        MAIN();
    } catch (const pc::NoInput&) {
    }
}

// Runs `cycle` over and over, one key a pass; reports keys per second.
void run_keys(benchmark::State& state, const std::vector<BiosKey>& setup,
              const std::vector<BiosKey>& cycle) {
    const auto machine = std::make_unique<pc::Machine>();  // off the stack, as main has it
    hosts::HeadlessHost host;
    start_form();
    for (BiosKey k : setup) {
        host.feed(k);
        main_loop_step();
    }
    std::int64_t keys = 0;
    for (auto _ : state) {
        for (BiosKey k : cycle) {
            host.feed(k);
            main_loop_step();
        }
        keys += static_cast<std::int64_t>(cycle.size());
    }
    benchmark::DoNotOptimize(TEMPLATE);
    state.counters["keys/s"] =
        benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate);
    state.counters["per_key"] = benchmark::Counter(
        static_cast<double>(keys), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}

// A full board name typed and taken back on option 0: each character is
// stored and echoed, each Backspace erases one cell.
void BM_Typing(benchmark::State& state) {
    std::vector<BiosKey> cycle;
    for (char c : std::string("Night Owl BBS of Elm City 1"))
        cycle.push_back(ascii(static_cast<std::uint8_t>(c)));
    for (int i = 0; i < 27; ++i) cycle.push_back(ascii(0x08));
    run_keys(state, {}, cycle);
}
BENCHMARK(BM_Typing);

// Down through the options in force, wrapping at the end, and Up back:
// each move runs the leave rule, the update, two option redraws and the
// help text.
void BM_Moving(benchmark::State& state) {
    std::vector<BiosKey> cycle(9, extended(pc::keys::kDown));
    cycle.insert(cycle.end(), 9, extended(pc::keys::kUp));
    run_keys(state, {}, cycle);
}
BENCHMARK(BM_Moving);

// Space on option 1 switches it between Yes and No and moves on; Up comes
// back. Every answer takes four or five options in or out of force, so the
// update redraws them.
void BM_SwitchingOptions(benchmark::State& state) {
    run_keys(state, {ascii('\r')}, {ascii(' '), extended(pc::keys::kUp)});
}
BENCHMARK(BM_SwitchingOptions);

}  // namespace

BENCHMARK_MAIN();
