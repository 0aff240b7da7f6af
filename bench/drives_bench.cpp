// The drive service against hostile images: the drive test and the refused
// copy on a sparse 1 TiB image whose root chain loops, and on a FAT32 image
// whose root chain runs one cluster past what a directory may hold; a plain
// copy onto a floppy image for comparison; and the peak memory of copying a
// 256 MiB TOVA.EXE onto a folder.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dos/drives.h"
#include "tests/dos/fat_faults.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder for the whole run.
const fs::path& scratch() {
    static const fs::path dir = [] {
        std::string templ = (fs::temp_directory_path() / "drives-bench-XXXXXX").string();
        return fs::path(::mkdtemp(templ.data()));
    }();
    return dir;
}

bool shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

std::FILE* source_of(std::uint64_t size) {
    std::FILE* f = std::tmpfile();
    if (f != nullptr) {
        std::fputs("MZ", f);
        std::fflush(f);
        fs::resize_file("/proc/self/fd/" + std::to_string(::fileno(f)), size);
    }
    return f;
}

void drive_test(benchmark::State& state, const fs::path& img) {
    for (auto _ : state) benchmark::DoNotOptimize(dos::drives::ready_at(img));
}

void copy(benchmark::State& state, const fs::path& target, std::uint64_t size, bool expect) {
    std::FILE* source = source_of(size);
    for (auto _ : state) {
        if (dos::drives::put_file_at(target, "TOVA.EXE", source) != expect) {
            state.SkipWithError("unexpected result of the copy");
            break;
        }
    }
    std::fclose(source);
}

fs::path looping_giant() {
    fs::path p = scratch() / "giant.img";
    if (!fs::exists(p)) disktest::make_sparse_giant(p, true);
    return p;
}

// A FAT32 image of 40 MiB whose root directory chain is one cluster longer
// than 65,536 entries, every entry deleted.
fs::path overlong_root() {
    fs::path p = scratch() / "longroot.img";
    if (fs::exists(p)) return p;
    if (!shell("mkfs.fat -C -F 32 " + p.string() + " 40960 >/dev/null")) return p;
    disktest::RawImage raw(p);
    if (!raw.ok()) return p;
    auto clusters = static_cast<std::uint32_t>(65536 * 32 / raw.volume().cluster_bytes()) + 1;
    for (std::uint32_t c = 2; c < 2 + clusters; ++c) {
        raw.set_fat(c, c + 1 < 2 + clusters ? c + 1 : 0x0FFFFFFF);
        raw.fill_with_deleted(c);
    }
    return p;
}

fs::path floppy() {
    fs::path p = scratch() / "floppy.img";
    if (!fs::exists(p)) shell("mkfs.fat -C " + p.string() + " 1440 >/dev/null");
    return p;
}

void BM_DriveTestOnALoopingGiant(benchmark::State& state) {
    drive_test(state, looping_giant());
}
void BM_CopyRefusedOnALoopingGiant(benchmark::State& state) {
    copy(state, looping_giant(), 150000, false);
}
void BM_CopyRefusedOnAnOverlongRoot(benchmark::State& state) {
    copy(state, overlong_root(), 150000, false);
}
void BM_CopyOntoAFloppyImage(benchmark::State& state) {
    copy(state, floppy(), 150000, true);
}

// The process's peak resident memory after copying 256 MiB onto a folder;
// the source is read and written as a stream.
void BM_PeakMemoryOfA256MiBCopy(benchmark::State& state) {
    const fs::path folder = scratch() / "folder";
    fs::create_directories(folder);
    copy(state, folder, std::uint64_t{256} << 20, true);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

BENCHMARK(BM_DriveTestOnALoopingGiant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyRefusedOnALoopingGiant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyRefusedOnAnOverlongRoot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOntoAFloppyImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemoryOfA256MiBCopy)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(scratch());
    return 0;
}
