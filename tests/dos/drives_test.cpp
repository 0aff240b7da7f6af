// The drive service against real targets: folders, FAT images made by
// mkfs.fat, a loop device, and the ways they fail.
#include "dos/drives.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "base/tempfiles.h"
#include "dos/disk.h"
#include "dos/drivetargets.h"
#include "dos/fatimage.h"
#include "dos/files.h"
#include "tests/dos/drive_fixture.h"

namespace {

using namespace disktest;
namespace drives = dos::drives;

class Drives : public Scratch {};

TEST_F(Drives, LettersMapOntoTheVariablesOrTheUsualMountPoints) {
    EXPECT_EQ(drives::target(0), "/media/floppy0");
    EXPECT_EQ(drives::target(1), "/media/floppy1");
    ::setenv("TOVA_DRIVE_A", "/srv/a.img", 1);
    ::setenv("TOVA_DRIVE_B", "", 1);  // set but empty counts as unset
    EXPECT_EQ(drives::target(0), "/srv/a.img");
    EXPECT_EQ(drives::target(1), "/media/floppy1");
    EXPECT_EQ(drives::target(2), "");
    EXPECT_EQ(drives::target(-1), "");
}

TEST(DosName, UpperCaseEightDotThreeOrNothing) {
    struct Case {
        const char* in;
        const char* out;  // nullptr: refused
    };
    const Case cases[] = {
        {"tova.exe", "TOVA.EXE"},
        {"Tova.Cfg", "TOVA.CFG"},
        {"a", "A"},
        {"name.", "NAME"},
        {"12345678.123", "12345678.123"},
        {"~tv$1&_.t-p", "~TV$1&_.T-P"},
        {"", nullptr},
        {".exe", nullptr},
        {"123456789.exe", nullptr},
        {"tova.exex", nullptr},
        {"a.b.c", nullptr},
        {"a b.exe", nullptr},
        {"a/b.exe", nullptr},
        {"a:b", nullptr},
        {"\xE9t\xE9.txt", nullptr},
    };
    for (const Case& c : cases) {
        auto got = drives::dos_name(c.in);
        if (c.out == nullptr)
            EXPECT_FALSE(got) << c.in << " gave " << got.value_or("");
        else
            EXPECT_EQ(got.value_or("(refused)"), c.out) << c.in;
    }
}

TEST_F(Drives, ReadinessFollowsWhatIsAtThePath) {
    ASSERT_TRUE(make_image(dir_ / "floppy.img"));
    write_file(dir_ / "zeros.img", std::string(1474560, '\0'));
    // Only the boot sector: no FAT byte, no sector 1.
    write_file(dir_ / "cut.img", read_file(dir_ / "floppy.img").substr(0, 512));
    std::string bad_media = read_file(dir_ / "floppy.img");
    bad_media[21] = static_cast<char>(0xF1);
    write_file(dir_ / "media.img", bad_media);
    std::string fat_byte = read_file(dir_ / "floppy.img");
    fat_byte[512] = static_cast<char>(0xF8);  // the boot sector says F0
    write_file(dir_ / "fatbyte.img", fat_byte);
    fs::create_directory(dir_ / "folder");

    struct Case {
        fs::path path;
        drives::Kind kind;
        bool ready;
    };
    const Case cases[] = {
        {dir_ / "folder", drives::Kind::Directory, true},
        {dir_ / "floppy.img", drives::Kind::Image, true},
        {dir_ / "zeros.img", drives::Kind::Image, false},
        {dir_ / "cut.img", drives::Kind::Image, false},
        {dir_ / "media.img", drives::Kind::Image, false},
        {dir_ / "fatbyte.img", drives::Kind::Image, false},
        {dir_ / "missing.img", drives::Kind::None, false},
        {dir_ / "missing" / "folder", drives::Kind::None, false},
        {"/dev/null", drives::Kind::None, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kind_of(c.path), c.kind) << c.path;
        EXPECT_EQ(ready_at(c.path), c.ready) << c.path;
    }
    ::setenv("TOVA_DRIVE_B", (dir_ / "floppy.img").c_str(), 1);
    ::setenv("TOVA_DRIVE_A", (dir_ / "missing.img").c_str(), 1);
    EXPECT_FALSE(ready(0));
    EXPECT_TRUE(ready(1));
}

// An image whose open hangs (held by a write lease, which holds other opens
// for the lease-break time) is not ready once the drive test's second is up,
// and the probe left waiting in the kernel is no child of ours.
TEST_F(Drives, HangingTargetIsNotReadyAndLeavesNoChild) {
    const fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    ASSERT_TRUE(ready_at(img));
    std::ifstream break_time("/proc/sys/fs/lease-break-time");
    int seconds = 0;
    if (!(break_time >> seconds) || seconds < 5) GTEST_SKIP() << "leases break too soon here";
    const int status = in_child([&] {
        std::signal(SIGIO, SIG_IGN);  // the notice that someone opens the file
        const int fd = ::open(img.c_str(), O_RDONLY);
        if (fd < 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) return 77;
        int wrong = ready_at(img) ? 1 : 0;
        if (::waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD) wrong |= 2;
        return wrong;
    });
    if (status == 77) GTEST_SKIP() << "no file leases here";
    EXPECT_EQ(status, 0) << "1: ready although the probe hung, 2: a child of ours is left";
}

TEST_F(Drives, FolderThatMayNotBeWrittenIsNotReadyAndKeepsItsFiles) {
    fs::path ro = lockable_dir("ro");
    if (ro.empty()) GTEST_SKIP() << "cannot make a read-only folder here";
    write_file(ro / "TOVA.EXE", "old");
    ASSERT_TRUE(lock(ro));
    EXPECT_EQ(kind_of(ro), drives::Kind::Directory);
    EXPECT_FALSE(ready_at(ro));
    EXPECT_FALSE(put_at(ro, "tova.exe", "new"));
    EXPECT_EQ(read_file(ro / "TOVA.EXE"), "old");
    EXPECT_EQ(entries(ro), std::vector<std::string>{"TOVA.EXE"});
}

TEST_F(Drives, FolderGetsTheUpperCaseNameAndLosesOtherSpellings) {
    fs::path a = dir_ / "a";
    fs::create_directory(a);
    write_file(a / "tova.exe", "old lower");
    write_file(a / "Tova.Exe", "old mixed");
    write_file(a / "OTHER.TXT", "stays");
    std::string data = pattern(70000);
    ASSERT_TRUE(put_at(a, "tova.exe", data));
    EXPECT_EQ(read_file(a / "TOVA.EXE"), data);
    EXPECT_EQ(entries(a), (std::vector<std::string>{"OTHER.TXT", "TOVA.EXE"}));
    // Again over the upper-case file, and an empty file.
    ASSERT_TRUE(put_at(a, "TOVA.EXE", ""));
    EXPECT_EQ(read_file(a / "TOVA.EXE"), "");
    EXPECT_EQ(entries(a), (std::vector<std::string>{"OTHER.TXT", "TOVA.EXE"}));
}

TEST_F(Drives, FolderCopyThatCannotFinishLeavesTheOldFileAndNoTemporary) {
    fs::path a = dir_ / "a";
    fs::create_directory(a);
    write_file(a / "TOVA.EXE", "old");
    fs::create_directory(a / "TOVA.CFG");  // a folder in the way of the rename
    EXPECT_FALSE(put_at(a, "tova.cfg", "cfg"));
    EXPECT_FALSE(put_at(a, "not an 8.3 name", "x"));

    SourceFile source(pattern(20000));
    ASSERT_NE(source.get(), nullptr);
    {
        FileSizeLimit limit;
        EXPECT_FALSE(put_file_at(a, "tova.exe", source.get()));
    }
    EXPECT_EQ(read_file(a / "TOVA.EXE"), "old");
    EXPECT_EQ(entries(a), (std::vector<std::string>{"TOVA.CFG", "TOVA.EXE"}));
}

TEST_F(Drives, FullFolderOnARealFileSystem) {
    fs::path small = small_dir("small", 64);
    if (small.empty()) GTEST_SKIP() << "no tmpfs mount here";
    write_file(small / "TOVA.EXE", "old");
    EXPECT_FALSE(put_at(small, "tova.exe", pattern(200000)));
    EXPECT_EQ(read_file(small / "TOVA.EXE"), "old");
    EXPECT_EQ(entries(small), std::vector<std::string>{"TOVA.EXE"});
}

// A floppy with room for the new TOVA.EXE only once the old one is gone is
// written in place, as DOS writes it; one that cannot take it even then
// keeps the old file, and a write in place that fails removes what it began.
TEST_F(Drives, FullFolderFloppyIsOverwrittenInPlace) {
    fs::path floppy = small_dir("floppy", 1440);
    if (floppy.empty()) GTEST_SKIP() << "no tmpfs mount here";
    const std::string first = pattern(900000, 1), second = pattern(900000, 2);
    ASSERT_TRUE(put_at(floppy, "tova.exe", first));
    ASSERT_TRUE(put_at(floppy, "tova.exe", second));
    EXPECT_EQ(read_file(floppy / "TOVA.EXE"), second);
    EXPECT_EQ(entries(floppy), std::vector<std::string>{"TOVA.EXE"});

    EXPECT_FALSE(put_at(floppy, "tova.exe", pattern(1500000, 3)));
    EXPECT_EQ(read_file(floppy / "TOVA.EXE"), second);
    EXPECT_EQ(entries(floppy), std::vector<std::string>{"TOVA.EXE"});

    SourceFile source(pattern(900000, 4));
    ASSERT_NE(source.get(), nullptr);
    {
        FileSizeLimit limit;
        EXPECT_FALSE(put_file_at(floppy, "tova.exe", source.get()));
    }
    EXPECT_EQ(entries(floppy), std::vector<std::string>{});
}

// With room for the new file only once the old one is gone, a copy killed
// at any moment leaves the old file, the new one or none, never a short one
// under the name; the next copy removes what the killed one began.
TEST_F(Drives, AKillWhereOnlyTheOldFilesRoomIsLeftLeavesOldNewOrNothing) {
    fs::path floppy = small_dir("floppy", 3072);
    if (floppy.empty()) GTEST_SKIP() << "no tmpfs mount here";
    const std::string old_exe = pattern(2000000, 1), new_exe = pattern(2000000, 2);
    std::mt19937 random(7);
    int seen[3] = {};  // none, old, new
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(put_at(floppy, "TOVA.EXE", old_exe));
        SourceFile source(new_exe);
        ASSERT_NE(source.get(), nullptr);
        const pid_t copy = ::fork();
        ASSERT_GE(copy, 0);
        if (copy == 0) ::_exit(put_file_at(floppy, "TOVA.EXE", source.get()) ? 0 : 1);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        ::kill(copy, SIGKILL);
        ::waitpid(copy, nullptr, 0);
        const fs::path exe = floppy / "TOVA.EXE";
        if (!fs::exists(exe)) {
            ++seen[0];
        } else {
            const std::string got = read_file(exe);
            ASSERT_TRUE(got == old_exe || got == new_exe)
                << "round " << round << ": a file of " << got.size() << " bytes under the name";
            ++seen[got == old_exe ? 1 : 2];
        }
        ASSERT_TRUE(put_at(floppy, "TOVA.EXE", new_exe)) << "round " << round;
        ASSERT_EQ(entries(floppy), std::vector<std::string>{"TOVA.EXE"}) << "round " << round;
    }
    support::write_figure(
        "folder_kills.txt",
        "40 kills of a copy onto a full folder floppy (room for the new TOVA.EXE only once the old "
        "is gone): no file " +
            std::to_string(seen[0]) + ", the old " + std::to_string(seen[1]) + ", the new " +
            std::to_string(seen[2]) + ", never a short one; each finished by the next copy");
}

// A copy killed between writing and renaming leaves its 900 kB temporary;
// the next copy removes it instead of failing on a full floppy.
TEST_F(Drives, AKilledCopysTemporaryNoLongerFillsTheFloppy) {
    fs::path floppy = small_dir("floppy", 1440);
    if (floppy.empty()) GTEST_SKIP() << "no tmpfs mount here";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        dos::files::Replacement r("TOVA.EXE", floppy.string(),
                                  dos::files::Replacement::Naming::ShortName);
        const std::string big = pattern(900000, 5);
        const char ok = r.ok() &&
                                std::fwrite(big.data(), 1, big.size(), r.stream()) == big.size() &&
                                std::fflush(r.stream()) == 0
                            ? 'y'
                            : 'n';
        [[maybe_unused]] const ssize_t w = ::write(ready[1], &ok, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    ASSERT_EQ(ok, 'y');
    ASSERT_EQ(entries(floppy).size(), 1u);

    const std::string exe = pattern(800000, 6);
    ASSERT_TRUE(put_at(floppy, "tova.exe", exe));
    EXPECT_EQ(read_file(floppy / "TOVA.EXE"), exe);
    EXPECT_EQ(entries(floppy), std::vector<std::string>{"TOVA.EXE"});
}

// On a folder floppy a file the user may not write stays as it is, as
// open() for writing decides for that user: root may, others may not.
TEST_F(Drives, FolderFileTheUserMayNotWriteIsKept) {
    fs::path a = dir_ / "a";
    fs::create_directory(a);
    write_file(a / "TOVA.EXE", "old");
    ASSERT_EQ(::chmod((a / "TOVA.EXE").c_str(), 0444), 0);
    const auto put = [&] { return put_at(a, "tova.exe", "new") ? 1 : 0; };
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
        ASSERT_EQ(::chown(a.c_str(), support::kNobody, support::kNobody), 0);
        ASSERT_EQ(::chown((a / "TOVA.EXE").c_str(), support::kNobody, support::kNobody), 0);
        EXPECT_EQ(support::as_nobody(put), 0);
    } else {
        EXPECT_EQ(put(), 0);
    }
    EXPECT_EQ(read_file(a / "TOVA.EXE"), "old");
    EXPECT_EQ(entries(a), std::vector<std::string>{"TOVA.EXE"});
    if (::geteuid() != 0) return;
    EXPECT_EQ(put(), 1) << "root keeps root's rights";
    EXPECT_EQ(read_file(a / "TOVA.EXE"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((a / "TOVA.EXE").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(Drives, TargetThatDisappearsAfterTheTest) {
    fs::path a = dir_ / "a";
    fs::create_directory(a);
    ASSERT_TRUE(make_image(dir_ / "f.img"));
    for (const fs::path& p : {a, dir_ / "f.img"}) {
        ASSERT_TRUE(ready_at(p)) << p;
        fs::remove(p);
        EXPECT_FALSE(put_at(p, "tova.exe", "x")) << p;
        EXPECT_FALSE(fs::exists(p)) << p;
    }
}

TEST_F(Drives, ImageFilesReadBackByteForByte) {
    fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    std::string exe = pattern(300000, 1), cfg = pattern(500, 2);
    ASSERT_TRUE(put_at(img, "tova.exe", exe));
    ASSERT_TRUE(put_at(img, "Tova.Cfg", cfg));
    EXPECT_EQ(image_file(img, "TOVA.EXE"), exe);
    EXPECT_EQ(image_file(img, "TOVA.CFG"), cfg);
    EXPECT_EQ(image_listing(img), "::/TOVA.EXE\n::/TOVA.CFG\n");

    // Replaced, larger and smaller, and still one entry each.
    std::string exe2 = pattern(400000, 3);
    ASSERT_TRUE(put_at(img, "TOVA.EXE", exe2));
    ASSERT_TRUE(put_at(img, "tova.cfg", ""));
    EXPECT_EQ(image_file(img, "TOVA.EXE"), exe2);
    EXPECT_EQ(image_file(img, "TOVA.CFG"), "");
    EXPECT_EQ(image_listing(img), "::/TOVA.EXE\n::/TOVA.CFG\n");
}

TEST_F(Drives, ImageEntryInLowerCaseIsReplacedByAPlainShortEntry) {
    fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    write_file(dir_ / "old", "old");
    ASSERT_TRUE(image_put(img, dir_ / "old", "tova.exe"));  // a long-name entry
    ASSERT_TRUE(put_at(img, "tova.exe", "new"));
    EXPECT_EQ(image_listing(img), "::/TOVA.EXE\n");
    EXPECT_EQ(image_file(img, "TOVA.EXE"), "new");
}

TEST_F(Drives, UsersMtoolsSettingsChangeNothing) {
    fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    fs::path home = dir_ / "home";
    fs::create_directory(home);
    // A configuration mtools would refuse to start with, and settings that
    // would write lower-case names and VFAT entries.
    write_file(home / ".mtoolsrc", "drive : file=\n");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("MTOOLSRC", (home / ".mtoolsrc").c_str(), 1);
    ::setenv("MTOOLS_NO_VFAT", "0", 1);
    ::setenv("MTOOLS_LOWER_CASE", "1", 1);
    bool put = put_at(img, "tova.exe", "data");
    ::unsetenv("HOME");
    ::unsetenv("MTOOLSRC");
    ::unsetenv("MTOOLS_NO_VFAT");
    ::unsetenv("MTOOLS_LOWER_CASE");
    ASSERT_TRUE(put);
    EXPECT_EQ(image_listing(img), "::/TOVA.EXE\n");
    EXPECT_EQ(image_file(img, "TOVA.EXE"), "data");
}

TEST_F(Drives, FullImageRefusesTheCopyAndKeepsTheOldFile) {
    fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    std::string old_cfg = pattern(30000, 4);
    ASSERT_TRUE(put_at(img, "TOVA.CFG", old_cfg));
    write_file(dir_ / "filler", pattern(1400000, 5));
    ASSERT_TRUE(image_put(img, dir_ / "filler", "FILLER.BIN"));
    // 60,000 bytes fit neither in the free space nor in it plus the old file.
    EXPECT_FALSE(put_at(img, "tova.cfg", pattern(60000, 6)));
    EXPECT_EQ(image_file(img, "TOVA.CFG"), old_cfg);
    EXPECT_FALSE(put_at(img, "tova.exe", pattern(200000, 7)));
    EXPECT_FALSE(image_file(img, "TOVA.EXE"));
    EXPECT_EQ(image_listing(img), "::/TOVA.CFG\n::/FILLER.BIN\n");
    // What fits once the old file's clusters are freed goes in.
    std::string bigger = pattern(40000, 8);
    ASSERT_TRUE(put_at(img, "tova.cfg", bigger));
    EXPECT_EQ(image_file(img, "TOVA.CFG"), bigger);
}

// A root directory with no entry free for a temporary beside the old file
// (224 on a 1.44 MB floppy) takes the new file in place, as DOS would.
TEST_F(Drives, FullRootDirectoryTakesTheNewFileInPlace) {
    fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    ASSERT_TRUE(put_at(img, "TOVA.EXE", "old"));
    const fs::path many = dir_ / "many";
    fs::create_directory(many);
    std::vector<std::string> args{"mcopy", "-i", img.string()};
    for (int i = 0; i < 223; ++i) {
        const fs::path f = many / ("F" + std::to_string(i) + ".TXT");
        write_file(f, "");
        args.push_back(f.string());
    }
    args.push_back("::");
    ASSERT_TRUE(run(args));
    EXPECT_FALSE(image_put(img, dir_ / "many" / "F0.TXT", "ONE.MORE"));
    const std::string data = pattern(50000, 9);
    EXPECT_TRUE(put_at(img, "tova.exe", data));
    EXPECT_TRUE(image_file(img, "TOVA.EXE") == data);
}

TEST_F(Drives, ReadOnlyImageFailsAndStaysAsItWas) {
    fs::path ro = lockable_dir("ro");
    if (ro.empty()) GTEST_SKIP() << "cannot make a read-only folder here";
    fs::path img = ro / "floppy.img";
    ASSERT_TRUE(make_image(img));
    ASSERT_TRUE(put_at(img, "TOVA.EXE", "old"));
    ASSERT_TRUE(lock(ro));
    EXPECT_FALSE(put_at(img, "tova.exe", "new"));
    EXPECT_EQ(image_file(img, "TOVA.EXE"), "old");
}

// The root directory's names, sorted.
std::vector<std::string> image_names(const fs::path& img) {
    std::istringstream listing(image_listing(img));
    std::vector<std::string> names;
    for (std::string line; std::getline(listing, line);) names.push_back(line);
    std::sort(names.begin(), names.end());
    return names;
}

// Two copies of the program making a disk onto one image at once: one
// waits for the other, so the FAT stays whole and no temporary is left.
TEST_F(Drives, TwoCopiesOntoOneImageTakeTurns) {
    const fs::path img = dir_ / "floppy.img";
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove(img);
        ASSERT_TRUE(make_image(img));
        ASSERT_TRUE(put_at(img, "TOVA.EXE", pattern(200000, 1)));
        const auto seed = static_cast<unsigned>(2 * round);
        const std::string exe[2] = {pattern(300000 + static_cast<std::size_t>(round), seed + 2),
                                    pattern(250000, seed + 3)};
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t copies[2];
        for (int i = 0; i < 2; ++i) {
            std::fflush(nullptr);
            copies[i] = ::fork();
            if (copies[i] == 0) {
                ::close(go[1]);
                char c = 0;
                [[maybe_unused]] const ssize_t r = ::read(go[0], &c, 1);
                const bool ok = put_at(img, "tova.exe", exe[i]) &&
                                put_at(img, "tova.cfg", exe[i].substr(0, 500));
                ::_exit(ok ? 0 : 1);
            }
        }
        ::close(go[0]);
        ::close(go[1]);  // both go
        for (pid_t pid : copies) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a copy failed";
        }
        EXPECT_TRUE(run({"fsck.fat", "-n", img.string()}))
            << support::shell("fsck.fat -n " + support::sh_quoted(img.string()));
        EXPECT_EQ(image_names(img), (std::vector<std::string>{"::/TOVA.CFG", "::/TOVA.EXE"}));
        const auto got = image_file(img, "TOVA.EXE");
        EXPECT_TRUE(got == exe[0] || got == exe[1]) << "TOVA.EXE not whole";
    }
}

// A copy onto an image that another copy holds waits for it; held for
// longer than a few seconds, the copy fails and leaves the image alone.
TEST_F(Drives, ACopyWaitsAWhileForAnImageInUse) {
    const fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    ASSERT_TRUE(put_at(img, "TOVA.EXE", "old"));
    const int briefly = support::hold_lock(img);
    ASSERT_GE(briefly, 0);
    std::thread release([briefly] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ::close(briefly);
    });
    EXPECT_TRUE(put_at(img, "tova.exe", "new"));
    release.join();
    EXPECT_EQ(image_file(img, "TOVA.EXE"), "new");

    // Still held when the wait is over: the disk is not had (a short wait
    // here, the drive service's own is kDiskWait).
    const int held = support::hold_lock(img);
    ASSERT_GE(held, 0);
    dos::drives::Disk disk;
    const dos::Status busy = dos::drives::Disk::open(img, disk, dos::drives::Disk::Use::Write,
                                                     std::chrono::milliseconds(300));
    ::close(held);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.failure().reason(), "busy (another copy holds it)");
    EXPECT_EQ(image_file(img, "TOVA.EXE"), "new");
    EXPECT_EQ(image_names(img), std::vector<std::string>{"::/TOVA.EXE"});
}

// With the image held, a temporary of ours on it can be no other copy's:
// each is a leftover, whatever number it carries. Look-alikes stay.
TEST_F(Drives, EveryTemporaryOfOursOnAHeldImageIsALeftover) {
    const fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    write_file(dir_ / "left", pattern(1000));
    for (const std::string& name :
         {std::string("~TV00001.TMP"), dos::files::short_temporary_name(0),
          std::string("~TVNOTES.TMP"), std::string("~TVZZZZZ.TMP"), std::string("~TV0001.TMP"),
          std::string("~TV00001.TXT")})
        ASSERT_TRUE(image_put(img, dir_ / "left", name)) << name;
    ASSERT_TRUE(put_at(img, "tova.exe", "new"));
    EXPECT_EQ(image_names(img), (std::vector<std::string>{"::/TOVA.EXE", "::/~TV00001.TXT",
                                                          "::/~TV0001.TMP", "::/~TVZZZZZ.TMP"}));
}

// A loop device stands in for /dev/fd0: a block device with a FAT floppy.
class LoopDevice : public Scratch {
  protected:
    void TearDown() override {
        for (const auto& m : mounted_) ::umount2(m.c_str(), MNT_DETACH);
        for (const auto& d : devices_) run({"losetup", "-d", d});
        Scratch::TearDown();
    }
    std::string attach(const fs::path& img) {
        if (::geteuid() != 0) return {};
        auto dev = run({"losetup", "-f", "--show", img.string()});
        if (!dev || dev->empty()) return {};
        dev->pop_back();  // the line end
        devices_.push_back(*dev);
        return *dev;
    }
    bool mount_ext2(const std::string& dev, const fs::path& at) {
        fs::create_directory(at);
        if (::mount(dev.c_str(), at.c_str(), "ext2", 0, nullptr) != 0) return false;
        mounted_.push_back(at.string());
        return true;
    }

  private:
    std::vector<std::string> devices_;
    std::vector<std::string> mounted_;
};

TEST_F(LoopDevice, FloppyDeviceIsWrittenThroughMtools) {
    fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    std::string dev = attach(img);
    if (dev.empty()) GTEST_SKIP() << "no loop devices here";
    EXPECT_EQ(kind_of(dev), drives::Kind::Device);
    EXPECT_TRUE(ready_at(dev));
    std::string data = pattern(123456);
    ASSERT_TRUE(put_at(dev, "tova.exe", data));
    EXPECT_EQ(image_file(dev, "TOVA.EXE"), data);
}

TEST_F(LoopDevice, ReadOnlyFileOnTheDeviceStays) {
    fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    write_file(dir_ / "old", "old");
    ASSERT_TRUE(image_put(img, dir_ / "old", "TOVA.CFG"));
    ASSERT_TRUE(run({"mattrib", "-i", img.string(), "+r", "::TOVA.CFG"}));
    std::string dev = attach(img);
    if (dev.empty()) GTEST_SKIP() << "no loop devices here";
    EXPECT_TRUE(ready_at(dev));
    EXPECT_FALSE(put_at(dev, "tova.cfg", "new"));
    EXPECT_EQ(image_file(dev, "TOVA.CFG"), "old");
    EXPECT_EQ(image_attributes(dev, "TOVA.CFG"), "  A    R     ::/TOVA.CFG\n");
}

TEST_F(LoopDevice, MountedDeviceIsRefused) {
    fs::path img = dir_ / "ext2.img";
    write_file(img, std::string(1474560, '\0'));
    if (!run({"mkfs.ext2", "-q", "-F", img.string()})) GTEST_SKIP() << "no mkfs.ext2";
    std::string dev = attach(img);
    if (dev.empty() || !mount_ext2(dev, dir_ / "mnt")) GTEST_SKIP() << "cannot mount here";
    EXPECT_FALSE(ready_at(dev));
    EXPECT_FALSE(put_at(dev, "tova.exe", "x"));
}

TEST_F(Drives, OtherFatSizes) {
    for (int bits : {16, 32}) {
        fs::path img = dir_ / ("fat" + std::to_string(bits) + ".img");
        ASSERT_TRUE(make_image(img, bits == 16 ? 20480 : 40960, bits)) << bits;
        int fd = ::open(img.c_str(), O_RDONLY);
        std::array<std::uint8_t, 512> boot{};
        ASSERT_EQ(::pread(fd, boot.data(), boot.size(), 0), 512);
        ::close(fd);
        auto v = dos::fat::parse_boot_sector(boot);
        ASSERT_TRUE(v) << bits;
        EXPECT_EQ(v->fat_bits, bits);
        EXPECT_TRUE(ready_at(img)) << bits;
        std::string data = pattern(100000, static_cast<unsigned>(bits));
        ASSERT_TRUE(put_at(img, "tova.exe", data)) << bits;
        ASSERT_TRUE(put_at(img, "tova.exe", data)) << bits;
        EXPECT_EQ(image_file(img, "TOVA.EXE"), data) << bits;
    }
}

TEST_F(Drives, FilesReadFromADrive) {
    fs::path img = dir_ / "floppy.img";
    fs::path folder = dir_ / "folder";
    ASSERT_TRUE(make_image(img));
    fs::create_directory(folder);
    std::string data = pattern(5000);
    ASSERT_TRUE(put_at(img, "TOVA.EXE", data));
    write_file(folder / "tova.exe", data);
    ::setenv("TOVA_DRIVE_A", img.c_str(), 1);
    ::setenv("TOVA_DRIVE_B", folder.c_str(), 1);
    for (int drive : {0, 1}) {
        std::FILE* f = open_read(drive, "Tova.Exe");
        ASSERT_NE(f, nullptr) << drive;
        std::string got;
        for (int c; (c = std::getc(f)) != EOF;) got += static_cast<char>(c);
        std::fclose(f);
        EXPECT_EQ(got, data) << drive;
        EXPECT_EQ(open_read(drive, "missing.exe"), nullptr) << drive;
    }
}

}  // namespace
