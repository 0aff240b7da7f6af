// The file service: DOS names in one directory, letter case ignored, and
// replacement that never loses the old file.
#include "dos/files.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "base/tempfiles.h"
#include "dos/dirlist.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace files = dos::files;
using Strings = std::vector<std::string>;
using support::read_file;
using support::write_file;

class DosFiles : public support::InTempDir {};

// Letters and digits, and "_" after the first.
bool letters_digits_underscore(int c, int pos) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (pos > 0 && c == '_');
}

TEST_F(DosFiles, DirectoryListingOffersOnlyNamesTheRuleTakes) {
    namespace fs = std::filesystem;
    for (const char* taken :
         {"beta.TPL", "Alpha.tpl", "A_1.TPL", "12345678.TPL", "dup.tpl", "DUP.TPL", "LINKED.TPL"})
        write_file(taken, "x");
    for (const char* skipped : {"_A.TPL", "123456789.TPL", "A-B.TPL", ".TPL", "\xC9T\xC9.TPL",
                                "NOTE.TXT", "NOTE.TPL.BAK", "NOTETPL"})
        write_file(skipped, "x");
    fs::create_directory("FOLDER.TPL");
    fs::create_symlink("Alpha.tpl", "LINK.TPL");
    fs::create_symlink("FOLDER.TPL", "LINKDIR.TPL");
    fs::create_symlink("missing.tpl", "DANGLING.TPL");
    fs::remove("LINKED.TPL");
    fs::create_symlink("LINK.TPL", "LINKED.TPL");  // a link to a link to a file

    const Strings want{"12345678", "ALPHA", "A_1", "BETA", "DUP", "LINK", "LINKED"};
    EXPECT_EQ(dos::dirlist::names(".TPL", letters_digits_underscore), want);
    fs::create_directory("sub");
    fs::rename("beta.TPL", "sub/Beta.tpl");
    EXPECT_EQ(dos::dirlist::names(".tpl", letters_digits_underscore, "sub"), Strings{"BETA"});
    EXPECT_EQ(dos::dirlist::names(".TPL", letters_digits_underscore, "missing"), Strings{});
}

// Whatever spelling the code uses, a name stands for one entry: the DOS
// (upper-case) spelling when there is one, else the byte-wise smallest.
TEST_F(DosFiles, ResolveGivesOneEntryForEverySpelling) {
    struct Case {
        Strings here;
        const char* name;
        std::optional<std::string> entry;
    };
    const Case cases[] = {
        {{"tova.cfg", "TOVA.CFG"}, "tova.cfg", "TOVA.CFG"},
        {{"tova.exe", "TOVA.EXE", "Tova.Exe"}, "TOVA.EXE", "TOVA.EXE"},
        {{"tova.cfg", "Tova.Cfg"}, "TOVA.CFG", "Tova.Cfg"},
        {{"demo.TPL", "DEMO.tpl", "Demo.Tpl"}, "demo.TPL", "DEMO.tpl"},
        {{"tova.cfg"}, "TOVA.CFG", "tova.cfg"},
        {{"tova.cfg"}, "TOVA.EXE", std::nullopt},
        {{"tova.cfg"}, "TOVA.CF", std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string dir = "case" + std::to_string(n++);
        std::filesystem::create_directory(dir);
        for (const std::string& e : c.here) write_file(dir + "/" + e, e);
        std::string lower = c.name, upper = c.name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (const std::string& spelling : {std::string(c.name), lower, upper}) {
            EXPECT_EQ(files::resolve(spelling, dir), c.entry) << dir << " " << spelling;
            std::FILE* f = files::open_read(spelling, dir);
            EXPECT_EQ(f != nullptr, c.entry.has_value()) << dir << " " << spelling;
            if (f != nullptr) {
                EXPECT_EQ(static_cast<char>(std::fgetc(f)), (*c.entry)[0])
                    << dir << " " << spelling;
                std::fclose(f);
            }
        }
    }
    for (const char* odd : {"", ".", "..", "./tova.cfg", "x/../tova.cfg"})
        EXPECT_EQ(files::resolve(odd), std::nullopt) << odd;
}

TEST_F(DosFiles, ResolveLooksInTheGivenDirectory) {
    std::filesystem::create_directory("floppy");
    write_file("floppy/Tova.Exe", "x");
    EXPECT_EQ(files::resolve("TOVA.EXE", "floppy"), "Tova.Exe");
    EXPECT_EQ(files::resolve("TOVA.EXE"), std::nullopt);
    EXPECT_EQ(files::resolve("TOVA.EXE", "missing"), std::nullopt);
}

TEST_F(DosFiles, OpenReadGivesTheBytesAsTheyAre) {
    const std::string bytes("A\r\nB\0\x1a\xdb\r", 8);
    write_file("data.bin", bytes);
    std::FILE* f = files::open_read("DATA.BIN");
    ASSERT_NE(f, nullptr);
    std::string got;
    for (int c; (c = std::fgetc(f)) != EOF;) got += static_cast<char>(c);
    std::fclose(f);
    EXPECT_EQ(got, bytes);

    EXPECT_EQ(files::open_read("NONE.BIN"), nullptr);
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
        EXPECT_FALSE(r.commit());
    }
    EXPECT_EQ(entries(), Strings{"New.Cfg"});
    EXPECT_EQ(read_file("New.Cfg"), "new\r\n");
    struct stat st;
    ASSERT_EQ(::stat("New.Cfg", &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "not the private mode of the temporary";
}

TEST_F(DosFiles, CommitReplacesAFileOfAnyCaseAndKeepsItsSpellingAndMode) {
    write_file("tova.cfg", "old contents, longer than the new");
    ASSERT_EQ(::chmod("tova.cfg", 0640), 0);
    {
        files::Replacement r("TOVA.CFG");
        ASSERT_TRUE(r.ok());
        std::fputs("new", r.stream());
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
        std::fflush(r.stream());
        EXPECT_EQ(entries().size(), 2u);
    }
    EXPECT_EQ(entries(), Strings{"KEEP.TPL"});
    EXPECT_EQ(read_file("KEEP.TPL"), "old");
}

// Only a regular file is ever written, directly or through a link: the rest
// is refused before anything is made, and stays as it was.
TEST_F(DosFiles, AnEntryThatIsNoRegularFileIsNeverWritten) {
    std::filesystem::create_directory("TOVA.CFG");
    ASSERT_EQ(::mkfifo("PIPE.TPL", 0644), 0);
    std::filesystem::create_directory_symlink("TOVA.CFG", "DIRLINK.TPL");
    std::filesystem::create_symlink("nowhere/x.tpl", "DANGLING.TPL");
    std::filesystem::create_symlink("/dev/null", "NULL.TPL");
    const Strings before = entries();
    for (const char* name : {"tova.cfg", "PIPE.TPL", "DIRLINK.TPL", "DANGLING.TPL", "NULL.TPL"}) {
        files::Replacement r(name);
        EXPECT_FALSE(r.ok()) << name;
        EXPECT_FALSE(r.commit()) << name;
    }
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(std::filesystem::is_directory("TOVA.CFG"));
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status("PIPE.TPL")));
    EXPECT_TRUE(std::filesystem::is_empty("TOVA.CFG"));
    EXPECT_EQ(std::filesystem::read_symlink("DANGLING.TPL"), "nowhere/x.tpl");
}

// Saving over a link writes its target, replaced in the target's folder;
// the link stays a link.
TEST_F(DosFiles, ALinkIsWrittenThrough) {
    std::filesystem::create_directories("shared");
    std::filesystem::create_directories("here");
    write_file("shared/real.tpl", "old");
    ASSERT_EQ(::chmod("shared/real.tpl", 0640), 0);
    std::filesystem::create_symlink("../shared/real.tpl", "here/FOO.TPL");
    {
        files::Replacement r("foo.tpl", "here");
        ASSERT_TRUE(r.ok());
        EXPECT_FALSE(r.in_place());
        std::fputs("new", r.stream());
        EXPECT_EQ(entries("here"), Strings{"FOO.TPL"});
        EXPECT_EQ(entries("shared").size(), 2u) << "the temporary is beside the target";
        EXPECT_TRUE(r.commit());
    }
    EXPECT_TRUE(std::filesystem::is_symlink("here/FOO.TPL"));
    EXPECT_EQ(std::filesystem::read_symlink("here/FOO.TPL"), "../shared/real.tpl");
    EXPECT_EQ(read_file("shared/real.tpl"), "new");
    EXPECT_EQ(entries("shared"), Strings{"real.tpl"});
    EXPECT_EQ(entries("here"), Strings{"FOO.TPL"});
    struct stat st;
    ASSERT_EQ(::stat("shared/real.tpl", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(DosFiles, AReplacementNeverCarriesSpecialBits) {
    std::filesystem::create_directory("bin");
    struct Case {
        const char* name;
        const char* file;  // what the name's bytes are in
        mode_t mode;
    };
    const Case cases[] = {
        {"SUID.TPL", "SUID.TPL", 04755},
        {"SGID.TPL", "SGID.TPL", 02750},
        {"STICKY.TPL", "STICKY.TPL", 01644},
        {"LINK.TPL", "bin/prog", 06755},
    };
    std::filesystem::create_symlink("bin/prog", "LINK.TPL");
    for (const Case& c : cases) {
        write_file(c.file, "old");
        ASSERT_EQ(::chmod(c.file, c.mode), 0);
        files::Replacement r(c.name);
        ASSERT_TRUE(r.ok()) << c.name;
        std::fputs("text", r.stream());
        EXPECT_TRUE(r.commit()) << c.name;
        struct stat st;
        ASSERT_EQ(::stat(c.file, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode & 0777) << c.name;
        EXPECT_EQ(read_file(c.file), "text") << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink("LINK.TPL"));
}

// open() for writing decides, so root keeps root's rights.
TEST_F(DosFiles, AReadOnlyFileIsRefusedUnlessTheUserMayWriteIt) {
    write_file("KEEP.TPL", "old");
    ASSERT_EQ(::chmod("KEEP.TPL", 0444), 0);
    {
        files::Replacement r("KEEP.TPL");
        EXPECT_EQ(r.ok(), ::geteuid() == 0);
        if (r.ok()) std::fputs("new", r.stream());
        EXPECT_EQ(r.commit(), ::geteuid() == 0);
    }
    EXPECT_EQ(read_file("KEEP.TPL"), ::geteuid() == 0 ? "new" : "old");
    struct stat st;
    ASSERT_EQ(::stat("KEEP.TPL", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(entries(), Strings{"KEEP.TPL"});
}

// Root saving over a user's file leaves it that user's, so the user can
// still write it.
TEST_F(DosFiles, RootsReplacementKeepsTheOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
    write_file("USER.TPL", "old");
    ASSERT_EQ(::chown("USER.TPL", support::kNobody, support::kNobody), 0);
    files::Replacement r("USER.TPL");
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.in_place());
    ASSERT_TRUE(r.commit());
    struct stat st {};
    ASSERT_EQ(::stat("USER.TPL", &st), 0);
    EXPECT_EQ(st.st_uid, support::kNobody);
    EXPECT_EQ(st.st_gid, support::kNobody);
}

// As a user without root's rights: the file's and the folder's permissions
// decide between a refusal, a replacement and a write in place.
TEST_F(DosFiles, AnotherUsersRightsHold) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    using support::kNobody;
    enum Way { Refused, Replaced, InPlace };
    struct Case {
        const char* what;
        bool folder_is_nobodys;
        std::optional<mode_t> file;  // nullopt: no file yet
        bool file_is_nobodys;
        Way way;
    };
    const Case cases[] = {
        {"own read-only file in own folder", true, 0444, true, Refused},
        {"root's file in own folder", true, 0644, false, Refused},
        {"own file in own folder", true, 0644, true, Replaced},
        {"new file in own folder", true, std::nullopt, false, Replaced},
        {"own file in root's folder", false, 0640, true, InPlace},
        {"root's file open to all in root's folder", false, 0666, false, InPlace},
        {"own read-only file in root's folder", false, 0444, true, Refused},
        {"new file in root's folder", false, std::nullopt, false, Refused},
    };
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = (dir_ / ("case" + std::to_string(n++))).string();
        std::filesystem::create_directory(dir);
        const std::string file = dir + "/KEEP.TPL";
        if (c.file) {
            write_file(file, "old contents");
            ASSERT_EQ(::chmod(file.c_str(), *c.file), 0);
            if (c.file_is_nobodys) {
                ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
            }
        }
        if (c.folder_is_nobodys) {
            ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
        }
        struct stat before {};
        ::stat(file.c_str(), &before);

        const std::optional<int> got = support::as_nobody([&] {
            files::Replacement r("KEEP.TPL", dir);
            if (!r.ok()) return int{Refused};
            const Way way = r.in_place() ? InPlace : Replaced;
            return std::fputs("new", r.stream()) >= 0 && r.commit() ? int{way} : 100;
        });
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.way);
        EXPECT_EQ(entries(dir), c.way == Refused && !c.file ? Strings{} : Strings{"KEEP.TPL"});
        if (c.way == Refused) {
            EXPECT_EQ(read_file(file), c.file ? "old contents" : "");
            continue;
        }
        EXPECT_EQ(read_file(file), "new");
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        if (c.file) {
            EXPECT_EQ(st.st_mode & 07777, *c.file);
        }
        if (c.file && c.way == InPlace) {
            EXPECT_EQ(st.st_ino, before.st_ino);
        }
    }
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
    ASSERT_EQ(entries().size(), 3u);
    base::remove_temporaries();
    EXPECT_EQ(entries(), Strings{"A.TPL"});
    EXPECT_FALSE(a.commit());
    EXPECT_EQ(read_file("A.TPL"), "old");
}

// Slots of the signal table are given back, so a long run of saves never
// runs out of them.
TEST_F(DosFiles, ManySuccessiveReplacementsAllWork) {
    for (int i = 0; i < 100; ++i) {
        files::Replacement r("LOOP.TPL");
        ASSERT_TRUE(r.ok()) << i;
        std::fprintf(r.stream(), "%d", i);
        ASSERT_TRUE(r.commit()) << i;
    }
    EXPECT_EQ(read_file("LOOP.TPL"), "99");
    EXPECT_EQ(entries(), Strings{"LOOP.TPL"});
}

namespace {

// "~TVppppp.TMP" for process `pid`: its id in five base-36 digits.
std::string short_temporary(pid_t pid) {
    std::string digits(5, '0');
    auto v = static_cast<unsigned long>(pid);
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, v /= 36)
        *it = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36];
    return "~TV" + digits + ".TMP";
}

// A child that opens a temporary in "." and one in "floppy" (8.3), then
// waits to be killed.
pid_t writer_that_waits() {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        files::Replacement a("FOO.TPL");
        files::Replacement b("TOVA.EXE", "floppy", files::Replacement::Naming::ShortName);
        const char ok = a.ok() && b.ok() ? 'y' : 'n';
        [[maybe_unused]] const ssize_t w = ::write(ready[1], &ok, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    const bool started = pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready[0]);
    return started ? pid : -1;
}

}  // namespace

TEST_F(DosFiles, TemporariesCarryTheWritersProcessId) {
    std::filesystem::create_directory("floppy");
    files::Replacement a("A.TPL");
    files::Replacement b("TOVA.CFG", "floppy", files::Replacement::Naming::ShortName);
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_EQ(entries().size(), 2u);
    EXPECT_EQ(entries()[0].rfind(".A.TPL.tmp-" + std::to_string(::getpid()) + "-", 0), 0u)
        << entries()[0];
    EXPECT_EQ(entries("floppy"), Strings{short_temporary(::getpid())});
}

// A run killed between writing and renaming leaves its temporaries; the
// next writer in that folder removes them, and never one whose writer lives.
TEST_F(DosFiles, LeftoversOfAKilledWriterAreRemovedAndALiveWritersStay) {
    std::filesystem::create_directory("floppy");
    const pid_t killed = writer_that_waits();
    ASSERT_GT(killed, 0);
    ::kill(killed, SIGKILL);
    ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
    Strings killed_here = entries();
    std::erase(killed_here, "floppy");
    const Strings killed_floppy = entries("floppy");
    ASSERT_EQ(killed_here.size(), 1u);
    ASSERT_EQ(killed_floppy, Strings{short_temporary(killed)});
    const pid_t live = writer_that_waits();
    ASSERT_GT(live, 0);
    const std::string live_here = ".FOO.TPL.tmp-" + std::to_string(live) + "-";
    const std::string live_floppy = short_temporary(live);

    const std::string dead = std::to_string(killed), self = std::to_string(::getpid());
    std::string lower = short_temporary(killed);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Ours with a writer gone, or with this process's id but not open here
    // (an earlier process had the id): removed.
    const Strings gone_here = {killed_here[0], ".OLD.TPL.tmp-" + self + "-abcdef"};
    const Strings gone_floppy = {killed_floppy[0], lower, short_temporary(::getpid())};
    // Not ours, or not a file: they stay.
    const Strings other_files = {".A.TPL.tmp-abcdef", ".B.TPL.tmp-" + dead,
                                 ".C.TPL.tmp-" + dead + "-abcde", "NOTE.tmp-" + dead + "-abcdef",
                                 ".D.TPL.tmp-x" + dead + "-abcdef"};
    for (const std::string& name : gone_here) write_file(name, "x");
    for (const std::string& name : gone_floppy) write_file("floppy/" + name, "x");
    for (const std::string& name : other_files) write_file(name, "x");
    write_file("floppy/" + lower + ".BAK", "x");
    std::filesystem::create_directory(".E.TPL.tmp-" + dead + "-abcdef");

    // What must be left: everything but the gone ones, and the new files.
    auto left = [](Strings names, const Strings& gone, const std::string& added) {
        for (const std::string& g : gone) std::erase(names, g);
        names.push_back(added);
        std::sort(names.begin(), names.end());
        return names;
    };
    const Strings want_here = left(entries(), gone_here, "BAR.TPL");
    const Strings want_floppy = left(entries("floppy"), gone_floppy, "TOVA.EXE");
    {
        files::Replacement r("BAR.TPL");
        files::Replacement f("TOVA.EXE", "floppy", files::Replacement::Naming::ShortName);
        ASSERT_TRUE(r.ok() && f.ok());
        EXPECT_TRUE(r.commit());
        EXPECT_TRUE(f.commit());
    }
    EXPECT_EQ(entries(), want_here);
    EXPECT_EQ(entries("floppy"), want_floppy);
    EXPECT_TRUE(std::ranges::any_of(want_here, [&](const std::string& e) {
        return e.rfind(live_here, 0) == 0;
    })) << "the live writer's temporary";
    EXPECT_TRUE(std::ranges::find(want_floppy, live_floppy) != want_floppy.end());

    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
}
