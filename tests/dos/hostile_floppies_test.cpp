// The floppies operators and their users really hand the drive service, and
// hostile ones: empty mount points, images whose FAT or FSInfo lies, root
// chains that loop, sparse giants, image names mtools could misread,
// directories and read-only files where TOVA.EXE should go.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <optional>
#include <utility>

#include "dos/drives.h"
#include "dos/fatimage.h"
#include "dos/files.h"
#include "dos/probe.h"
#include "tests/dos/drive_fixture.h"
#include "tests/dos/fat_faults.h"

namespace {

using namespace disktest;
namespace drives = dos::drives;
namespace fat = dos::fat;
using Tables = dos::drives::detail::MountTables;

class MountPoints : public Scratch {
  protected:
    // An fstab naming `dir` as Debian's floppy line does, and a table of
    // mounts listing it or not; the path's space as the tables write it.
    Tables tables(const fs::path& dir, bool mounted) {
        std::string field = dir.string();
        for (std::size_t at; (at = field.find(' ')) != std::string::npos;)
            field.replace(at, 1, "\\040");
        write_file(dir_ / "fstab", "# floppy\n/dev/fd0 " + field + " auto rw,user,noauto 0 0\n");
        write_file(dir_ / "mounts", "sysfs /sys sysfs rw 0 0\n" +
                                        (mounted ? "/dev/fd0 " + field + " vfat rw 0 0\n" : ""));
        fstab_ = (dir_ / "fstab").string();
        mounts_ = (dir_ / "mounts").string();
        return {fstab_.c_str(), mounts_.c_str()};
    }

  private:
    std::string fstab_, mounts_;
};

TEST_F(MountPoints, FolderThatFstabNamesIsReadyOnlyWhileMounted) {
    const fs::path point = dir_ / "my floppy";
    fs::create_directories(point / "sub");
    fs::create_directory(dir_ / "plain");
    struct Case {
        fs::path target;
        bool mounted;  // listed in the table of mounts
        bool ready;
    };
    const Case cases[] = {
        {point, false, false},
        {point.string() + "/", false, false},
        {dir_ / "." / "my floppy", false, false},
        {point, true, true},
        {point / "sub", false, true},  // a folder fstab does not name
        {dir_ / "plain", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ready_at(c.target, tables(point, c.mounted)), c.ready)
            << c.target << (c.mounted ? " mounted" : " not mounted");
    }
}

// The tables may spell a folder with doubled slashes, "." and "..": it is
// still the folder the mounts list.
TEST_F(MountPoints, TablesSpellingTheFolderOtherwise) {
    const fs::path point = dir_ / "floppy";
    fs::create_directories(point / "sub");
    const std::string fstab = (dir_ / "fstab").string(), mounts = (dir_ / "mounts").string();
    const std::string odd = dir_.string() + "//floppy/./sub/../";
    for (bool mounted : {false, true}) {
        write_file(dir_ / "fstab", "/dev/fd0 " + odd + " auto rw,user,noauto 0 0\n");
        write_file(dir_ / "mounts",
                   mounted ? "/dev/fd0 " + point.string() + "/. vfat rw 0 0\n" : "");
        EXPECT_EQ(ready_at(point, {fstab.c_str(), mounts.c_str()}), mounted)
            << (mounted ? "mounted" : "not mounted");
    }
}

TEST_F(MountPoints, RealMountOnTheFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    fs::path point = small_dir("floppy", 1440);
    if (point.empty()) GTEST_SKIP() << "no tmpfs mount here";
    Tables real = tables(point, false);
    real.mounts = "/proc/self/mounts";
    EXPECT_TRUE(ready_at(point, real));
    ASSERT_EQ(::umount2(point.c_str(), MNT_DETACH), 0);
    EXPECT_FALSE(ready_at(point, real));
}

// The default targets need no fstab line: in a mount namespace of its own,
// /media/floppy0 and /media/floppy1 are empty folders, then one is mounted.
TEST_F(MountPoints, DefaultTargetsCountOnlyWhileMounted) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root";
    int status = in_child([] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/media", "tmpfs", 0, "size=64k") != 0)
            return 77;
        ::mkdir("/media/floppy0", 0755);
        ::mkdir("/media/floppy1", 0755);
        int wrong = 0;
        if (ready(0)) wrong |= 1;
        if (ready_at("/media/floppy1/")) wrong |= 2;
        if (::mount("tmpfs", "/media/floppy0", "tmpfs", 0, "size=64k") != 0) return 78;
        if (!ready(0)) wrong |= 4;
        if (ready(1)) wrong |= 8;
        return wrong;
    });
    if (status == 77 || status == 78) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0) << "1: empty floppy0 ready, 2: empty floppy1 ready, 4: mounted floppy0 "
                            "not ready, 8: floppy1 ready";
}

class HostileImage : public Scratch {};

TEST_F(HostileImage, SparseGiantNeitherAllocatesWhatItClaimsNorAborts) {
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "root chain loops" : "plain");
        const fs::path img = dir_ / "giant.img";
        ASSERT_TRUE(make_sparse_giant(img, loop));
        ASSERT_EQ(fs::file_size(img), std::uint64_t{1} << 40);
        EXPECT_TRUE(ready_at(img));
        // 0: no answer expected; 1 and 2: the FAT reader went wrong.
        int status = in_child([&] {
            limit_memory(64 << 20);
            int fd = ::open(img.c_str(), O_RDONLY);
            auto space = fat::space_for(fd, "TOVA.EXE", 150000);
            bool ok = false;
            (void)fat::find_in_root(fd, "TOVA.EXE", ok);
            ::close(fd);
            if (space.has_value() == loop || ok == loop) return 1;
            // mtools refuses this image itself; a loop is refused before it.
            return put_at(img, "tova.exe", pattern(150000)) ? 2 : 0;
        });
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(image_file(img, "TOVA.EXE"));
    }
}

TEST_F(HostileImage, RootChainsThatLoopOrRunOnAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> chain;  // clusters of the root, in order
        std::uint32_t last_points_to;      // 0x0FFFFFFF: the end
        bool readable;
    };
    auto run_of = [](std::uint32_t from, std::uint32_t n) {
        std::vector<std::uint32_t> out(n);
        for (std::uint32_t i = 0; i < n; ++i) out[i] = from + i;
        return out;
    };
    const fs::path img = dir_ / "fat32.img";
    ASSERT_TRUE(make_image(img, 40960, 32));
    std::uint32_t dir_clusters = 0;
    {
        RawImage raw(img);
        ASSERT_TRUE(raw.ok());
        dir_clusters = static_cast<std::uint32_t>(65536 * 32 / raw.volume().cluster_bytes());
        ASSERT_LT(dir_clusters + 3, raw.volume().clusters);
    }
    const Case cases[] = {
        {"two clusters in a loop", {2, 3}, 2, false},
        {"a cluster pointing to itself", {2}, 2, false},
        {"a loop entered late", run_of(2, 60), 40, false},
        {"one cluster more than a directory holds", run_of(2, dir_clusters + 1), 0x0FFFFFFF, false},
        {"as long as a directory may be", run_of(2, dir_clusters), 0x0FFFFFFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(img);
        ASSERT_TRUE(make_image(img, 40960, 32));
        {
            RawImage raw(img);
            ASSERT_TRUE(raw.ok());
            for (std::size_t i = 0; i < c.chain.size(); ++i) {
                raw.set_fat(c.chain[i], i + 1 < c.chain.size() ? c.chain[i + 1] : c.last_points_to);
                raw.fill_with_deleted(c.chain[i]);
            }
            ASSERT_TRUE(raw.ok());
            bool ok = false;
            EXPECT_FALSE(fat::find_in_root(raw.fd(), "TOVA.EXE", ok));
            EXPECT_EQ(ok, c.readable);
            EXPECT_EQ(fat::space_for(raw.fd(), "TOVA.EXE", 1000).has_value(), c.readable);
        }
        if (!c.readable) {
            EXPECT_FALSE(put_at(img, "tova.exe", "new"));
        }
    }
}

// mcopy -o trusts the FSInfo free count of FAT32: the program must too, or
// the old file is gone before mcopy finds the disk full.
TEST_F(HostileImage, FsInfoCountTheFatDisagreesWith) {
    const std::string old_exe = pattern(300000, 31), new_exe = pattern(400000, 32);
    struct Case {
        const char* what;
        std::uint32_t fsinfo_free;
        bool fill;  // leave too little room on the FAT itself
        bool put;
    };
    const Case cases[] = {
        {"FSInfo says 10 clusters", 10, false, false},
        {"FSInfo unknown", 0xFFFFFFFF, false, true},
        {"FSInfo says 0", 0, false, false},
        {"FSInfo says far more than the FAT has", 0x7FFFFFFF, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path img = dir_ / "fat32.img";
        fs::remove(img);
        ASSERT_TRUE(make_image(img, 40960, 32));
        ASSERT_TRUE(put_at(img, "TOVA.EXE", old_exe));
        if (c.fill) {
            RawImage raw(img);
            ASSERT_TRUE(raw.ok());
            const auto free_bytes = (raw.volume().clusters - 600) * raw.volume().cluster_bytes();
            write_file(dir_ / "filler", std::string(free_bytes, 'f'));
            ASSERT_TRUE(image_put(img, dir_ / "filler", "FILLER.BIN"));
        }
        ASSERT_TRUE(set_fsinfo_free(img, c.fsinfo_free));
        EXPECT_EQ(put_at(img, "tova.exe", new_exe), c.put);
        EXPECT_TRUE(image_file(img, "TOVA.EXE") == (c.put ? new_exe : old_exe));
        EXPECT_EQ(image_listing(img), c.fill ? "::/TOVA.EXE\n::/FILLER.BIN\n" : "::/TOVA.EXE\n");
    }
}

TEST_F(HostileImage, ImageNamesMtoolsWouldMisread) {
    // "x@@0" would be x from offset 0 to mtools; ':' and spaces are plain.
    const fs::path other = dir_ / "other.img";
    ASSERT_TRUE(make_image(other));
    for (const std::string name : {"other.img@@0", "a:b.img", "sp ace.img", "-o.img"}) {
        SCOPED_TRACE(name);
        const fs::path img = dir_ / name;
        ASSERT_TRUE(make_image(dir_ / "plain.img"));
        fs::rename(dir_ / "plain.img", img);
        ASSERT_TRUE(ready_at(img));
        const std::string data = pattern(20000, 33);
        ASSERT_TRUE(put_at(img, "tova.exe", data));
        ::setenv("TOVA_DRIVE_A", img.c_str(), 1);
        std::FILE* back = open_read(0, "TOVA.EXE");
        ASSERT_NE(back, nullptr);
        std::string got;
        for (int ch; (ch = std::getc(back)) != EOF;) got += static_cast<char>(ch);
        std::fclose(back);
        EXPECT_EQ(got, data);
        fs::copy_file(img, dir_ / "check.img", fs::copy_options::overwrite_existing);
        EXPECT_EQ(image_file(dir_ / "check.img", "TOVA.EXE"), data);
    }
    EXPECT_EQ(image_listing(other), "");
}

TEST_F(HostileImage, DirectoryOrReadOnlyFileInTheWay) {
    const fs::path img = dir_ / "floppy.img";
    struct Case {
        const char* what;
        std::vector<std::string> mtools;  // run with -i img after the name
        const char* listing;              // of ::TOVA.EXE afterwards
        const char* root;
    };
    const Case cases[] = {
        {"a directory TOVA.EXE", {"mmd", "::TOVA.EXE"}, "", "::/TOVA.EXE/\n"},
        {"a read-only TOVA.EXE", {"mattrib", "+r", "::TOVA.EXE"}, "::/TOVA.EXE\n", "::/TOVA.EXE\n"},
        {"a read-only hidden system TOVA.EXE",
         {"mattrib", "+r", "+h", "+s", "::TOVA.EXE"},
         "::/TOVA.EXE\n",
         "::/TOVA.EXE\n"},
    };
    write_file(dir_ / "old", "old");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(img);
        ASSERT_TRUE(make_image(img));
        if (c.mtools[0] != "mmd") {
            ASSERT_TRUE(image_put(img, dir_ / "old", "TOVA.EXE"));
        }
        std::vector<std::string> args{c.mtools[0], "-i", img.string()};
        args.insert(args.end(), c.mtools.begin() + 1, c.mtools.end());
        ASSERT_TRUE(run(args));
        const auto attributes = run({"mattrib", "-i", img.string(), "::TOVA.EXE"});
        EXPECT_FALSE(put_at(img, "tova.exe", pattern(5000, 34)));
        EXPECT_EQ(run({"mattrib", "-i", img.string(), "::TOVA.EXE"}), attributes);
        EXPECT_EQ(run({"mdir", "-b", "-a", "-i", img.string(), "::TOVA.EXE"}).value_or("?"),
                  c.listing);
        if (c.mtools[0] != "mmd") {
            EXPECT_EQ(image_file(img, "TOVA.EXE"), "old");
        }
        EXPECT_EQ(run({"mdir", "-b", "-a", "-i", img.string(), "::"}).value_or("?"), c.root);
    }
}

// The attribute holds for a user who may write the image as much as for
// root, who may write anything.
TEST_F(HostileImage, ReadOnlyFileHoldsForAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user needs root";
    const fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    write_file(dir_ / "old", "old");
    ASSERT_TRUE(image_put(img, dir_ / "old", "TOVA.EXE"));
    ASSERT_TRUE(run({"mattrib", "-i", img.string(), "+r", "::TOVA.EXE"}));
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(img, fs::perms::all);
    const std::optional<int> status = support::as_nobody([&] {
        if (::access(img.c_str(), W_OK) != 0) return 78;
        return put_at(img, "tova.exe", "new") ? 1 : 0;
    });
    if (status == -1) GTEST_SKIP() << "cannot become another user here";
    EXPECT_EQ(status, 0) << "78: the image is not writable for that user";
    EXPECT_EQ(image_file(img, "TOVA.EXE"), "old");
    EXPECT_EQ(image_attributes(img, "TOVA.EXE"), "  A    R     ::/TOVA.EXE\n");
}

namespace long_names {

// Gives the first entry of the root that is not a long-name piece the short
// name `short11` and attributes `add` more, its pieces' checksum matched to
// the new name or left stale.
// The first sector of the root directory and where it lies; nullopt when
// it cannot be read.
std::optional<std::pair<std::uint64_t, std::array<std::uint8_t, 512>>> root_sector(RawImage& raw) {
    if (!raw.ok()) return std::nullopt;
    const auto& v = raw.volume();
    const std::uint64_t root =
        (v.reserved_sectors + std::uint64_t{v.fat_count} * v.fat_sectors) * v.bytes_per_sector;
    std::array<std::uint8_t, 512> s{};
    if (::pread(raw.fd(), s.data(), s.size(), static_cast<off_t>(root)) != 512) return std::nullopt;
    return std::pair(root, s);
}

bool rename_first_entry(const fs::path& img, const char* short11, bool match, std::uint8_t add) {
    RawImage raw(img);
    auto sector = root_sector(raw);
    if (!sector) return false;
    auto& [root, s] = *sector;
    std::size_t at = 0;
    while (at < s.size() && s[at + 11] == 0x0F) at += 32;
    if (at == 0 || at == s.size()) return false;  // the pieces come first
    std::memcpy(&s[at], short11, 11);
    s[at + 11] |= add;
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + s[at + i]);
    if (match)
        for (std::size_t piece = 0; piece < at; piece += 32) s[piece + 13] = sum;
    raw.write(root, s.data(), s.size());
    return raw.ok();
}

// Puts a copy of the first long-name piece of the root, numbered 0 (no
// piece has that number), right before the short entry it belongs to.
bool add_piece_numbered_zero(const fs::path& img) {
    RawImage raw(img);
    auto sector = root_sector(raw);
    if (!sector) return false;
    auto& [root, s] = *sector;
    std::size_t at = 0;
    while (at < s.size() && s[at + 11] == 0x0F) at += 32;
    if (at == 0 || at + 64 > s.size()) return false;
    std::memmove(&s[at + 32], &s[at], 32);  // the short entry one slot on
    std::memcpy(&s[at], &s[0], 32);
    s[at] = 0x20;
    raw.write(root, s.data(), s.size());
    return raw.ok();
}

}  // namespace long_names

// mtools takes an entry for TOVA.EXE by its VFAT long name as much as by
// its short name: the checks must see the entry it will replace.
TEST_F(HostileImage, LongNamesMtoolsMatches) {
    const fs::path img = dir_ / "floppy.img";
    struct Case {
        const char* what;
        bool directory;
        const char* long_name;
        bool checksum_matches;
        std::uint8_t add;
        bool put;
        const char* root;  // mdir -b -a afterwards
    };
    const Case cases[] = {
        {"read-only FOO.EXE named Tova.Exe", false, "Tova.Exe", true, fat::kReadOnly, false,
         "::/Tova.Exe\n"},
        {"directory FOO.EXE named toVA.EXE", true, "toVA.EXE", true, 0, false, "::/toVA.EXE/\n"},
        {"read-only FOO.EXE, a stale long name", false, "Tova.Exe", false, fat::kReadOnly, true,
         "::/TOVA.EXE\n::/FOO.EXE\n"},
        {"FOO.EXE named Tova.Exe", false, "Tova.Exe", true, 0, true, "::/TOVA.EXE\n"},
    };
    write_file(dir_ / "old", "old");
    const std::string data = pattern(30000, 35);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(img);
        ASSERT_TRUE(make_image(img));
        if (c.directory) {
            ASSERT_TRUE(run({"mmd", "-i", img.string(), std::string("::") + c.long_name}));
        } else {
            ASSERT_TRUE(image_put(img, dir_ / "old", c.long_name));
        }
        ASSERT_TRUE(long_names::rename_first_entry(img, "FOO     EXE", c.checksum_matches, c.add));
        const std::string before = image_attributes(img, "FOO.EXE");
        EXPECT_EQ(put_at(img, "tova.exe", data), c.put);
        EXPECT_EQ(run({"mdir", "-b", "-a", "-i", img.string(), "::"}).value_or("?"), c.root);
        if (!c.directory) {
            EXPECT_TRUE(image_file(img, "TOVA.EXE") == (c.put ? data : "old"));
        }
        if (!c.put || !c.checksum_matches) {
            EXPECT_EQ(image_attributes(img, "FOO.EXE"), before);
        }
    }
}

// A long-name piece numbered 0 after a whole long name is no piece of it,
// and nothing is read or written outside the name for it.
TEST_F(HostileImage, ALongNamePieceNumberedZeroIsNone) {
    const fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    write_file(dir_ / "old", "old");
    ASSERT_TRUE(image_put(img, dir_ / "old", "Tova.Exe"));
    ASSERT_TRUE(long_names::add_piece_numbered_zero(img));
    const std::string data = pattern(3000, 39);
    EXPECT_TRUE(put_at(img, "tova.exe", data));
    EXPECT_EQ(image_file(img, "TOVA.EXE"), data);
}

// A write that fails part way (here the file-size limit, which stops mcopy
// writing the image past a given offset, as a full host disk under a sparse
// image or a bad sector would) leaves the old TOVA.EXE whole where the disk
// has room for both, and none of our temporaries behind. A temporary of a
// writer that is gone is removed first.
TEST_F(HostileImage, WriteFailingPartWayKeepsTheOldFile) {
    const fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    const std::string old_exe = pattern(20000, 36), new_exe = pattern(400000, 37);
    ASSERT_TRUE(put_at(img, "TOVA.EXE", old_exe));
    // A leftover: copied under its own temporary name by a process now gone.
    write_file(dir_ / "left", pattern(300000, 38));
    ASSERT_EQ(in_child([&] {
                  return image_put(img, dir_ / "left", dos::files::short_temporary_name(0)) ? 0 : 1;
              }),
              0);
    ASSERT_NE(image_listing(img), "::/TOVA.EXE\n");
    std::uint64_t data_at = 0;
    {
        RawImage raw(img);
        ASSERT_TRUE(raw.ok());
        const auto& v = raw.volume();
        data_at = (v.reserved_sectors + std::uint64_t{v.fat_count} * v.fat_sectors +
                   std::uint64_t{v.root_entries} * 32 / v.bytes_per_sector) *
                  v.bytes_per_sector;
    }
    for (std::uint64_t limit : {data_at + 100000, data_at + 300000}) {
        SCOPED_TRACE(limit - data_at);
        SourceFile source(new_exe);  // before the limit, which holds for it too
        ASSERT_NE(source.get(), nullptr);
        int status = in_child([&] {
            rlimit r{};
            r.rlim_cur = r.rlim_max = limit;
            if (::setrlimit(RLIMIT_FSIZE, &r) != 0) return 2;
            return put_file_at(img, "tova.exe", source.get()) ? 1 : 0;
        });
        EXPECT_EQ(status, 0) << "1: put although the image could not be written";
        EXPECT_TRUE(image_file(img, "TOVA.EXE") == old_exe);
        EXPECT_EQ(image_listing(img), "::/TOVA.EXE\n");
    }
    EXPECT_TRUE(put_at(img, "tova.exe", new_exe));
    EXPECT_TRUE(image_file(img, "TOVA.EXE") == new_exe);
    EXPECT_EQ(image_listing(img), "::/TOVA.EXE\n");
}

// Without pidfd_open (a kernel before 5.3, here refused by a seccomp
// filter) the tools are still waited for and their status read.
TEST_F(HostileImage, CopiesWithoutPidfd) {
    const fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    const std::string data = pattern(60000, 39);
    int status = in_child([&] {
        std::array<sock_filter, 4> filter{{
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        }};
        sock_fprog prog{static_cast<unsigned short>(filter.size()), filter.data()};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
            return 77;
        if (::syscall(SYS_pidfd_open, ::getpid(), 0) >= 0 || errno != ENOSYS) return 78;
        if (!put_at(img, "tova.exe", pattern(1000, 40))) return 1;
        return put_at(img, "tova.exe", data) ? 0 : 2;
    });
    if (status == 77) GTEST_SKIP() << "no seccomp filter here";
    ASSERT_EQ(status, 0) << "78: the filter let pidfd_open through";
    EXPECT_TRUE(image_file(img, "TOVA.EXE") == data);
    EXPECT_EQ(image_listing(img), "::/TOVA.EXE\n");
}

}  // namespace
