// Disks made as a board makes them unattended: several runs at once from
// one folder or onto one disk, floppies that share files with the folder
// they are made from, and drives reached through other users' links.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "tests/main/fixture.h"
#include "tests/support/process.h"

namespace maintest {
namespace {

using disktest::in_child;
using support::entries;

class Shared : public Here {
  protected:
    // `runs` runs at once, each as run(i) says, and what each gave.
    static std::vector<Ran> at_once(int runs, const std::function<Ran(int)>& run) {
        std::vector<std::future<Ran>> started;
        for (int i = 0; i < runs; ++i) started.push_back(std::async(std::launch::async, run, i));
        std::vector<Ran> ran;
        for (auto& f : started) ran.push_back(f.get());
        return ran;
    }

    // The User-ID line a TOVA.CFG carries.
    static std::string user_of(const std::optional<std::string>& cfg) {
        if (!cfg) return "(none)";
        const std::size_t at = cfg->find("User-ID: ");
        if (at == std::string::npos) return "(no line)";
        return cfg->substr(at + 9, cfg->find('\r', at) - at - 9);
    }

    static bool fsck_clean(const fs::path& img) {
        return support::run({"fsck.fat", "-n", img.string()}).has_value();
    }
};

// A floppy whose TOVA.EXE or TOVA.CFG is the very file here (a hard link, a
// link, or the drive being this folder): the disk holds the file already,
// and nothing that was whole is ever shorter, whoever makes the disk.
TEST_F(Shared, AFileThatIsItsOwnCopyIsLeftWhole) {
    struct Case {
        const char* what;
        std::function<fs::path()> floppy;  // made here; the drive's path
    };
    const Case cases[] = {
        {"TOVA.EXE a hard link of the one here",
         [&] {
             fs::create_directory(dir_ / "floppy");
             fs::create_hard_link(dir_ / "TOVA.EXE", dir_ / "floppy" / "TOVA.EXE");
             return dir_ / "floppy";
         }},
        {"TOVA.EXE a link to the one here",
         [&] {
             fs::create_directory(dir_ / "floppy");
             fs::create_symlink(dir_ / "TOVA.EXE", dir_ / "floppy" / "TOVA.EXE");
             return dir_ / "floppy";
         }},
        {"TOVA.CFG a hard link of the one here",
         [&] {
             fs::create_directory(dir_ / "floppy");
             write_file(dir_ / "TOVA.CFG", kNightOwl);
             fs::create_hard_link(dir_ / "TOVA.CFG", dir_ / "floppy" / "TOVA.CFG");
             return dir_ / "floppy";
         }},
        {"the drive this folder", [&] { return dir_; }},
        {"the drive a link to this folder",
         [&] {
             fs::create_directory_symlink(dir_, dir_ / "here");
             return dir_ / "here";
         }},
    };
    for (const bool as_nobody : {false, true}) {
        if (as_nobody && ::geteuid() != 0) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (as_nobody ? ", as nobody" : ""));
            TearDown();
            SetUp();
            const fs::path floppy = c.floppy();
            // Root's files, which everyone may write, in a folder everyone may.
            ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
            ASSERT_EQ(::chmod((dir_ / "TOVA.EXE").c_str(), 0666), 0);
            for (const char* f : {"TOVA.CFG", "floppy"}) {
                if (fs::exists(dir_ / f)) {
                    ASSERT_EQ(::chmod((dir_ / f).c_str(), 0777), 0);
                }
            }
            const auto make = [&] {
                const Ran r = cfgtova({"--make-disk", "A", "--set", "user-id=eve", "NIGHTOWL"}, "",
                                      {"TOVA_DRIVE_A=" + floppy.string()});
                return r.status;
            };
            const int status = as_nobody ? support::as_nobody(make).value_or(-1) : make();
            EXPECT_EQ(status, 0);
            EXPECT_EQ(read_file(dir_ / "TOVA.EXE").size(), kExe.size());
            EXPECT_TRUE(read_file(dir_ / "TOVA.EXE") == kExe);
            const std::string cfg = read_file(dir_ / "TOVA.CFG");
            EXPECT_EQ(user_of(cfg), "eve");
            EXPECT_TRUE(read_file(floppy / "TOVA.EXE") == kExe);
            EXPECT_EQ(read_file(floppy / "TOVA.CFG"), cfg);
        }
    }
}

// Six disks made at once from one folder, each for its own user: each disk
// holds the TOVA.CFG its own run wrote, never another run's.
TEST_F(Shared, EachRunCopiesTheConfigurationItWrote) {
    constexpr int kRuns = 6;
    for (int i = 0; i < kRuns; ++i)
        ASSERT_TRUE(make_image(dir_ / ("u" + std::to_string(i) + ".img")));
    for (int round = 0; round < 4; ++round) {
        const std::vector<Ran> ran = at_once(kRuns, [&](int i) {
            const std::string user = "user" + std::to_string(i);
            return cfgtova(
                {"--make-disk", "A", "--set", "user-id=" + user, "NIGHTOWL"}, "",
                {"TOVA_DRIVE_A=" + (dir_ / ("u" + std::to_string(i) + ".img")).string()});
        });
        for (int i = 0; i < kRuns; ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", run " + std::to_string(i));
            EXPECT_EQ(ran[static_cast<std::size_t>(i)].status, 0)
                << ran[static_cast<std::size_t>(i)].err;
            const fs::path img = dir_ / ("u" + std::to_string(i) + ".img");
            EXPECT_EQ(user_of(image_file(img, "TOVA.CFG")), "user" + std::to_string(i));
        }
    }
}

// Eight runs at once onto one disk, each from a folder of its own with its
// own TOVA.EXE and user: the disk ends with one run's pair, whole, and on
// an image a file system fsck finds clean.
TEST_F(Shared, OneDiskGetsOneRunsPair) {
    constexpr int kRuns = 8;
    std::vector<std::string> exes;
    for (int i = 0; i < kRuns; ++i) {
        const fs::path folder = dir_ / ("board" + std::to_string(i));
        fs::create_directory(folder);
        exes.push_back(pattern(60000 + 1000 * static_cast<std::size_t>(i), 100 + i));
        write_file(folder / "TOVA.EXE", exes.back());
        write_file(folder / "NIGHTOWL.TPL", kNightOwl);
    }
    ASSERT_TRUE(make_image(dir_ / "one.img"));
    fs::create_directory(dir_ / "one");
    for (const fs::path& disk : {dir_ / "one.img", dir_ / "one"}) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(disk.filename().string() + ", round " + std::to_string(round));
            const std::vector<Ran> ran = at_once(kRuns, [&](int i) {
                Start s;
                s.args = {"--make-disk", "A", "--set", "user-id=user" + std::to_string(i),
                          "NIGHTOWL"};
                s.env = {"TOVA_DRIVE_A=" + disk.string()};
                s.cwd = dir_ / ("board" + std::to_string(i));
                return run_program(s);
            });
            for (const Ran& r : ran) EXPECT_EQ(r.status, 0) << r.err;
            const bool image = disk.extension() == ".img";
            const std::optional<std::string> cfg =
                image ? image_file(disk, "TOVA.CFG") : std::optional(read_file(disk / "TOVA.CFG"));
            const std::optional<std::string> exe =
                image ? image_file(disk, "TOVA.EXE") : std::optional(read_file(disk / "TOVA.EXE"));
            const std::string user = user_of(cfg);
            ASSERT_EQ(user.rfind("user", 0), 0u) << user;
            EXPECT_TRUE(exe == exes[static_cast<std::size_t>(std::stoi(user.substr(4)))])
                << "one run's TOVA.EXE beside another's TOVA.CFG";
            if (image) {
                EXPECT_TRUE(fsck_clean(disk));
                EXPECT_EQ(image_listing(disk), "::/TOVA.EXE\n::/TOVA.CFG\n");
            } else {
                EXPECT_EQ(entries(disk), (std::vector<std::string>{"TOVA.CFG", "TOVA.EXE"}));
            }
        }
    }
}

// Every link on a drive's path is followed only by the rule of links to
// files: another user's link into a folder of root's is no drive for root,
// and nothing lands in that folder.
TEST_F(Shared, ADrivesPathFollowsOnlyLinksTheRuleAllows) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
    const fs::path vault = dir_ / "vault";
    fs::create_directory(vault);
    ASSERT_EQ(::chmod(vault.c_str(), 0700), 0);
    const fs::path theirs = dir_ / "theirs";
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), support::kNobody, support::kNobody), 0);
    fs::create_directory_symlink(vault, theirs / "floppy");
    ASSERT_EQ(::lchown((theirs / "floppy").c_str(), support::kNobody, support::kNobody), 0);
    fs::create_directory_symlink(theirs / "floppy", dir_ / "mine");  // root's link to theirs
    for (const fs::path& path : {theirs / "floppy", dir_ / "mine", theirs / "floppy" / "."}) {
        SCOPED_TRACE(path.string());
        const Ran r =
            cfgtova({"--make-disk", "A", "NIGHTOWL"}, "", {"TOVA_DRIVE_A=" + path.string()});
        EXPECT_EQ(r.status, 4);
        EXPECT_NE(r.err.find("a link of another user to what is not theirs"), std::string::npos)
            << r.err;
        EXPECT_TRUE(entries(vault).empty());
    }
}

// With neither drive variable set the drives are a floppy's usual mount
// points: an empty one is no disk and says which variable to set, and no
// image is ever made there.
TEST_F(Shared, TheBuiltInDrivesAreMountPoints) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own needs root";
    if (!fs::is_directory("/media")) GTEST_SKIP() << "no /media here";
    const int wrong = in_child([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/media", "tmpfs", 0, "size=1m") != 0 ||
            ::mkdir("/media/floppy0", 0755) != 0)
            return 77;
        int bits = 0;
        const Ran none = cfgtova({"--make-disk", "A", "NIGHTOWL"});
        if (none.status != 4) bits |= 1;
        if (none.err.find("cfgtova: A: /media/floppy0: nothing mounted (set TOVA_DRIVE_A)\n") ==
            std::string::npos)
            bits |= 2;
        const Ran image = cfgtova({"--make-disk", "A", "--format-image", "NIGHTOWL"});
        if (image.status != 2 || image.err.find("set TOVA_DRIVE_A") == std::string::npos) bits |= 4;
        if (!entries("/media/floppy0").empty() || fs::exists(dir_ / "TOVA.CFG")) bits |= 8;
        return bits;
    });
    if (wrong == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(wrong, 0) << "1: status, 2: message, 4: --format-image, 8: a file written";
}

}  // namespace
}  // namespace maintest
