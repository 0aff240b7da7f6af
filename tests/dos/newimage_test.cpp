// A blank image made for a drive: made only where nothing is, a floppy the
// drive service takes, and nothing left of one that could not be made.
#include "dos/newimage.h"

#include "tests/dos/drive_fixture.h"

namespace {

using namespace disktest;
using dos::drives::make_blank_image;
using dos::drives::NewImage;

class NewImageTest : public Scratch {};

TEST_F(NewImageTest, AMadeImageIsAnEmptyFloppyTheDriveServiceTakes) {
    const fs::path img = dir_ / "floppy.img";
    ASSERT_EQ(make_blank_image(img), NewImage::Made);
    EXPECT_EQ(fs::file_size(img), 1474560u);
    EXPECT_TRUE(dos::drives::ready_at(img));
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

}  // namespace
