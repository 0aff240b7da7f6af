// Scratch folders, FAT images made by mkfs.fat and files read back with
// mtype: real drive targets for the tests of the drive service (tests/dos)
// and of the disk commands (tests/disk).
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dos/faults.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace disktest {

// What a test has the medium do at the drive service's seam (faults.h);
// at_medium is what the seam is set to.
inline std::function<void(dos::faults::Medium, int, std::uint64_t)> g_at_seam;
inline void at_medium(dos::faults::Medium at, int fd, std::uint64_t offset) {
    if (g_at_seam) g_at_seam(at, fd, offset);
}

namespace fs = std::filesystem;
using support::pattern;
using support::read_file;
using support::run;
using support::write_file;

// A blank FAT image of `kib` KiB (1440: a 1.44 MB floppy); `fat_bits` 0
// lets mkfs.fat choose.
inline bool make_image(const fs::path& p, int kib = 1440, int fat_bits = 0) {
    std::vector<std::string> args{"mkfs.fat", "-C"};
    if (fat_bits != 0) args.insert(args.end(), {"-F", std::to_string(fat_bits)});
    args.insert(args.end(), {p.string(), std::to_string(kib)});
    return run(args).has_value();
}

// A file of the image's root, read back with mtype; nullopt when missing.
inline std::optional<std::string> image_file(const fs::path& img, const std::string& name) {
    return run({"mtype", "-i", img.string(), "::" + name});
}

// The root directory's short names, as mdir -b lists them ("::/TOVA.EXE").
inline std::string image_listing(const fs::path& img) {
    return run({"mdir", "-b", "-i", img.string(), "::"}).value_or("(unreadable)");
}

inline bool image_put(const fs::path& img, const fs::path& file, const std::string& name) {
    return run({"mcopy", "-o", "-i", img.string(), file.string(), "::" + name}).has_value();
}

// Sets the free count of a FAT32 image's FSInfo sector.
inline bool set_fsinfo_free(const fs::path& img, std::uint32_t count) {
    std::FILE* f = std::fopen(img.c_str(), "r+b");
    if (f == nullptr) return false;
    unsigned char sector[2] = {};
    bool ok = std::fseek(f, 48, SEEK_SET) == 0 && std::fread(sector, 1, 2, f) == 2;
    long at = (sector[0] | sector[1] << 8) * 512L + 488;
    unsigned char le[4] = {
        static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
        static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
    ok = ok && at > 488 && std::fseek(f, at, SEEK_SET) == 0 && std::fwrite(le, 1, 4, f) == 4;
    return std::fclose(f) == 0 && ok;
}

// The attributes mattrib shows for a file of the image's root.
inline std::string image_attributes(const fs::path& img, const std::string& name) {
    return run({"mattrib", "-i", img.string(), "::" + name}).value_or("(none)");
}

// Runs `f` in a forked child and gives its exit status, or 128 + the signal
// that ended it: an abort shows as 134.
inline int in_child(const std::function<int()>& f) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(f());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// In a child: address space limited to what it has plus `extra` bytes. Not
// under the address sanitizer, whose shadow memory needs more; its allocator
// refuses an allocation of what a hostile image claims all the same.
inline void limit_memory(std::uint64_t extra) {
#ifdef CFGTOVA_ASAN
    (void)extra;
#else
    std::ifstream status("/proc/self/status");
    std::string key;
    std::uint64_t kib = 0;
    while (status >> key) {
        if (key == "VmSize:" && status >> kib) break;
    }
    rlimit r{};
    r.rlim_cur = r.rlim_max = kib * 1024 + extra;
    ::setrlimit(RLIMIT_AS, &r);
#endif
}
// Writes past 4 KiB fail while it lives, as on a floppy that fills up.
class FileSizeLimit {
  public:
    FileSizeLimit() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &old_action_);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::sigaction(SIGXFSZ, &old_action_, nullptr);
    }

  private:
    rlimit old_{};
    struct sigaction old_action_ {};
};

// A fresh folder for each test, also the current directory, with neither
// drive variable set.
class Scratch : public support::InTempDir {
  protected:
    void SetUp() override {
        InTempDir::SetUp();
        ::unsetenv("TOVA_DRIVE_A");
        ::unsetenv("TOVA_DRIVE_B");
    }
    void TearDown() override {
        for (const auto& m : mounts_) ::umount2(m.c_str(), MNT_DETACH);
        mounts_.clear();
        InTempDir::TearDown();
    }

    // A folder whose files are then made read-only by lock(): a tmpfs of its
    // own for root (who may write anywhere else), a plain folder otherwise.
    // Empty when root cannot mount here.
    fs::path lockable_dir(const std::string& name) {
        if (::geteuid() != 0) {
            fs::create_directory(dir_ / name);
            return dir_ / name;
        }
        return small_dir(name, 4096);
    }
    static bool lock(const fs::path& d) {
        if (::geteuid() == 0)
            return ::mount(nullptr, d.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        for (const auto& e : fs::directory_iterator(d))
            fs::permissions(e.path(), fs::perms::owner_read);
        fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
        return true;
    }

    // A folder on a tmpfs of `kib` KiB (root only); empty when not possible.
    fs::path small_dir(const std::string& name, int kib) {
        fs::path d = dir_ / name;
        fs::create_directory(d);
        std::string opts = "size=" + std::to_string(kib) + "k";
        if (::geteuid() != 0 || ::mount("tmpfs", d.c_str(), "tmpfs", 0, opts.c_str()) != 0)
            return {};
        mounts_.push_back(d.string());
        return d;
    }

  private:
    std::vector<std::string> mounts_;
};

}  // namespace disktest
