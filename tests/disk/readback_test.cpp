// Make a Disk onto a FAT image and a folder floppy whose medium reads back
// other bytes than were written, at the form (headless) and as the scripted
// command in process: the copy's error for that file, and nothing left
// looking whole.
#include <cstdio>
#include <functional>

#include "cfgtova/makedisk.h"
#include "cfgtova/script.h"
#include "dos/faults.h"
#include "tests/disk/command_fixture.h"

namespace {

using namespace disktest;

const std::string kExe = pattern(150000, 61);

class ReadBack : public Commands {
  protected:
    void SetUp() override {
        Commands::SetUp();
        dos::faults::at_medium = at_medium;
        write_file(dir_ / "TOVA.EXE", kExe);
        write_file(dir_ / "old", "old");
        img_ = dir_ / "floppy.img";
        ASSERT_TRUE(make_image(img_));
        ASSERT_TRUE(image_put(img_, dir_ / "old", "TOVA.EXE"));
        ASSERT_TRUE(image_put(img_, dir_ / "old", "TOVA.CFG"));
        write_file(dir_ / "a" / "TOVA.EXE", "old");
        write_file(dir_ / "a" / "TOVA.CFG", "old");
        point(0, img_);
    }
    // Each case once onto the image, once onto the folder floppy.
    void on_each_disk(const std::function<void(int nth)>& make_disk) {
        for (const bool image : {true, false}) {
            for (int nth : {1, 2}) {
                SCOPED_TRACE(std::string(image ? "image, " : "folder, ") +
                             (nth == 1 ? "TOVA.EXE" : "TOVA.CFG"));
                TearDown();
                SetUp();
                if (!image) point(0, dir_ / "a");
                spoil_read_back(nth);
                make_disk(nth);
                if (image) {
                    expect_stopped_at(nth);
                } else {
                    EXPECT_EQ(read_file(dir_ / "a" / "TOVA.EXE"), nth == 1 ? "old" : kExe);
                    EXPECT_EQ(read_file(dir_ / "a" / "TOVA.CFG"), "old");
                    EXPECT_EQ(entries(dir_ / "a"),
                              (std::vector<std::string>{"TOVA.CFG", "TOVA.EXE"}));
                }
            }
        }
    }
    void TearDown() override {
        g_at_seam = nullptr;
        dos::faults::at_medium = nullptr;
        Commands::TearDown();
    }
    // The `nth` file read back gives one byte other than was written.
    static void spoil_read_back(int nth) {
        g_at_seam = [nth, n = 0](dos::faults::Medium at, int fd, std::uint64_t offset) mutable {
            if (at != dos::faults::Medium::ReadBack || ++n != nth) return;
            char c = 0;
            if (::pread(fd, &c, 1, static_cast<off_t>(offset)) != 1) return;
            c = static_cast<char>(~c);
            ASSERT_EQ(::pwrite(fd, &c, 1, static_cast<off_t>(offset)), 1);
        };
    }
    // After the failed copy of file `nth` (1 TOVA.EXE, 2 TOVA.CFG): the one
    // before it new, it and the one after it old, the image whole.
    void expect_stopped_at(int nth) {
        EXPECT_EQ(image_file(img_, "TOVA.EXE"), nth == 1 ? "old" : kExe);
        EXPECT_EQ(image_file(img_, "TOVA.CFG"), "old");
        EXPECT_EQ(image_listing(img_), "::/TOVA.EXE\n::/TOVA.CFG\n");
        EXPECT_TRUE(support::run({"fsck.fat", "-n", img_.string()}));
    }

    fs::path img_;
};

TEST_F(ReadBack, AtTheFormTheErrorBoxOfThatFile) {
    on_each_disk([&](int nth) {
        ASSERT_TRUE(run(MAKE, {kEnter, kEnter, kEsc}));
        ASSERT_EQ(host.screens.size(), 3u);
        const std::string what =
            nth == 1 ? "I tried to copy \"TOVA.EXE\"" : "I tried to copy \"TOVA.CFG\"";
        EXPECT_EQ(row(host.screens[2], 7, 26, 26 + static_cast<int>(what.size()) - 1), what);
    });
}

TEST_F(ReadBack, FromAScriptItsStatus) {
    on_each_disk([&](int nth) {
        cfgtova::script::Request request;
        request.drive = 0;
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_NE(err, nullptr);
        const int status = cfgtova::script::run(request, out, err);
        std::fclose(out);
        std::fclose(err);
        EXPECT_EQ(status,
                  nth == 1 ? cfgtova::script::kExeNotCopied : cfgtova::script::kConfigNotCopied);
    });
}

}  // namespace
