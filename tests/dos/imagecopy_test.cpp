// A disk onto a FAT image by descriptor, as Make a Disk makes one: killed at
// each of its own writes and at random moments, then finished by the next
// copy; the processes it runs; a medium that reads back other bytes than
// were written; the tools it runs, and a link swapped in for one; and what
// its failures say.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "base/fd.h"
#include "dos/fatimage.h"
#include "dos/faults.h"
#include "dos/images.h"
#include "dos/tools.h"
#include "tests/dos/drive_fixture.h"

namespace {

using namespace disktest;
namespace drives = dos::drives;

const std::string kOldExe = pattern(120000, 51), kNewExe = pattern(150000, 52);
const std::string kOldCfg = pattern(500, 53), kNewCfg = pattern(600, 54);

std::vector<std::string> names_on(const fs::path& img) {
    std::istringstream listing(image_listing(img));
    std::vector<std::string> names;
    for (std::string line; std::getline(listing, line);) names.push_back(line);
    std::sort(names.begin(), names.end());
    return names;
}

bool fsck_clean(const fs::path& img) {
    return run({"fsck.fat", "-n", img.string()}).has_value();
}

// The file DOS opens under `name`: the first entry of the root that
// answers to it, read through the FAT reader; nullopt when there is none.
std::optional<std::string> dos_reads(const fs::path& img, const std::string& name) {
    const base::Fd image(::open(img.c_str(), O_RDONLY | O_CLOEXEC));
    base::Fd out;
    if (!drives::read_from_image(image.get(), img, name, out)) return std::nullopt;
    std::string data;
    std::array<char, 65536> block;
    for (ssize_t n; (n = ::read(out.get(), block.data(), block.size())) > 0;)
        data.append(block.data(), static_cast<std::size_t>(n));
    return data;
}

// "old", "new", "absent", or what else is there.
std::string state_of(const fs::path& img, const std::string& name, const std::string& old_data,
                     const std::string& new_data) {
    const auto got = dos_reads(img, name);
    if (!got) return "absent";
    if (*got == old_data) return "old";
    if (*got == new_data) return "new";
    return "other (" + std::to_string(got->size()) + " bytes)";
}

// The old disk in one of the root layouts a copy must handle.
enum class Layout { Plain, OldInAFullSector, OldInTheSecondSector, LongName, NoRoomBeside };

class ImageCopy : public Scratch {
  protected:
    void SetUp() override {
        Scratch::SetUp();
        dos::faults::at_medium = at_medium;
        write_file(dir_ / "new.exe", kNewExe);
        write_file(dir_ / "new.cfg", kNewCfg);
        write_file(dir_ / "old.exe", kOldExe);
        write_file(dir_ / "old.cfg", kOldCfg);
        write_file(dir_ / "small", "x");
    }
    void TearDown() override {
        g_at_seam = nullptr;
        dos::faults::at_medium = nullptr;
        Scratch::TearDown();
    }

    // The disk Make a Disk makes: the image held, tested, then TOVA.EXE and
    // TOVA.CFG; the first failure.
    static dos::Status disk(const fs::path& img, const fs::path& exe, const fs::path& cfg) {
        const base::Fd image(::open(img.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        const base::Fd e(::open(exe.c_str(), O_RDONLY | O_CLOEXEC));
        const base::Fd c(::open(cfg.c_str(), O_RDONLY | O_CLOEXEC));
        if (!image || !e || !c) return dos::system_failure(errno, img);
        if (dos::Status s = drives::hold_image(image.get(), img); !s) return s;
        if (dos::Status s = drives::image_ready(image.get(), img); !s) return s;
        if (dos::Status s = drives::put_on_image(image.get(), img, "TOVA.EXE", e.get()); !s)
            return s;
        return drives::put_on_image(image.get(), img, "TOVA.CFG", c.get());
    }
    dos::Status new_disk(const fs::path& img) const {
        return disk(img, dir_ / "new.exe", dir_ / "new.cfg");
    }

    bool old_disk(const fs::path& img, Layout layout) const {
        fs::remove(img);
        if (!make_image(img)) return false;
        auto fillers = [&](int from, int n) {
            std::vector<std::string> args{"mcopy", "-i", img.string()};
            for (int i = from; i < from + n; ++i) {
                const fs::path f = dir_ / ("F" + std::to_string(i) + ".TXT");
                write_file(f, "filler");
                args.push_back(f.string());
            }
            args.push_back("::");
            return run(args).has_value();
        };
        bool ok = true;
        switch (layout) {
            case Layout::Plain:
            case Layout::NoRoomBeside: break;
            case Layout::OldInAFullSector:
                // TOVA.EXE first, 15 more: the temporary goes to the next sector.
                ok = image_put(img, dir_ / "old.exe", "TOVA.EXE") && fillers(0, 15);
                break;
            case Layout::OldInTheSecondSector:
                // The first sector full but for one deleted entry, which the
                // temporary takes; TOVA.EXE in the next one.
                ok = fillers(0, 16) && image_put(img, dir_ / "old.exe", "TOVA.EXE") &&
                     run({"mdel", "-i", img.string(), "::F3.TXT"}).has_value();
                break;
            case Layout::LongName:
                ok = run({"mcopy", "-i", img.string(), (dir_ / "old.exe").string(), "::tova.exe"})
                         .has_value();
                break;
        }
        if (layout == Layout::NoRoomBeside) {
            // Room for the new TOVA.EXE once the old one is gone: 100 of
            // the floppy's 2,847 clusters free beside it.
            write_file(dir_ / "filler", pattern((2847 - 235 - 1 - 100) * 512, 55));
            ok = ok && image_put(img, dir_ / "filler", "FILLER.BIN");
        }
        if (image_file(img, "TOVA.EXE") != kOldExe)
            ok = ok && image_put(img, dir_ / "old.exe", "TOVA.EXE");
        return ok && image_put(img, dir_ / "old.cfg", "TOVA.CFG") && fsck_clean(img);
    }

    // After a copy was cut short: each file old or new (or, where the old
    // one had to go first, absent); then the next copy, after which the disk
    // is whole, new and clean, with nothing of ours left.
    void expect_finished_by_the_next(const fs::path& img, const std::vector<std::string>& before,
                                     bool may_be_absent) {
        const std::string exe = state_of(img, "TOVA.EXE", kOldExe, kNewExe);
        const std::string cfg = state_of(img, "TOVA.CFG", kOldCfg, kNewCfg);
        EXPECT_TRUE(exe == "old" || exe == "new" || (may_be_absent && exe == "absent"))
            << "TOVA.EXE " << exe;
        EXPECT_TRUE(cfg == "old" || cfg == "new") << "TOVA.CFG " << cfg;
        const dos::Status next = new_disk(img);
        ASSERT_TRUE(next) << next.failure().text();
        EXPECT_TRUE(fsck_clean(img)) << support::shell("fsck.fat -n " + img.string());
        EXPECT_EQ(image_file(img, "TOVA.EXE"), kNewExe);
        EXPECT_EQ(image_file(img, "TOVA.CFG"), kNewCfg);
        EXPECT_EQ(names_on(img), before);
    }
};

constexpr std::pair<Layout, const char*> kLayouts[] = {
    {Layout::Plain, "both files in the first sector"},
    {Layout::OldInAFullSector, "the old file in a full sector"},
    {Layout::OldInTheSecondSector, "the old file a sector after the temporary"},
    {Layout::LongName, "the old file under a long name"},
    {Layout::NoRoomBeside, "no room for both"},
};

// Killed before each write it makes itself, in every root layout: the next
// copy finishes the disk, and fsck.fat finds nothing to mend.
TEST_F(ImageCopy, KilledAtEachOfItsOwnWritesTheNextCopyFinishes) {
    const fs::path img = dir_ / "floppy.img";
    int kills = 0;
    for (const auto& [layout, what] : kLayouts) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(old_disk(img, layout));
        int writes = 0;
        g_at_seam = [&](dos::faults::Medium at, int, std::uint64_t) {
            if (at == dos::faults::Medium::Write) ++writes;
        };
        ASSERT_TRUE(new_disk(img));
        g_at_seam = nullptr;
        ASSERT_TRUE(fsck_clean(img));
        const std::vector<std::string> after = names_on(img);
        ASSERT_GT(writes, 2);
        for (int k = 1; k <= writes; ++k) {
            SCOPED_TRACE("killed before write " + std::to_string(k) + " of " +
                         std::to_string(writes));
            ASSERT_TRUE(old_disk(img, layout));
            const int status = in_child([&] {
                int n = 0;
                g_at_seam = [&](dos::faults::Medium at, int, std::uint64_t) {
                    if (at == dos::faults::Medium::Write && ++n == k) ::raise(SIGKILL);
                };
                return new_disk(img) ? 0 : 1;
            });
            ASSERT_EQ(status, 128 + SIGKILL);
            ++kills;
            expect_finished_by_the_next(img, after, layout == Layout::NoRoomBeside);
            if (HasFatalFailure()) return;
        }
    }
    support::write_figure(
        "image_kills_at_writes.txt",
        std::to_string(kills) +
            " kills of a disk onto a FAT image before each of its own writes, in " +
            std::to_string(std::size(kLayouts)) +
            " root layouts; each disk finished by the next copy, fsck.fat -n clean");
}

// Killed at random moments of the whole disk, its mcopy included (which
// goes on holding the image until it ends).
TEST_F(ImageCopy, KilledAtRandomMomentsTheNextCopyFinishes) {
    const fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(old_disk(img, Layout::OldInTheSecondSector));
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(new_disk(img));
    const auto took = std::chrono::steady_clock::now() - t0;
    const std::vector<std::string> after = names_on(img);
    std::mt19937 random(2024);
    std::uniform_int_distribution<long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 12 / 10);
    for (int round = 0; round < 40; ++round) {
        const long us = moment(random);
        SCOPED_TRACE("killed after " + std::to_string(us) + " us");
        ASSERT_TRUE(old_disk(img, Layout::OldInTheSecondSector));
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) ::_exit(new_disk(img) ? 0 : 1);
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        {
            // Its mcopy finishes first: the image is free once it has.
            const base::Fd image(::open(img.c_str(), O_RDWR | O_CLOEXEC));
            ASSERT_TRUE(drives::hold_image(image.get(), img, std::chrono::seconds(30)));
        }
        expect_finished_by_the_next(img, after, false);
        if (HasFatalFailure()) return;
    }
    support::write_figure("image_kills_at_random.txt",
                          "40 kills of a disk onto a FAT image at random moments, its mcopy runs "
                          "included; each disk finished by the next copy, fsck.fat -n clean");
}

// Eight runs making a disk onto one image at once, each holding it for its
// whole disk: every round ends with one run's pair on it, whole and clean.
TEST_F(ImageCopy, RunsAtOnceEachLeaveTheirOwnPair) {
    constexpr int kRuns = 8, kRounds = 6;
    for (int i = 0; i < kRuns; ++i) {
        write_file(dir_ / ("exe" + std::to_string(i)), pattern(60000 + 1000 * i, 70 + i));
        write_file(dir_ / ("cfg" + std::to_string(i)), pattern(500 + i, 90 + i));
    }
    const fs::path img = dir_ / "floppy.img";
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(old_disk(img, Layout::Plain));
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> runs;
        for (int i = 0; i < kRuns; ++i) {
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(go[1]);
                char c = 0;
                [[maybe_unused]] const ssize_t r = ::read(go[0], &c, 1);
                const std::string n = std::to_string(i);
                ::_exit(disk(img, dir_ / ("exe" + n), dir_ / ("cfg" + n)) ? 0 : 1);
            }
            runs.push_back(pid);
        }
        ::close(go[0]);
        ::close(go[1]);
        int done = 0;
        for (pid_t pid : runs) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++done;
        }
        EXPECT_EQ(done, kRuns) << "a run waited longer than the hold allows";
        EXPECT_TRUE(fsck_clean(img));
        EXPECT_EQ(names_on(img), (std::vector<std::string>{"::/TOVA.CFG", "::/TOVA.EXE"}));
        int exe_of = -1, cfg_of = -1;
        for (int i = 0; i < kRuns; ++i) {
            if (image_file(img, "TOVA.EXE") == read_file(dir_ / ("exe" + std::to_string(i))))
                exe_of = i;
            if (image_file(img, "TOVA.CFG") == read_file(dir_ / ("cfg" + std::to_string(i))))
                cfg_of = i;
        }
        EXPECT_NE(exe_of, -1);
        EXPECT_EQ(exe_of, cfg_of) << "one run's TOVA.EXE beside another's TOVA.CFG";
    }
}

// Two files, two mcopy runs, nothing else: counted as the processes made
// in a PID namespace of the disk's own, whose numbers are given in turn.
TEST_F(ImageCopy, ADiskRunsTwoProcesses) {
    if (::geteuid() != 0) GTEST_SKIP() << "a PID namespace needs root";
    const fs::path img = dir_ / "floppy.img";
    for (const auto& [layout, what] : kLayouts) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(old_disk(img, layout));
        const int made = in_child([&] {
            if (::unshare(CLONE_NEWPID) != 0) return 77;
            const pid_t first = ::fork();  // pid 1 there
            if (first == 0) {
                const bool ok = new_disk(img).ok();
                const pid_t next = ::fork();
                if (next == 0) ::_exit(0);
                ::waitpid(next, nullptr, 0);
                ::_exit(ok ? next - 2 : 100);
            }
            int status = 0;
            ::waitpid(first, &status, 0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
        });
        if (made == 77) GTEST_SKIP() << "no PID namespace here";
        EXPECT_EQ(made, 2) << "processes made by a disk (100: the disk failed)";
        EXPECT_TRUE(fsck_clean(img));
    }
}

// A medium that gives back other bytes than were written: the copy fails,
// and nothing is left looking whole (where the old file had to go first,
// no file is left), nor a temporary.
TEST_F(ImageCopy, ADifferenceOnReadingBackIsTheCopysFailure) {
    const fs::path img = dir_ / "floppy.img";
    for (const auto& [layout, what] : kLayouts) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(old_disk(img, layout));
        const std::vector<std::string> before = names_on(img);
        int read_backs = 0;
        g_at_seam = [&](dos::faults::Medium at, int fd, std::uint64_t offset) {
            if (at != dos::faults::Medium::ReadBack || ++read_backs != 1) return;
            char c = 0;
            if (::pread(fd, &c, 1, static_cast<off_t>(offset + 4097)) == 1) {
                c = static_cast<char>(c ^ 0x20);
                EXPECT_EQ(::pwrite(fd, &c, 1, static_cast<off_t>(offset + 4097)), 1);
            }
        };
        const dos::Status s = new_disk(img);
        g_at_seam = nullptr;
        ASSERT_FALSE(s);
        EXPECT_EQ(s.failure().text(), img.string() + ": read back differs");
        EXPECT_EQ(state_of(img, "TOVA.EXE", kOldExe, kNewExe),
                  layout == Layout::NoRoomBeside ? "absent" : "old");
        EXPECT_EQ(image_file(img, "TOVA.CFG"), kOldCfg) << "the disk stops at the first failure";
        EXPECT_TRUE(fsck_clean(img)) << support::shell("fsck.fat -n " + img.string());
        std::vector<std::string> left = before;
        if (layout == Layout::NoRoomBeside) std::erase(left, "::/TOVA.EXE");
        EXPECT_EQ(names_on(img), left);
    }
}

TEST_F(ImageCopy, FailuresSayTheCauseAndThePlace) {
    const fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    write_file(dir_ / "zeros.img", std::string(1474560, '\0'));
    write_file(dir_ / "short.img", "MZ");
    const base::Fd image(::open(img.c_str(), O_RDWR | O_CLOEXEC));
    const base::Fd zeros(::open((dir_ / "zeros.img").c_str(), O_RDWR | O_CLOEXEC));
    const base::Fd cut(::open((dir_ / "short.img").c_str(), O_RDWR | O_CLOEXEC));
    const base::Fd folder(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const base::Fd exe(::open((dir_ / "new.exe").c_str(), O_RDONLY | O_CLOEXEC));
    const int held = support::hold_lock(img);
    ASSERT_GE(held, 0);
    struct Case {
        const char* what;
        dos::Status got;
        std::string text;
    };
    const Case cases[] = {
        {"another copy holds it",
         drives::hold_image(image.get(), img, std::chrono::milliseconds(100)),
         img.string() + ": busy (another copy holds it)"},
        {"no FAT", drives::image_ready(zeros.get(), "zeros.img"),
         "zeros.img: not a FAT file system"},
        {"two bytes", drives::image_ready(cut.get(), "short.img"),
         "short.img: not a FAT file system"},
        {"a folder", drives::image_ready(folder.get(), "dir"),
         "dir: neither an image file nor a block device"},
        {"put onto no FAT", drives::put_on_image(zeros.get(), "zeros.img", "TOVA.EXE", exe.get()),
         "zeros.img: not a FAT file system"},
        {"nothing of that name",
         [&] {
             base::Fd out;
             return drives::read_from_image(image.get(), "a.img", "TOVA.EXE", out);
         }(),
         "a.img: TOVA.EXE: No such file or directory"},
    };
    ::close(held);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.got);
        EXPECT_EQ(c.got.failure().text(), c.text);
    }
    EXPECT_TRUE(drives::image_ready(image.get(), img));
}

// A file read from an image comes whole through the FAT reader, by its
// short or its long name, from the start of a fresh descriptor.
TEST_F(ImageCopy, AFileIsReadThroughTheFatReader) {
    const fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(old_disk(img, Layout::LongName));
    const base::Fd image(::open(img.c_str(), O_RDONLY | O_CLOEXEC));
    for (const char* name : {"TOVA.EXE", "TOVA.CFG"}) {
        base::Fd out;
        ASSERT_TRUE(drives::read_from_image(image.get(), img, name, out)) << name;
        std::string got(std::string_view(name) == "TOVA.EXE" ? kOldExe.size() + 1 : 601, '\0');
        got.resize(static_cast<std::size_t>(::read(out.get(), got.data(), got.size())));
        EXPECT_TRUE(got == (std::string_view(name) == "TOVA.EXE" ? kOldExe : kOldCfg)) << name;
    }
}

// Tools run only from a path of root's or this user's that no one else may
// change, checked on what is executed: a link another user could have put
// in a tool folder is refused, and what it leads to never runs.
TEST_F(ImageCopy, ALinkSwappedInForAToolIsRefused) {
    base::Fd fd;
    EXPECT_TRUE(drives::detail::open_trusted("/usr/bin/mcopy", fd));
    const dos::Status in_tmp = drives::detail::open_trusted(dir_ / "tool", fd);
    ASSERT_FALSE(in_tmp);
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root";
    const fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    const fs::path evil = dir_ / "evil.sh", ran = dir_ / "ran";
    write_file(evil, "#!/bin/sh\ntouch " + ran.string() + "\n");
    ASSERT_EQ(::chmod(evil.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::function<bool()> setup;  // in /usr/local/bin, a tmpfs there
        const char* cause;            // nullptr: the copy is made
    };
    const Case cases[] = {
        {"another user's link to a script",
         [&] {
             return ::symlink(evil.c_str(), "/usr/local/bin/mcopy") == 0 &&
                    ::lchown("/usr/local/bin/mcopy", support::kNobody, support::kNobody) == 0;
         },
         "a link of another user on the way"},
        {"root's link to another user's script",
         [&] {
             return ::symlink(evil.c_str(), "/usr/local/bin/mcopy") == 0 &&
                    ::chown(evil.c_str(), support::kNobody, support::kNobody) == 0;
         },
         "owned by another user or writable by others"},
        {"a tool others may write",
         [&] {
             return fs::copy_file("/usr/bin/mtools", "/usr/local/bin/mcopy") &&
                    ::chmod("/usr/local/bin/mcopy", 0777) == 0;
         },
         "owned by another user or writable by others"},
        {"a folder on the way others may write",
         [&] {
             return ::mkdir("/usr/local/bin/open", 0777) == 0 &&
                    ::chmod("/usr/local/bin/open", 0777) == 0 &&
                    ::symlink("/usr/bin/mtools", "/usr/local/bin/open/mtools") == 0 &&
                    ::symlink("open/mtools", "/usr/local/bin/mcopy") == 0;
         },
         "owned by another user or writable by others"},
        {"root's link to the real tool",
         [&] { return ::symlink("../../bin/mtools", "/usr/local/bin/mcopy") == 0; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(ran);
        ASSERT_EQ(::chown(evil.c_str(), 0, 0), 0);
        const int status = in_child([&] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", "/usr/local/bin", "tmpfs", 0, "mode=0755") != 0)
                return 77;
            if (!c.setup()) return 78;
            base::Fd image(::open(img.c_str(), O_RDWR | O_CLOEXEC));
            base::Fd source(::open((dir_ / "small").c_str(), O_RDONLY | O_CLOEXEC));
            const dos::Status s = drives::put_on_image(image.get(), img, "TOVA.EXE", source.get());
            if (c.cause == nullptr) return s ? 0 : 1;
            if (s) return 2;
            return s.failure().text() == std::string("/usr/local/bin/mcopy: ") + c.cause ? 0 : 3;
        });
        if (status == 77) GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(status, 0) << "78: not set up, 1: not copied, 2: copied, 3: another cause";
        EXPECT_FALSE(fs::exists(ran)) << "the link's target ran";
        EXPECT_EQ(image_file(img, "TOVA.EXE").has_value(), c.cause == nullptr);
        run({"mdel", "-i", img.string(), "::TOVA.EXE"});
    }
}

}  // namespace
