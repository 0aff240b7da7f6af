// The drive service against hostile images: the drive test and the refused
// copy on a sparse 1 TiB image whose root chain loops, and on a FAT32 image
// whose root chain runs one cluster past what a directory may hold; a plain
// copy onto a floppy image for comparison; and the peak memory of copying a
// 256 MiB TOVA.EXE onto a folder. And a whole disk as Make a Disk makes it
// (the disk opened and held, tested before each file, TOVA.EXE and TOVA.CFG
// put and read back, the disk synced), beside its peer: onto an image, one
// `mcopy -o -i IMG TOVA.EXE TOVA.CFG ::`, once and for a loop of 100 users
// each with an image of their own; onto a folder, `cp` of both and `sync`.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fd.h"
#include "bench/scratch.h"
#include "dos/disk.h"
#include "dos/drives.h"
#include "dos/images.h"
#include "tests/dos/drive_calls.h"
#include "tests/dos/fat_faults.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder for the whole run.
const fs::path& scratch() {
    return bench::scratch("drives-bench");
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
    for (auto _ : state) benchmark::DoNotOptimize(disktest::ready_at(img));
}

void copy(benchmark::State& state, const fs::path& target, std::uint64_t size, bool expect) {
    std::FILE* source = source_of(size);
    for (auto _ : state) {
        if (disktest::put_file_at(target, "TOVA.EXE", source) != expect) {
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

// TOVA.EXE and TOVA.CFG as a board has them, and `n` images holding an
// older pair.
struct DiskSet {
    fs::path exe, cfg;
    std::vector<fs::path> images;
    std::vector<fs::path> folders;  // floppies' folders holding an older pair
};
const DiskSet& disks(std::size_t n) {
    static DiskSet set;
    if (set.images.size() >= n) return set;
    const fs::path dir = scratch() / "disks";
    fs::create_directories(dir);
    set.exe = dir / "TOVA.EXE";
    set.cfg = dir / "TOVA.CFG";
    shell("head -c 150000 /dev/urandom >" + set.exe.string());
    shell("head -c 600 /dev/urandom >" + set.cfg.string());
    for (std::size_t i = set.images.size(); i < n; ++i) {
        const fs::path img = dir / ("user" + std::to_string(i) + ".img");
        shell("mkfs.fat -C " + img.string() + " 1440 >/dev/null && mcopy -i " + img.string() + " " +
              set.exe.string() + " " + set.cfg.string() + " ::");
        set.images.push_back(img);
        const fs::path folder = dir / ("user" + std::to_string(i));
        fs::create_directories(folder);
        fs::copy_file(set.exe, folder / "TOVA.EXE", fs::copy_options::overwrite_existing);
        fs::copy_file(set.cfg, folder / "TOVA.CFG", fs::copy_options::overwrite_existing);
        set.folders.push_back(folder);
    }
    return set;
}

// A disk as Make a Disk makes it, on the disk at `path`: held, the drive
// test before each file, both files put and read back, the disk synced.
bool make_disk(const fs::path& path, int exe, int cfg) {
    dos::drives::Disk disk;
    return dos::drives::Disk::open(path, disk) && disk.ready() && disk.put("TOVA.EXE", exe) &&
           disk.ready() && disk.put("TOVA.CFG", cfg) && disk.sync();
}

bool spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The peers: one mcopy of both files onto an image; cp of both onto a
// folder, then sync.
bool peer_disk(const fs::path& target, const DiskSet& set) {
    if (target.extension() == ".img")
        return spawn({"mcopy", "-o", "-i", target, set.exe, set.cfg, "::"});
    return spawn({"cp", set.exe, set.cfg, target}) && spawn({"sync"});
}

void disks_in_a_loop(benchmark::State& state, bool peer, bool folders = false) {
    const auto users = static_cast<std::size_t>(state.range(0));
    const DiskSet& set = disks(users);
    const base::Fd exe(::open(set.exe.c_str(), O_RDONLY | O_CLOEXEC));
    const base::Fd cfg(::open(set.cfg.c_str(), O_RDONLY | O_CLOEXEC));
    for (auto _ : state) {
        for (std::size_t u = 0; u < users; ++u) {
            const fs::path& img = folders ? set.folders[u] : set.images[u];
            if (!(peer ? peer_disk(img, set) : make_disk(img, exe.get(), cfg.get()))) {
                state.SkipWithError("a disk failed");
                return;
            }
        }
    }
    state.counters["disks_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * users), benchmark::Counter::kIsRate);
}

void BM_DiskOntoAnImage(benchmark::State& state) {
    disks_in_a_loop(state, false);
}
void BM_PeerMcopyOfBothFiles(benchmark::State& state) {
    disks_in_a_loop(state, true);
}
void BM_DiskOntoAFolder(benchmark::State& state) {
    disks_in_a_loop(state, false, true);
}
void BM_PeerCpAndSync(benchmark::State& state) {
    disks_in_a_loop(state, true, true);
}

BENCHMARK(BM_DiskOntoAnImage)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerMcopyOfBothFiles)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiskOntoAFolder)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerCpAndSync)->Arg(1)->Unit(benchmark::kMillisecond);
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
