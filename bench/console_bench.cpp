// Cells per second of the console engine in its two heavy cases, the help
// window and a full-screen scroll, beside the floor of snprintf into a buffer
// plus a plain copy into cells. The engine's benchmarks also print
// "x_baseline", its time over the baseline's for the same text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "pc/machine.h"
#include "pfwin/pfwin.h"

namespace {

// Both edges belong to the window, so it is 22 columns by 10 rows, 220 cells.
constexpr int kHelpLeft = 56, kHelpTop = 1, kHelpRight = 77, kHelpBot = 10;
constexpr int kHelpWidth = kHelpRight - kHelpLeft + 1;
constexpr int kRowBytes = pc::kColumns * 2;

std::string sample(std::size_t length) {
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

// Two characters short of the help window's 220 cells, so the text ends before the last cell.
const std::string kHelpText = sample(218);
const std::string kLine = sample(80);

void engine_help() {
    pfwin::LOCATE(kHelpLeft, kHelpTop);
    pfwin::PRINTF("%s", kHelpText.c_str());
}

void baseline_help() {
    char buf[256];
    const int n = std::snprintf(buf, sizeof buf, "%s", kHelpText.c_str());
    std::uint8_t* screen = pc::display().data();
    for (int i = 0; i < n; ++i) {
        // Wraps by arithmetic at two bytes a cell: character 25 lands on row 1 + 25 / 22 = 2,
        // column 56 + 25 % 22 = 59.
        std::uint8_t* cell =
            screen + (kHelpTop + i / kHelpWidth) * kRowBytes + (kHelpLeft + i % kHelpWidth) * 2;
        cell[0] = static_cast<std::uint8_t>(buf[i]);
        cell[1] = 0x07;
    }
}

// The 80th character of a line written on row 24 scrolls the screen.
void engine_scroll() {
    // Nothing moves the cursor between runs, so each line starts where the last one left it;
    // setup_scroll places only the first.
    pfwin::PRINTF("%s", kLine.c_str());
}

void baseline_scroll() {
    char buf[128];
    const int n = std::snprintf(buf, sizeof buf, "%s", kLine.c_str());
    std::uint8_t* screen = pc::display().data();
    // Source and destination overlap by all but one row, which memmove allows and memcpy does not.
    // The old bottom row stays in place until the loop below overwrites it.
    std::memmove(screen, screen + kRowBytes, static_cast<std::size_t>(kRowBytes) * (pc::kRows - 1));
    std::uint8_t* row = screen + (pc::kRows - 1) * kRowBytes;
    for (int i = 0; i < n; ++i) {
        row[2 * i] = static_cast<std::uint8_t>(buf[i]);
        row[2 * i + 1] = 0x07;
    }
}

void setup_help() {
    pfwin::reset_console();
    pfwin::SETWIN(nullptr, kHelpLeft, kHelpTop, kHelpRight, kHelpBot, 1);
}

void setup_scroll() {
    pfwin::reset_console();
    pfwin::SETWIN(nullptr, 0, 0, pc::kLastColumn, pc::kLastRow, 1);
    pfwin::LOCATE(0, pc::kLastRow);
}

// Times reps calls by the wall clock. The clobber comes before the second clock reading, so that
// the compiler must treat the calls' stores as needed.
template <typename F>
double seconds_for(F f, int reps) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Measures Run twice: in the library's loop for the rate, then by hand beside Baseline for the
// ratio, outside the time the library reports. The functions are template arguments, so each
// call's target is known at compile time.
template <void (*Setup)(), void (*Run)(), void (*Baseline)()>
void engine(benchmark::State& state, double cells) {
    const auto machine = std::make_unique<pc::Machine>();  // off the stack, as main has it
    Setup();
    for (auto _ : state) {
        Run();
        benchmark::ClobberMemory();
    }
    // The library divides this total by the measured time: 1000 iterations of 218 cells give
    // 218000 over the seconds taken.
    state.counters["cells_per_s"] = benchmark::Counter(
        cells * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    constexpr int kReps = 20000;
    // Starts the hand-timed runs from a fresh console and cursor. Baseline needs no set-up of its
    // own after them, as it writes to fixed cells and ignores the cursor.
    Setup();
    const double ours = seconds_for(Run, kReps);
    const double floor = seconds_for(Baseline, kReps);
    state.counters["x_baseline"] = ours / floor;
}

template <void (*Setup)(), void (*Baseline)()>
void baseline(benchmark::State& state, double cells) {
    const auto machine = std::make_unique<pc::Machine>();  // off the stack, as main has it
    Setup();
    for (auto _ : state) {
        Baseline();
        benchmark::ClobberMemory();
    }
    state.counters["cells_per_s"] = benchmark::Counter(
        cells * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_HelpWindow_PRINTF(benchmark::State& state) {
    engine<setup_help, engine_help, baseline_help>(state, static_cast<double>(kHelpText.size()));
}
void BM_HelpWindow_snprintf_copy(benchmark::State& state) {
    baseline<setup_help, baseline_help>(state, static_cast<double>(kHelpText.size()));
}
void BM_FullScreenScroll_PRINTF(benchmark::State& state) {
    // Counts the 80 characters printed, not the cells that the scroll moves, so the two scroll
    // rates compare with each other but not directly with the help window's.
    engine<setup_scroll, engine_scroll, baseline_scroll>(state, static_cast<double>(kLine.size()));
}
void BM_FullScreenScroll_snprintf_copy(benchmark::State& state) {
    baseline<setup_scroll, baseline_scroll>(state, static_cast<double>(kLine.size()));
}

BENCHMARK(BM_HelpWindow_PRINTF);
BENCHMARK(BM_HelpWindow_snprintf_copy);
BENCHMARK(BM_FullScreenScroll_PRINTF);
BENCHMARK(BM_FullScreenScroll_snprintf_copy);

}  // namespace

BENCHMARK_MAIN();
