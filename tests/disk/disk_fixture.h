// Scratch folders, FAT images made by mkfs.fat and files read back with
// mtype: real drive targets for the tests of the disk module.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

extern char** environ;

namespace disktest {

namespace fs = std::filesystem;

// Runs a program with arguments (no shell); its output, or nullopt when it
// fails.
inline std::optional<std::string> run(const std::vector<std::string>& args) {
    char out_name[] = "/tmp/cfgtova-disk-out-XXXXXX";
    int out = ::mkstemp(out_name);
    if (out < 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 1;
    if (rc == 0) ::waitpid(pid, &status, 0);
    ::close(out);
    std::ifstream in(out_name, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ::unlink(out_name);
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Bytes that differ from offset to offset, so a shifted or cut copy shows.
inline std::string pattern(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

inline std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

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

// A fresh folder for each test, also the current directory.
class Scratch : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = fs::current_path();
        char name[] = "/tmp/cfgtova-disk-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
        fs::current_path(dir_);
        ::unsetenv("TOVA_DRIVE_A");
        ::unsetenv("TOVA_DRIVE_B");
    }
    void TearDown() override {
        fs::current_path(old_);
        for (const auto& m : mounts_) ::umount2(m.c_str(), MNT_DETACH);
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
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

    // Names in `d`, sorted; a temporary left behind shows here.
    static std::vector<std::string> entries(const fs::path& d) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;

  private:
    fs::path old_;
    std::vector<std::string> mounts_;
};

}  // namespace disktest
