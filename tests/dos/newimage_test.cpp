// A blank image made for a drive: made only where nothing is, a floppy the
// drive service takes, and nothing left of one that could not be made.
#include "dos/newimage.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "base/fd.h"
#include "dos/fatimage.h"
#include "dos/images.h"
#include "tests/dos/drive_fixture.h"

namespace {

using namespace disktest;
using dos::drives::make_blank_image;

enum class NewImage { Made, AlreadyThere, Failed };

// An image made at `path`, its folder opened by name.
NewImage make_blank_image(const fs::path& path, int kib = dos::drives::kDefaultFloppyKib) {
    const std::string p = path.string();
    if (p.empty() || p.back() == '/') return NewImage::Failed;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const base::Fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return NewImage::Failed;
    base::Fd held;
    const dos::Status made = make_blank_image(dir.get(), path.filename().string(), p, kib, held);
    if (made) return NewImage::Made;
    return made.failure().error == EEXIST ? NewImage::AlreadyThere : NewImage::Failed;
}

class NewImageTest : public Scratch {};

TEST_F(NewImageTest, AMadeImageIsAnEmptyFloppyTheDriveServiceTakes) {
    const fs::path img = dir_ / "floppy.img";
    ASSERT_EQ(make_blank_image(img), NewImage::Made);
    EXPECT_EQ(fs::file_size(img), 1474560u);
    EXPECT_TRUE(ready_at(img));
    EXPECT_EQ(image_listing(img), "");
    EXPECT_TRUE(put_at(img, "TOVA.EXE", pattern(300000, 3)));
    EXPECT_EQ(image_file(img, "TOVA.EXE"), pattern(300000, 3));
}

TEST_F(NewImageTest, NothingAtThePathIsEverWrittenOver) {
    write_file(dir_ / "file.img", "not a floppy");
    fs::create_directory(dir_ / "folder");
    fs::create_symlink(dir_ / "nowhere.img", dir_ / "dangling.img");
    fs::create_symlink(dir_ / "file.img", dir_ / "link.img");
    for (const char* name : {"file.img", "folder", "dangling.img", "link.img"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(make_blank_image(dir_ / name), NewImage::AlreadyThere);
    }
    EXPECT_EQ(make_blank_image("/dev/null"), NewImage::AlreadyThere);
    EXPECT_EQ(read_file(dir_ / "file.img"), "not a floppy");
    EXPECT_TRUE(entries(dir_ / "folder").empty());
    EXPECT_FALSE(fs::exists(dir_ / "nowhere.img"));
}

TEST_F(NewImageTest, AnImageThatCannotBeMadeLeavesNothing) {
    EXPECT_EQ(make_blank_image(dir_ / "no" / "floppy.img"), NewImage::Failed);
    EXPECT_EQ(make_blank_image(""), NewImage::Failed);
    EXPECT_FALSE(fs::exists(dir_ / "no"));
    // Room for the file but not for what mformat writes into it.
    const fs::path small = small_dir("small", 8);
    if (small.empty()) GTEST_SKIP() << "no tmpfs mount here (root only)";
    EXPECT_EQ(make_blank_image(small / "floppy.img"), NewImage::Failed);
    EXPECT_TRUE(entries(small).empty());
}

// Each DOS floppy size with its own geometry, as the floppies were: a file
// system fsck.fat finds nothing wrong with, that the drive test takes and a
// copy goes onto; a size that was no floppy is refused.
TEST_F(NewImageTest, EveryDosFloppySizeWithItsGeometry) {
    struct Size {
        int kib;
        unsigned sectors_per_track, heads, media;
    };
    const Size sizes[] = {{160, 8, 1, 0xFE},   {180, 9, 1, 0xFC},  {320, 8, 2, 0xFF},
                          {360, 9, 2, 0xFD},   {720, 9, 2, 0xF9},  {1200, 15, 2, 0xF9},
                          {1440, 18, 2, 0xF0}, {2880, 36, 2, 0xF0}};
    static_assert(std::size(sizes) == dos::drives::kFloppyKib.size());
    const base::Fd dir(::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.kib);
        const std::string name = std::to_string(s.kib) + ".img";
        base::Fd held;
        ASSERT_TRUE(make_blank_image(dir.get(), name, name, s.kib, held));
        const fs::path img = dir_ / name;
        EXPECT_EQ(fs::file_size(img), static_cast<std::uintmax_t>(s.kib) * 1024);
        std::array<std::uint8_t, 512> boot{};
        ASSERT_EQ(::pread(held.get(), boot.data(), boot.size(), 0), 512);
        EXPECT_EQ(boot[24] | boot[25] << 8, s.sectors_per_track);
        EXPECT_EQ(boot[26] | boot[27] << 8, s.heads);
        EXPECT_EQ(boot[21], s.media);
        const auto v = dos::fat::parse_boot_sector(boot);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->fat_bits, 12);
        EXPECT_EQ(v->total_sectors, static_cast<unsigned>(s.kib) * 2);
        EXPECT_TRUE(dos::drives::image_ready(held.get(), name));
        EXPECT_TRUE(run({"fsck.fat", "-n", img.string()}));
        SourceFile data(pattern(50000, 7));
        ASSERT_NE(data.get(), nullptr);
        EXPECT_TRUE(dos::drives::put_on_image(held.get(), name, "TOVA.EXE", ::fileno(data.get())));
        EXPECT_EQ(image_file(img, "TOVA.EXE"), pattern(50000, 7));
        EXPECT_TRUE(run({"fsck.fat", "-n", img.string()}));
    }
    for (int kib : {0, 1000, 1441, -720, 1 << 20}) {
        base::Fd held;
        const dos::Status refused = make_blank_image(dir.get(), "odd.img", "odd.img", kib, held);
        ASSERT_FALSE(refused) << kib;
        EXPECT_EQ(refused.failure().text(), "odd.img: not a DOS floppy size");
        EXPECT_FALSE(fs::exists(dir_ / "odd.img"));
    }
}

// Made for its owner alone whatever the umask (which can only take more
// away), and handed back held: another copy waits for it.
TEST_F(NewImageTest, AnImageIsItsOwnersAloneAndHeldWhenHandedBack) {
    const base::Fd dir(::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const mode_t umask : {mode_t{022}, mode_t{077}, mode_t{0}, mode_t{0277}}) {
        SCOPED_TRACE(umask);
        const std::string name = "u" + std::to_string(umask) + ".img";
        const mode_t before = ::umask(umask);
        base::Fd held;
        const dos::Status made = make_blank_image(dir.get(), name, name, 720, held);
        ::umask(before);
        ASSERT_TRUE(made) << made.failure().text();
        struct stat st {};
        ASSERT_EQ(::fstat(held.get(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600 & ~umask);
        const base::Fd other(::open((dir_ / name).c_str(), O_RDWR | O_CLOEXEC));
        if (umask == 0277) continue;  // not even its owner may write it
        ASSERT_TRUE(other);
        EXPECT_FALSE(dos::drives::hold_image(other.get(), name, std::chrono::milliseconds(0)));
        held.reset();
        EXPECT_TRUE(dos::drives::hold_image(other.get(), name, std::chrono::milliseconds(0)));
    }
    // Something already there is named in the failure and left alone.
    base::Fd held;
    write_file(dir_ / "there.img", "mine");
    const dos::Status there = make_blank_image(dir.get(), "there.img", "/x/there.img", 1440, held);
    ASSERT_FALSE(there);
    EXPECT_EQ(there.failure().error, EEXIST);
    EXPECT_EQ(there.failure().text(), "/x/there.img: File exists");
    EXPECT_EQ(read_file(dir_ / "there.img"), "mine");
}

}  // namespace
