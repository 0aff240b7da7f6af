// Make a Disk driven headless, onto folders and FAT images in a scratch
// folder, with the faults a floppy can have.
#include "cfgtova/makedisk.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>

#include "cfgtova/loadsave.h"
#include "tests/disk/command_fixture.h"

namespace {

using namespace disktest;

// The size matters for the image cases below: on 512-byte clusters 150000 bytes take 293 of them,
// 150016 bytes in all, the last one partly filled. As the bytes are a generated pattern, a
// shortened or mixed-up copy differs from it.
const std::string kExe = pattern(150000, 11);

// Each test queues keys, runs MAKE and reads three things the base fixture gathers: host.screens,
// one entry for each key asked for; host.presented, the frames put up in between; and the files
// left in dir_ and on the drives. Drives 0 and 1 are folders a and b in dir_ until point() sends
// one elsewhere. The host lists grow from run to run, so a test that runs MAKE again and counts
// entries clears them first.
class MakeDisk : public Commands {
  protected:
    // The base SetUp goes first because dir_ and the screen are used right after it. form_ has to
    // be taken before a command draws its box, as it is the picture the form is compared with
    // later.
    void SetUp() override {
        Commands::SetUp();
        write_file(dir_ / "TOVA.EXE", kExe);
        form_ = pc::display();
    }
    // The form is back as it was, with the cursor placed on option 0.
    void expect_form_back() {
        EXPECT_EQ(hosts::dump_screen(pc::display()), hosts::dump_screen(form_));
        EXPECT_EQ(CUROPT, 0);
        EXPECT_EQ(pfwin::console().attr, 0x70);
    }
    // number picks the text: 0 for writing TOVA.CFG, 1 for copying TOVA.EXE, 2 for copying
    // TOVA.CFG; another value would index past the array. letter counts only for 1 and 2.
    static void expect_error(const pc::DisplayBuffer& s, int number, char letter) {
        const char* what[] = {"I tried to write \"TOVA.CFG\"", "I tried to copy \"TOVA.EXE\"",
                              "I tried to copy \"TOVA.CFG\""};
        // The last column is inclusive, hence the -1: the 27 characters of text 0 fill columns 26
        // to 52.
        EXPECT_EQ(row(s, 7, 26, 26 + static_cast<int>(std::strlen(what[number])) - 1),
                  what[number]);
        // Box 0 comes up before a drive has been chosen, so it has no line naming one.
        if (number == 0) return;
        EXPECT_EQ(row(s, 9, 26, 50), std::string("of your hard drive to ") + letter + ":,");
        EXPECT_TRUE(attrs_are(s, 9, 26, 50, 0x4F));
    }
    // Looks for the upper-case spelling only. Tests where the configuration lies under another
    // spelling read that entry themselves.
    std::string cfg_here() const { return read_file(dir_ / "TOVA.CFG"); }
    // The frames shown without a key being asked for; a frame presented
    // again unchanged shows nothing new.
    std::vector<pc::DisplayBuffer> shown() const {
        // Only neighbours are compared, so a picture that returns after a different one counts
        // again: A A B A gives three frames.
        std::vector<pc::DisplayBuffer> frames;
        for (const pc::DisplayBuffer& f : host.presented)
            if (frames.empty() || frames.back() != f) frames.push_back(f);
        return frames;
    }

    pc::DisplayBuffer form_{};
};

TEST_F(MakeDisk, EnterTwiceCopiesBothFilesToA) {
    // A folder holding older files in lower case, and an image holding them.
    fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    write_file(dir_ / "old", "old");
    ASSERT_TRUE(image_put(img, dir_ / "old", "TOVA.EXE"));
    ASSERT_TRUE(image_put(img, dir_ / "old", "tova.cfg"));
    write_file(dir_ / "a" / "tova.exe", "old");
    write_file(dir_ / "a" / "tova.cfg", "old");

    // The folder and the image go through the same steps and must end alike. On the second round a
    // TOVA.CFG is already here from the first, so that round also covers writing over it.
    for (const fs::path& target : {dir_ / "a", img}) {
        SCOPED_TRACE(target);
        point(0, target);
        // Without clearing, the image round would count the two screens and two frames of the
        // folder round as its own.
        host.screens.clear();
        host.presented.clear();
        // The first Enter takes drive A, the second takes Yes at the ready question.
        ASSERT_TRUE(run(MAKE, {kEnter, kEnter}));
        EXPECT_EQ(host.screens.size(), 2u);  // no key asked for after ". done!"
        // Shown while each file goes onto the floppy.
        const std::vector<pc::DisplayBuffer> frames = shown();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(row(frames[0], 16, 18, 41), "Okay, copying files...  ");
        EXPECT_EQ(row(frames[1], 16, 18, 41), "Okay, copying files.....");
        expect_form_back();
        EXPECT_EQ(CURTMP, std::string("TOVA.CFG"));
        // rfind with position 0 can match only at the start, so this asks whether the text begins
        // with that line without searching the rest.
        ASSERT_EQ(cfg_here().rfind("   BBS Name: \r\n", 0), 0u);
        if (target == img) {
            EXPECT_EQ(image_file(img, "TOVA.EXE"), kExe);
            EXPECT_EQ(image_file(img, "TOVA.CFG"), cfg_here());
            EXPECT_EQ(image_listing(img), "::/TOVA.EXE\n::/TOVA.CFG\n");
        } else {
            EXPECT_EQ(read_file(target / "TOVA.EXE"), kExe);
            EXPECT_EQ(read_file(target / "TOVA.CFG"), cfg_here());
            // Exactly two entries in capitals: the old tova.exe and tova.cfg must be gone, not
            // left beside the new files as a case-sensitive folder would allow.
            EXPECT_EQ(entries(target), (std::vector<std::string>{"TOVA.CFG", "TOVA.EXE"}));
        }
    }
    EXPECT_TRUE(entries(dir_ / "b").empty());
}

// Every spelling in the code stands for the same file here: the floppy gets
// the TOVA.EXE that DOS would take, and exactly the TOVA.CFG just written,
// whatever older spellings lie beside them.
TEST_F(MakeDisk, TheCopySendsTheFilesTheNamesStandFor) {
    struct Case {
        std::vector<std::string> here;  // beside TOVA.EXE, each holding its own name
        const char* written;            // the configuration's entry
        const char* exe;                // the dialer's entry
    };
    // In each row the entry expected is the first in byte order, where capitals come before small
    // letters: Tova.Cfg goes before tova.cfg, and TOVA.EXE before both Tova.Exe and tova.exe.
    const Case cases[] = {
        {{"tova.exe", "tova.cfg", "TOVA.CFG"}, "TOVA.CFG", "TOVA.EXE"},
        {{"tova.cfg", "Tova.Cfg"}, "Tova.Cfg", "TOVA.EXE"},
        {{"tova.cfg"}, "tova.cfg", "TOVA.EXE"},
        {{"tova.exe", "Tova.Exe", "tova.cfg"}, "tova.cfg", "TOVA.EXE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // Each case needs a folder without the spellings of the one before. TearDown comes first
        // because the framework has already called SetUp once and will call TearDown once more at
        // the end, so the calls stay paired.
        TearDown();
        SetUp();
        // The content names its own file, so a copy taken from the wrong spelling shows up in the
        // comparison.
        for (const std::string& name : c.here) write_file(dir_ / name, "older " + name);
        ASSERT_TRUE(run(MAKE, {kEnter, kEnter}));
        const std::string cfg = read_file(dir_ / c.written);
        ASSERT_EQ(cfg.rfind("   BBS Name: \r\n", 0), 0u) << "the configuration just written";
        EXPECT_EQ(read_file(dir_ / "a" / "TOVA.CFG"), cfg);
        EXPECT_EQ(read_file(dir_ / "a" / "TOVA.EXE"), read_file(dir_ / c.exe));
        EXPECT_EQ(read_file(dir_ / c.exe), kExe);
        for (const std::string& name : c.here) {
            // The entry the command wrote is left out; the other spellings must keep their old
            // content, so neither writing nor copying may tidy them away.
            if (name != c.written) {
                EXPECT_EQ(read_file(dir_ / name), "older " + name);
            }
        }
        EXPECT_EQ(entries(dir_ / "a"), (std::vector<std::string>{"TOVA.CFG", "TOVA.EXE"}));
    }
}

// DOS overwrites a file on a full floppy: the second disk made onto the same
// 1.44 MB floppy with a 900 kB TOVA.EXE succeeds.
TEST_F(MakeDisk, AFullFolderFloppyTakesTheNewFilesOnceTheOldAreGone) {
    // 1440 kB is 1474560 bytes, while two files of 900000 need 1800000. The second round can
    // therefore succeed only if the old TOVA.EXE gives up its space before the new one is
    // complete.
    fs::path floppy = small_dir("floppy", 1440);
    if (floppy.empty()) GTEST_SKIP() << "no tmpfs mount here";
    point(0, floppy);
    // Different seeds give different bytes of the same length, so the second comparison fails if
    // the first file was left in place.
    for (unsigned seed : {1u, 2u}) {
        const std::string exe = pattern(900000, seed);
        write_file(dir_ / "TOVA.EXE", exe);
        host.screens.clear();
        host.presented.clear();
        ASSERT_TRUE(run(MAKE, {kEnter, kEnter})) << "an error box waits for a key";
        ASSERT_EQ(shown().size(), 2u) << seed;
        EXPECT_EQ(host.screens.size(), 2u) << "no key asked for after \". done!\"";
        EXPECT_EQ(read_file(floppy / "TOVA.EXE"), exe);
        EXPECT_EQ(read_file(floppy / "TOVA.CFG"), cfg_here());
        EXPECT_EQ(entries(floppy), (std::vector<std::string>{"TOVA.CFG", "TOVA.EXE"}));
    }
}

TEST_F(MakeDisk, TheBoxAsksForTheDriveThenTheFloppy) {
    // Three keys give three screens: the drive prompt as it opens, the same prompt after Right has
    // moved to B, and the ready question, which Esc leaves.
    ASSERT_TRUE(run(MAKE, {kRight, kEnter, kEsc}));
    ASSERT_EQ(host.screens.size(), 3u);
    const auto& first = host.screens[0];
    EXPECT_EQ(row(first, 11, 18, 56), "Copy files to which drive?  A:  or  B: ");
    // 0x70 is the bar and 0x2F the colour of the box. The bar covers the letter, its colon and a
    // blank on either side: columns 45 to 48 for A:, 53 to 56 for B:.
    EXPECT_TRUE(attrs_are(first, 11, 45, 48, 0x70));
    EXPECT_TRUE(attrs_are(first, 11, 49, 56, 0x2F));
    EXPECT_EQ(host.cursors[0], (pc::CursorPos{25, 0}));
    EXPECT_TRUE(attrs_are(host.screens[1], 11, 45, 52, 0x2F));
    EXPECT_TRUE(attrs_are(host.screens[1], 11, 53, 56, 0x70));
    const auto& ready = host.screens[2];
    EXPECT_EQ(row(ready, 13, 18, 54), "Do you have a blank, formatted floppy");
    EXPECT_EQ(row(ready, 14, 18, 41), "ready in drive B:?  Yes ");
    EXPECT_TRUE(attrs_are(ready, 14, 37, 41, 0x70));
    EXPECT_EQ(host.cursors[2], (pc::CursorPos{25, 0}));
    // The drive chosen at the first prompt (1 for B:) stays in DRVERR even though the second
    // prompt was left with Esc.
    EXPECT_EQ(DRVERR, 1);
    expect_form_back();
}

// The drive prompt (0 for A:, 1 for B:) and the ready question (1 for Yes,
// 0 for No): what each key sequence answers, -1 for Esc, and what the
// prompt shows for its answer before it returns.
TEST_F(MakeDisk, PromptKeys) {
    struct Case {
        std::vector<pc::BiosKey> keys;
        int result;
    };
    // ask runs the prompt and shows inspects the screen it leaves behind. Both are plain function
    // pointers, so the lambdas in the table may not capture anything.
    struct Prompt {
        const char* name;
        int (*ask)();
        bool (*shows)(int result);
        std::vector<Case> cases;
    };
    const Prompt prompts[] = {
        {"GETDRV",
         [] { return GETDRV(); },
         [](int result) {
             // The column of the drive letter itself, 46 for A and 54 for B. A letter key must
             // move the bar before the prompt returns, so 'b' alone has to leave B lit.
             return hosts::attr_at(pc::display(), result == 0 ? 46 : 54, 11) == 0x70;
         },
         {
             {{kEnter}, 0},
             {{keys::ascii('a')}, 0},
             {{keys::ascii('A')}, 0},
             {{keys::ascii('b')}, 1},
             {{keys::ascii('B')}, 1},
             {{kTab, kEnter}, 1},
             {{kSpace, kEnter}, 1},
             {{kLeft, kEnter}, 1},
             {{kRight, kEnter}, 1},
             {{kTab, kSpace, kEnter}, 0},
             {{kUp, kDown, keys::fkey(1), keys::ascii('c'), kEnter}, 0},
             {{kTab, keys::ascii('a')}, 0},
             {{kEsc}, -1},
             {{kTab, kEsc}, -1},
         }},
        {"GETRDY",
         [] { return GETRDY(0); },
         [](int result) {
             return row(pc::display(), 14, 37, 41) == (result == 0 ? " No  " : " Yes ");
         },
         {
             {{kEnter}, 1},
             {{keys::ascii('y')}, 1},
             {{keys::ascii('Y')}, 1},
             {{keys::ascii('n')}, 0},
             {{keys::ascii('N')}, 0},
             {{kTab, kEnter}, 0},
             {{kSpace, kEnter}, 0},
             {{kLeft, kEnter}, 0},
             {{kRight, kEnter}, 0},
             {{kLeft, kRight, kEnter}, 1},
             {{kUp, kDown, keys::ascii('a'), kEnter}, 1},
             {{kTab, keys::ascii('y')}, 1},
             {{kEsc}, -1},
             {{kTab, kEsc}, -1},
         }},
    };
    for (const Prompt& p : prompts) {
        // The cases follow one another on one screen, which also shows that a prompt starts over
        // on its first option: Tab, Enter ends on B, yet Space, Enter in the next case gives B
        // again, where starting from B would give A.
        for (const Case& c : p.cases) {
            SCOPED_TRACE(std::string(p.name) + ": " + std::to_string(c.keys.size()) +
                         " keys, first " + keys::key_name(c.keys[0]));
            // -2 is no answer of either prompt, so a prompt that never returned a value cannot
            // pass for Esc.
            int got = -2;
            EXPECT_TRUE(run([&] { got = p.ask(); }, c.keys));
            EXPECT_EQ(got, c.result);
            // Esc is no choice, so there is no lit option to look for.
            if (c.result >= 0) {
                EXPECT_TRUE(p.shows(c.result));
            }
        }
    }
    // No leaves column 41 in the box's colour.
    PRTYON(0);
    EXPECT_TRUE(attrs_are(pc::display(), 14, 37, 40, 0x70));
    EXPECT_TRUE(attrs_are(pc::display(), 14, 41, 41, 0x2F));
    EXPECT_EQ(pc::cursor(), (pc::CursorPos{25, 0}));
}

TEST_F(MakeDisk, EscapeAtEitherPromptCopiesNothing) {
    for (auto keys : {std::vector<pc::BiosKey>{kEsc}, std::vector<pc::BiosKey>{kEnter, kEsc}}) {
        // A TOVA.CFG left by the first round would hide a second round that wrote none. On the
        // first round there is nothing to remove, which is no error.
        fs::remove(dir_ / "TOVA.CFG");
        ASSERT_TRUE(run(MAKE, keys));
        EXPECT_TRUE(entries(dir_ / "a").empty());
        EXPECT_EQ(cfg_here().rfind("   BBS Name: ", 0), 0u);  // written all the same
        EXPECT_EQ(CURTMP, std::string("TOVA.CFG"));
        expect_form_back();
    }
}

TEST_F(MakeDisk, NoShowsTheNoteAndWaitsForAKey) {
    // The third key belongs to the note. A function key is used because the note must take a key
    // that has no character as well.
    ASSERT_TRUE(run(MAKE, {kEnter, keys::ascii('n'), keys::fkey(10)}));
    ASSERT_EQ(host.screens.size(), 3u);
    const auto& note = host.screens[2];
    EXPECT_EQ(row(note, 16, 18, 56), "<< hit any key to return to template >>");
    EXPECT_TRUE(attrs_are(note, 16, 18, 56, 0x2E));
    EXPECT_EQ(row(note, 14, 37, 41), " No  ");
    EXPECT_EQ(host.cursors[2], (pc::CursorPos{25, 0}));
    EXPECT_TRUE(entries(dir_ / "a").empty());
    expect_form_back();
}

// Neither path is created, so drive A stands for a missing folder and drive B for a missing image.
// The letter key picks the drive, Enter says Yes and Esc closes the error box.
TEST_F(MakeDisk, MissingTargetGivesError1WithTheChosenLetter) {
    point(0, dir_ / "nothing");
    point(1, dir_ / "gone.img");
    for (char letter : {'A', 'B'}) {
        host.screens.clear();
        host.presented.clear();
        ASSERT_TRUE(run(MAKE, {keys::ascii(static_cast<std::uint8_t>(letter)), kEnter, kEsc}));
        ASSERT_EQ(host.screens.size(), 3u);
        expect_error(host.screens[2], 1, letter);
        EXPECT_EQ(row(host.screens[2], 16, 18, 39), "Okay, copying files...");
        // Shown for the drive test itself, which fails before any copy.
        const std::vector<pc::DisplayBuffer> frames = shown();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(row(frames[0], 16, 18, 39), "Okay, copying files...");
        EXPECT_NE(row(frames[0], 5, 22, 29), " Error! ") << "before the error box";
        expect_form_back();
    }
    // A failed drive test must not make the target; otherwise the next try would find a drive that
    // was never there.
    EXPECT_FALSE(fs::exists(dir_ / "nothing"));
    EXPECT_FALSE(fs::exists(dir_ / "gone.img"));
}

TEST_F(MakeDisk, CopyFaultsShowTheirErrorAndLeaveNoShortenedFile) {
    const std::string tpl = pattern(300, 12);
    write_file(dir_ / "KEEP.TPL", tpl);
    // a and img are captured by reference in the cases below and set anew for each one, since
    // SetUp may give another dir_. The read-only case also points a at its own folder, and its
    // check then reads that one.
    fs::path a = dir_ / "a";
    fs::path img = dir_ / "floppy.img";
    // setup makes the fault after a fresh SetUp, error is the box expected (1 for TOVA.EXE, 2 for
    // TOVA.CFG), and check looks at what the floppy holds afterwards.
    struct Case {
        const char* what;
        std::function<bool()> setup;  // false: cannot be set up here
        int error;
        std::function<void()> check;
        bool limit_file_size = false;
    };
    const Case cases[] = {
        {"no TOVA.EXE here", [&] { return fs::remove(dir_ / "TOVA.EXE"); }, 1,
         [&] { EXPECT_TRUE(entries(a).empty()); }},
        {"TOVA.EXE unreadable (a folder)",
         [&] {
             fs::remove(dir_ / "TOVA.EXE");
             return fs::create_directory(dir_ / "TOVA.EXE");
         },
         1, [&] { EXPECT_TRUE(entries(a).empty()); }},
        {"read-only floppy",
         [&] {
             a = lockable_dir("ro");
             if (a.empty()) return false;
             write_file(a / "TOVA.EXE", "old");
             point(0, a);
             return lock(a);
         },
         1, [&] { EXPECT_EQ(read_file(a / "TOVA.EXE"), "old"); }},
        {"floppy fills up during TOVA.EXE",
         [&] {
             // The fault itself comes from limit_file_size. Box 1 rather than 0 is expected, so
             // TOVA.CFG must fit under the limit while the 150000 bytes do not; the old file must
             // then survive with no partial one beside it.
             write_file(a / "TOVA.EXE", "old");
             return true;
         },
         1,
         [&] {
             EXPECT_EQ(read_file(a / "TOVA.EXE"), "old");
             EXPECT_EQ(entries(a), std::vector<std::string>{"TOVA.EXE"});
         },
         true},
        {"TOVA.CFG cannot be made on the floppy",
         [&] { return fs::create_directory(a / "TOVA.CFG"); }, 2,
         [&] { EXPECT_EQ(read_file(a / "TOVA.EXE"), kExe); }},
        {"image with room for TOVA.EXE only",
         [&] {
             if (!make_image(img)) return false;
             // The data area of a 1.44 MB floppy is 2847 sectors of 512 bytes, 1457664 bytes.
             // Taking off the 293 sectors of TOVA.EXE leaves exactly its room, so it fits and not
             // one cluster remains for TOVA.CFG.
             write_file(dir_ / "filler", pattern(1457664 - 150016, 13));
             point(0, img);
             return image_put(img, dir_ / "filler", "FILLER.BIN");
         },
         2,
         [&] {
             EXPECT_EQ(image_file(img, "TOVA.EXE"), kExe);
             EXPECT_EQ(image_listing(img), "::/FILLER.BIN\n::/TOVA.EXE\n");
         }},
        {"full image keeps the old TOVA.EXE",
         [&] {
             if (!make_image(img)) return false;
             write_file(dir_ / "old", "old");
             // 1400000 bytes take 2735 of the 2847 clusters and the old file one, leaving 111, or
             // 56832 bytes. Even with the old file's cluster added the new TOVA.EXE cannot fit, so
             // the old one must not be given up for it.
             write_file(dir_ / "filler", pattern(1400000, 14));
             point(0, img);
             return image_put(img, dir_ / "old", "TOVA.EXE") &&
                    image_put(img, dir_ / "filler", "FILLER.BIN");
         },
         1,
         [&] {
             EXPECT_EQ(image_file(img, "TOVA.EXE"), "old");
             EXPECT_EQ(image_listing(img), "::/TOVA.EXE\n::/FILLER.BIN\n");
         }},
        {"read-only TOVA.EXE on the image",
         [&] {
             if (!make_image(img)) return false;
             write_file(dir_ / "old", "old");
             point(0, img);
             // The read-only mark is set inside the image, in the DOS directory entry. The image
             // file stays writable for the host, so only the code that handles the FAT entry can
             // refuse.
             return image_put(img, dir_ / "old", "TOVA.EXE") &&
                    support::run({"mattrib", "-i", img.string(), "+r", "::TOVA.EXE"});
         },
         1,
         [&] {
             EXPECT_EQ(image_file(img, "TOVA.EXE"), "old");
             EXPECT_EQ(image_attributes(img, "TOVA.EXE"), "  A    R     ::/TOVA.EXE\n");
             EXPECT_EQ(image_listing(img), "::/TOVA.EXE\n");
         }},
        {"read-only TOVA.CFG on the image",
         [&] {
             if (!make_image(img)) return false;
             write_file(dir_ / "old", "old");
             point(0, img);
             return image_put(img, dir_ / "old", "TOVA.CFG") &&
                    support::run({"mattrib", "-i", img.string(), "+r", "::TOVA.CFG"});
         },
         2,
         [&] {
             EXPECT_TRUE(image_file(img, "TOVA.EXE") == kExe);
             EXPECT_EQ(image_file(img, "TOVA.CFG"), "old");
             EXPECT_EQ(image_attributes(img, "TOVA.CFG"), "  A    R     ::/TOVA.CFG\n");
         }},
        {"a directory TOVA.EXE on the image",
         [&] {
             point(0, img);
             return make_image(img) && support::run({"mmd", "-i", img.string(), "::TOVA.EXE"});
         },
         1,
         [&] {
             // The slash marks a directory. It must still be one, and the empty listing below
             // shows that nothing was put inside it either.
             EXPECT_EQ(image_listing(img), "::/TOVA.EXE/\n");
             EXPECT_EQ(support::run({"mdir", "-b", "-i", img.string(), "::TOVA.EXE"}), "");
         }},
        {"FAT32 image whose FSInfo counts too few free clusters",
         [&] {
             if (!make_image(img, 40960, 32)) return false;
             write_file(dir_ / "old", "old");
             point(0, img);
             // FAT32 keeps a free-cluster count in its FSInfo sector beside the FAT itself. With
             // the count lowered to 10 the copy must end like one onto a full floppy and keep the
             // old file, although the FAT has room.
             return image_put(img, dir_ / "old", "TOVA.EXE") && set_fsinfo_free(img, 10);
         },
         1,
         [&] {
             EXPECT_EQ(image_file(img, "TOVA.EXE"), "old");
             EXPECT_EQ(image_listing(img), "::/TOVA.EXE\n");
         }},
    };
    int injected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        write_file(dir_ / "KEEP.TPL", tpl);
        a = dir_ / "a";
        img = dir_ / "floppy.img";
        // A fault the machine cannot produce is reported and passed over, and is left out of the
        // count written at the end.
        if (!c.setup()) {
            std::printf("skipped here: %s\n", c.what);
            continue;
        }
        ++injected;
        // Taken after setup, which in the first two cases removes the file or puts a folder in its
        // place; only a regular file can be compared afterwards.
        const bool exe_here = fs::is_regular_file(dir_ / "TOVA.EXE");
        bool returned = false;
        {
            // The limit is held in an inner block so that it ends before the checks and the next
            // case write files of their own.
            std::optional<FileSizeLimit> limit;
            if (c.limit_file_size) limit.emplace();
            returned = run(MAKE, {kEnter, kEnter, kEsc});
        }
        ASSERT_TRUE(returned);
        ASSERT_EQ(host.screens.size(), 3u);
        expect_error(host.screens[2], c.error, 'A');
        // The dots tell how far the command got: three while TOVA.EXE is copied, five once
        // TOVA.CFG has begun.
        std::string dots = c.error == 1 ? "Okay, copying files...  " : "Okay, copying files.....";
        EXPECT_EQ(row(host.screens[2], 16, 18, 41), dots);
        c.check();
        expect_form_back();
        // The files here are whole.
        EXPECT_EQ(read_file(dir_ / "KEEP.TPL"), tpl);
        if (exe_here) {
            EXPECT_EQ(read_file(dir_ / "TOVA.EXE"), kExe);
        }
        EXPECT_EQ(cfg_here().rfind("   BBS Name: ", 0), 0u);
    }
    support::write_figure("disk_faults.txt",
                          std::to_string(injected) +
                              " disk faults injected into Make a Disk, each with its error box "
                              "and no shortened file left");
}

// The copy is a stream: under a memory limit far below the size of
// TOVA.EXE it still goes onto a folder and an image.
TEST_F(MakeDisk, LargeTovaExeGoesOnWithoutBeingHeldInMemory) {
    constexpr std::uint64_t kSize = std::uint64_t{64} << 20;
    fs::path img = dir_ / "fat32.img";
    ASSERT_TRUE(make_image(img, 131072, 32));
    point(1, img);
    write_file(dir_ / "TOVA.EXE", kExe);
    fs::resize_file(dir_ / "TOVA.EXE", kSize);  // the rest a hole: quick to make
    // The memory limit is set in a child so that this process can still read the 64 MB files
    // whole. Only the exit status and the files come back. The single | runs both copies even if
    // one fails, so 3 means that both did.
    int status = in_child([] {
        limit_memory(16 << 20);
        return (CPYFIL("tova.exe", "a:tova.exe") == 1 ? 0 : 1) |
               (CPYFIL("tova.exe", "b:tova.exe") == 1 ? 0 : 2);
    });
    EXPECT_EQ(status, 0) << "1: the folder copy failed, 2: the image copy failed";
    EXPECT_EQ(fs::file_size(dir_ / "a" / "TOVA.EXE"), kSize);
    const std::string folder_copy = read_file(dir_ / "a" / "TOVA.EXE");
    // Compared inside EXPECT_TRUE so that a difference does not print 64 MB of bytes.
    EXPECT_TRUE(folder_copy == read_file(dir_ / "TOVA.EXE"));
    EXPECT_TRUE(image_file(img, "TOVA.EXE") == folder_copy);
}

// A TOVA.CFG here that cannot be written holds other answers than these,
// maybe another user's password: after error box 0 the command ends as
// after Esc, the box never opened and nothing copied.
TEST_F(MakeDisk, UnwritableConfigurationGivesError0AndCopiesNothing) {
    fs::path here = lockable_dir("here");
    if (here.empty()) GTEST_SKIP() << "cannot make a read-only folder here";
    write_file(here / "TOVA.EXE", kExe);
    write_file(here / "tova.cfg", "another user's configuration");
    ASSERT_TRUE(lock(here));
    // The command takes its files from the current folder, so this alone moves it to the locked
    // one while drive A stays the writable folder in dir_.
    fs::current_path(here);
    // One key is enough for the error box. Had the drive prompt opened after it, there would be no
    // key left to answer.
    ASSERT_TRUE(run(MAKE, {kEsc}));
    ASSERT_EQ(host.screens.size(), 1u);
    expect_error(host.screens[0], 0, 'A');
    EXPECT_EQ(row(host.screens[0], 8, 26, 49), "to disk, but I couldn't.");
    // Columns 26 to 51 are blank: the line that names the drive in boxes 1 and 2 is empty here.
    EXPECT_EQ(row(host.screens[0], 9, 26, 51), std::string(26, ' '));
    expect_form_back();
    // The name changes to TOVA.CFG only once the file has been written, so the title cannot claim
    // a file that holds other answers.
    EXPECT_EQ(CURTMP, std::string("(unnamed)"));
    EXPECT_TRUE(entries(dir_ / "a").empty());
    fs::current_path(dir_);
}

// The same for a user who may not write the TOVA.CFG of a shared folder,
// which holds the answers of whoever wrote it last: nothing of it reaches
// that user's floppy.
TEST_F(MakeDisk, AnotherUsersConfigurationIsNeverCopied) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    write_file(dir_ / "TOVA.CFG", "    User-ID: someone\r\n   Password: secret\r\n");
    // Mode 0644 lets the other user read the file but not write it, which is the risky mix:
    // copying it would work. The folder is opened for passage and drive A is given to that user,
    // so nothing but the failed write can stop the copy.
    ASSERT_EQ(::chmod((dir_ / "TOVA.CFG").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(::chown((dir_ / "a").c_str(), support::kNobody, support::kNobody), 0);
    const std::optional<int> wrong = support::as_nobody([&] {
        int bits = run(MAKE, {kEsc}) ? 0 : 1;
        // The count is tested first, so screens[0] is not touched when no screen was recorded. The
        // findings are added as bits: 6 would mean no error box and something copied.
        if (host.screens.size() != 1 ||
            row(host.screens[0], 7, 26, 52) != "I tried to write \"TOVA.CFG\"")
            bits |= 2;
        if (!entries(dir_ / "a").empty()) bits |= 4;
        return bits;
    });
    ASSERT_TRUE(wrong.has_value());
    EXPECT_EQ(*wrong, 0) << "1: keys left, 2: no error box 0, 4: something copied";
    EXPECT_EQ(read_file(dir_ / "TOVA.CFG"), "    User-ID: someone\r\n   Password: secret\r\n");
}

// Another user's TOVA.CFG that links to a file of root's, in that user's
// folder: root does not write through it (error box 0).
TEST_F(MakeDisk, ConfigurationLinkOfAnotherUserGivesError0) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user";
    const support::TempDir vault;
    ASSERT_FALSE(vault.path().empty());
    // Kept outside dir_, which is handed to the other user below, so the link is the only way from
    // that folder to the file.
    const fs::path secret = vault.path() / "secret";
    write_file(secret, "root's own");
    ASSERT_EQ(::chown(dir_.c_str(), support::kNobody, support::kNobody), 0);
    fs::create_symlink(secret, dir_ / "TOVA.CFG");
    // lchown changes the owner of the link itself; chown would follow it and give away the secret.
    // Root passes the ordinary permission checks, so the refusal cannot be left to them.
    ASSERT_EQ(::lchown((dir_ / "TOVA.CFG").c_str(), support::kNobody, support::kNobody), 0);
    ASSERT_TRUE(run(MAKE, {kEsc}));
    ASSERT_EQ(host.screens.size(), 1u);
    expect_error(host.screens[0], 0, 'A');
    EXPECT_EQ(read_file(secret), "root's own");
    EXPECT_EQ(CURTMP, std::string("(unnamed)"));
}

// MAKE changes the current name but puts the old form back, title included. LOAD draws the title
// again, and as "TOVA.CFG " is one cell shorter than "(unnamed) ", the bar must begin one column
// sooner, at 30.
TEST_F(MakeDisk, TitleShowsTOVACFGOnceRedrawn) {
    ASSERT_TRUE(run(MAKE, {kEsc}));
    EXPECT_EQ(row(pc::display(), 0, 21, 30), "(unnamed) ");
    ASSERT_TRUE(run(LOAD, {kEnter}));
    EXPECT_EQ(row(pc::display(), 0, 21, 34), "TOVA.CFG ▀▀▀▀▀");
}

// The result is the distance of the upper-cased letter from 'A', with no check that it is a
// letter: '1' gives -16. '@' lies just before 'A' and gives -1, the same value as a name without a
// drive.
TEST(Fnddrv, TheLetterBeforeTheFirstColon) {
    struct Case {
        const char* name;
        int drive;
    };
    const Case cases[] = {
        {"A:tova.exe", 0}, {"b:tova.cfg", 1}, {"C:x", 2}, {"tova.exe", -1},   {":x", -1},  {"", -1},
        {"xa:y", 0},       {"a:b:c", 0},      {"a::", 0}, {"1:x", '1' - 'A'}, {"@:x", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FNDDRV(c.name), c.drive) << c.name;
}

TEST_F(MakeDisk, CpyfilBetweenAnyTwoPlaces) {
    ASSERT_TRUE(make_image(dir_ / "floppy.img"));
    point(1, dir_ / "floppy.img");
    EXPECT_EQ(CPYFIL("tova.exe", "copy.exe"), 1);
    EXPECT_EQ(read_file(dir_ / "copy.exe"), kExe);
    // The source is found in another spelling than it was made with. The file goes from here to
    // the image and from there to the folder, so the comparison with kExe below covers both
    // writing and reading an image.
    EXPECT_EQ(CPYFIL("Copy.Exe", "b:tova.exe"), 1);
    EXPECT_EQ(CPYFIL("B:TOVA.EXE", "a:back.exe"), 1);
    EXPECT_EQ(read_file(dir_ / "a" / "BACK.EXE"), kExe);
    // A source that is missing must fail before the target is made; copy2.exe is looked for
    // further down.
    EXPECT_EQ(CPYFIL("a:missing", "copy2.exe"), 0);
    EXPECT_EQ(CPYFIL("tova.exe", "c:tova.exe"), 0);  // no drive C:
    EXPECT_EQ(CPYFIL("tova.exe", "a:not a dos name"), 0);
    EXPECT_FALSE(fs::exists(dir_ / "copy2.exe"));
    // Ready for a folder as well as an image. The numbers on either side of the two drives answer
    // 0, including the -1 that FNDDRV gives for a name without a drive.
    EXPECT_EQ(ISDRVRDY(0), 1);
    EXPECT_EQ(ISDRVRDY(1), 1);
    EXPECT_EQ(ISDRVRDY(2), 0);
    EXPECT_EQ(ISDRVRDY(-1), 0);
}

}  // namespace
