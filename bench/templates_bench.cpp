// Save and Load of a template beside many others, as a board that keeps a
// template a user has: the same template saved and loaded in an empty
// folder and in one of 100,000 templates, so the two figures stand side by
// side. The case rule looks up the upper-case spelling before it reads a
// folder, so the cost should not grow with the folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/scratch.h"
#include "cfgtova/model.h"
#include "cfgtova/reset.h"
#include "cfgtova/tplfile.h"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() {
    return bench::scratch("templates-bench");
}

// A folder holding `others` templates besides NIGHTOWL.TPL, made once.
fs::path folder_of(int others) {
    const fs::path dir = scratch() / std::to_string(others);
    if (fs::exists(dir)) return dir;
    fs::create_directories(dir);
    for (int i = 0; i < others; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "U%07d.TPL", i);
        std::FILE* f = std::fopen((dir / name).c_str(), "w");
        if (f != nullptr) std::fclose(f);
    }
    return dir;
}

void in_folder(benchmark::State& state, int (*command)(const char*), const char* name) {
    const fs::path dir = folder_of(static_cast<int>(state.range(0)));
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    TMPPTR = &TEMPLATE;
    RSTTMP();
    if (WRITMP("NIGHTOWL.TPL") == 0) state.SkipWithError("the template could not be saved");
    for (auto _ : state) {
        if (command(name) == 0) {
            state.SkipWithError("the command failed");
            break;
        }
    }
    fs::current_path(before);
}

void BM_Save(benchmark::State& state) {
    in_folder(state, WRITMP, "NIGHTOWL.TPL");
}
void BM_Load(benchmark::State& state) {
    in_folder(state, LOATMP, "NIGHTOWL");
}

BENCHMARK(BM_Save)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(scratch());
    return 0;
}
