// The file service: DOS names in one directory, letter case ignored, and
// replacement that never loses the old file.
#include <sys/stat.h>

#include <filesystem>

#include "dos/dirlist.h"
#include "dos/files.h"
#include "pc/tempfiles.h"
#include "tests/support/files.h"

namespace files = dos::files;
using Strings = std::vector<std::string>;
using support::read_file;
using support::write_file;

// The tests use relative names and compare entries() with complete lists, so each relies on
// starting in an empty current directory.
class DosFiles : public support::InTempDir {};

// Letters and digits, and "_" after the first.
bool letters_digits_underscore(int c, int pos) {
    // Knows capitals only, yet "beta.TPL" is expected in the listing: names must be raised to
    // upper case before the rule is asked.
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (pos > 0 && c == '_');
}

TEST_F(DosFiles, DirectoryListingOffersOnlyNamesTheRuleTakes) {
    namespace fs = std::filesystem;
    // 12345678 is just at the eight-character limit, and the two spellings of DUP count as one DOS
    // name.
    for (const char* taken :
         {"beta.TPL", "Alpha.tpl", "A_1.TPL", "12345678.TPL", "dup.tpl", "DUP.TPL", "LINKED.TPL"})
        write_file(taken, "x");
    // Each breaks one condition: a leading "_", nine characters, a "-", no name before the dot,
    // bytes outside A to Z, or another ending.
    for (const char* skipped : {"_A.TPL", "123456789.TPL", "A-B.TPL", ".TPL", "\xC9T\xC9.TPL",
                                "NOTE.TXT", "NOTE.TPL.BAK", "NOTETPL"})
        write_file(skipped, "x");
    // Directories, links to them and dangling links are left out, while a link that ends at a file
    // counts.
    fs::create_directory("FOLDER.TPL");
    fs::create_symlink("Alpha.tpl", "LINK.TPL");
    fs::create_symlink("FOLDER.TPL", "LINKDIR.TPL");
    fs::create_symlink("missing.tpl", "DANGLING.TPL");
    // create_symlink fails on an existing path, so the plain file made above has to go first.
    fs::remove("LINKED.TPL");
    fs::create_symlink("LINK.TPL", "LINKED.TPL");  // a link to a link to a file

    // In byte order, each name once: digits before letters, and ALPHA before A_1 because "L" sorts
    // below "_".
    const Strings want{"12345678", "ALPHA", "A_1", "BETA", "DUP", "LINK", "LINKED"};
    EXPECT_EQ(dos::dirlist::names(".TPL", letters_digits_underscore), want);
    fs::create_directory("sub");
    fs::rename("beta.TPL", "sub/Beta.tpl");
    EXPECT_EQ(dos::dirlist::names(".tpl", letters_digits_underscore, "sub"), Strings{"BETA"});
    // A directory that does not exist gives an empty list, not an exception.
    EXPECT_EQ(dos::dirlist::names(".TPL", letters_digits_underscore, "missing"), Strings{});
}

TEST_F(DosFiles, ResolveIgnoresCaseAndPrefersTheExactSpelling) {
    write_file("tova.cfg", "a");
    // Three spellings of one DOS name. DEMO.tpl is first in byte order and is the one expected
    // when no spelling matches exactly.
    write_file("Demo.Tpl", "b");
    write_file("DEMO.tpl", "c");
    write_file("demo.TPL", "d");
    EXPECT_EQ(files::resolve("TOVA.CFG"), "tova.cfg");
    EXPECT_EQ(files::resolve("demo.TPL"), "demo.TPL");
    // No exact match among several: the same one every time.
    EXPECT_EQ(files::resolve("DEMO.TPL"), "DEMO.tpl");
    EXPECT_EQ(files::resolve("TOVA.EXE"), std::nullopt);
    EXPECT_EQ(files::resolve("TOVA.CF"), std::nullopt);
    // Only plain names are resolved; "./tova.cfg" is refused although it leads to an existing
    // file.
    for (const char* odd : {"", ".", "..", "./tova.cfg", "x/../tova.cfg"})
        EXPECT_EQ(files::resolve(odd), std::nullopt) << odd;
}

TEST_F(DosFiles, ResolveLooksInTheGivenDirectory) {
    std::filesystem::create_directory("floppy");
    write_file("floppy/Tova.Exe", "x");
    // The answer is the name alone, without the directory, so a caller has to join the two.
    EXPECT_EQ(files::resolve("TOVA.EXE", "floppy"), "Tova.Exe");
    EXPECT_EQ(files::resolve("TOVA.EXE"), std::nullopt);
    EXPECT_EQ(files::resolve("TOVA.EXE", "missing"), std::nullopt);
}

TEST_F(DosFiles, OpenReadGivesTheBytesAsTheyAre) {
    // The length is given because the zero byte would otherwise end the string after "B". Carriage
    // returns, Ctrl-Z and a high byte show that nothing is translated or cut.
    const std::string bytes("A\r\nB\0\x1a\xdb\r", 8);
    write_file("data.bin", bytes);
    std::FILE* f = files::open_read("DATA.BIN");
    ASSERT_NE(f, nullptr);
    std::string got;
    for (int c; (c = std::fgetc(f)) != EOF;) got += static_cast<char>(c);
    std::fclose(f);
    EXPECT_EQ(got, bytes);

    EXPECT_EQ(files::open_read("NONE.BIN"), nullptr);
    // Opening a directory for reading can succeed in fopen, so it has to be refused explicitly.
    std::filesystem::create_directory("SUB.TPL");
    EXPECT_EQ(files::open_read("SUB.TPL"), nullptr);
}

TEST_F(DosFiles, CommitCreatesANewFileUnderTheGivenName) {
    {
        files::Replacement r("New.Cfg");
        ASSERT_TRUE(r.ok());
        std::fputs("new\r\n", r.stream());
        ASSERT_EQ(entries().size(), 1u);
        EXPECT_EQ(entries()[0][0], '.') << "a temporary must not look like a DOS name";
        EXPECT_EQ(files::resolve("NEW.CFG"), std::nullopt);
        EXPECT_TRUE(r.commit());
        // A second commit reports failure and leaves the committed file as it is.
        EXPECT_FALSE(r.commit());
    }
    EXPECT_EQ(entries(), Strings{"New.Cfg"});
    EXPECT_EQ(read_file("New.Cfg"), "new\r\n");
    struct stat st;
    ASSERT_EQ(::stat("New.Cfg", &st), 0);
    // The mask can only be read by setting it, so the next line puts it back. With 022 the file is
    // expected to have mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "not the private mode of the temporary";
}

TEST_F(DosFiles, CommitReplacesAFileOfAnyCaseAndKeepsItsSpellingAndMode) {
    // Longer than the new text, so writing over it in place would leave a tail behind.
    write_file("tova.cfg", "old contents, longer than the new");
    ASSERT_EQ(::chmod("tova.cfg", 0640), 0);
    {
        files::Replacement r("TOVA.CFG");
        ASSERT_TRUE(r.ok());
        std::fputs("new", r.stream());
        // The old contents stay readable until commit, though new text is already in the stream.
        EXPECT_EQ(read_file("tova.cfg"), "old contents, longer than the new");
        EXPECT_TRUE(r.commit());
    }
    EXPECT_EQ(entries(), Strings{"tova.cfg"});
    EXPECT_EQ(read_file("tova.cfg"), "new");
    struct stat st;
    ASSERT_EQ(::stat("tova.cfg", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(DosFiles, WithoutCommitNothingChanges) {
    write_file("KEEP.TPL", "old");
    {
        files::Replacement r("KEEP.TPL");
        ASSERT_TRUE(r.ok());
        std::fputs("half written", r.stream());
        // Pushes the bytes out to the temporary, so that real data is thrown away when the block
        // ends.
        std::fflush(r.stream());
        EXPECT_EQ(entries().size(), 2u);
    }
    EXPECT_EQ(entries(), Strings{"KEEP.TPL"});
    EXPECT_EQ(read_file("KEEP.TPL"), "old");
}

TEST_F(DosFiles, CommitOverADirectoryFailsAndCleansUp) {
    std::filesystem::create_directory("tova.cfg");
    files::Replacement r("TOVA.CFG");
    // A directory in the way shows only at commit, not when the replacement is opened.
    ASSERT_TRUE(r.ok());
    std::fputs("x", r.stream());
    EXPECT_FALSE(r.commit());
    // Checked while r is still alive: the failed commit itself removes the temporary, not the
    // destructor.
    EXPECT_EQ(entries(), Strings{"tova.cfg"});
    EXPECT_TRUE(std::filesystem::is_directory("tova.cfg"));
}

TEST_F(DosFiles, BadNamesGiveNoReplacement) {
    for (const char* odd : {"", ".", "..", "sub/X.TPL"}) {
        files::Replacement r(odd);
        EXPECT_FALSE(r.ok()) << odd;
        EXPECT_FALSE(r.commit()) << odd;
    }
    EXPECT_EQ(entries(), Strings{});
}

TEST_F(DosFiles, SignalCleanupRemovesOpenTemporaries) {
    write_file("A.TPL", "old");
    files::Replacement a("A.TPL");
    files::Replacement b("B.TPL");
    ASSERT_TRUE(a.ok() && b.ok());
    // A.TPL and one temporary for each replacement; B.TPL does not exist yet.
    ASSERT_EQ(entries().size(), 3u);
    pc::remove_temporaries();
    EXPECT_EQ(entries(), Strings{"A.TPL"});
    // With its temporary gone a commit has nothing to put in place and must leave the old file
    // alone.
    EXPECT_FALSE(a.commit());
    EXPECT_EQ(read_file("A.TPL"), "old");
}

// Slots of the signal table are given back, so a long run of saves never
// runs out of them.
TEST_F(DosFiles, ManySuccessiveReplacementsAllWork) {
    for (int i = 0; i < 100; ++i) {
        // Destroyed at the end of each turn. The first turn creates the file and the other 99
        // replace it.
        files::Replacement r("LOOP.TPL");
        ASSERT_TRUE(r.ok()) << i;
        std::fprintf(r.stream(), "%d", i);
        ASSERT_TRUE(r.commit()) << i;
    }
    EXPECT_EQ(read_file("LOOP.TPL"), "99");
    EXPECT_EQ(entries(), Strings{"LOOP.TPL"});
}
