// The file service: DOS names in one directory, letter case ignored, and
// replacement that never loses the old file.
#include "dos/files.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <thread>

#include "base/tempfiles.h"
#include "dos/dirlist.h"
#include "tests/support/disk_fixture.h"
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
    // A spelling that is no regular file, nor a link to one, is never the file.
    struct Case {
        Strings here;
        const char* name;
        std::optional<std::string> entry;
        Strings folders = {};
        Strings links = {};  // each to the first file here, or dangling
    };
    const Case cases[] = {
        {{"tova.cfg", "TOVA.CFG"}, "tova.cfg", "TOVA.CFG"},
        {{"tova.exe", "TOVA.EXE", "Tova.Exe"}, "TOVA.EXE", "TOVA.EXE"},
        {{"tova.cfg", "Tova.Cfg"}, "TOVA.CFG", "Tova.Cfg"},
        {{"demo.TPL", "DEMO.tpl", "Demo.Tpl"}, "demo.TPL", "DEMO.tpl"},
        {{"tova.cfg"}, "TOVA.CFG", "tova.cfg"},
        {{"tova.cfg"}, "TOVA.EXE", std::nullopt},
        {{"tova.cfg"}, "TOVA.CF", std::nullopt},
        {{"night.tpl"}, "NIGHT.TPL", "night.tpl", {"NIGHT.TPL", "Night.tpl"}},
        {{}, "NIGHT.TPL", std::nullopt, {"NIGHT.TPL"}},
        {{}, "NIGHT.TPL", std::nullopt, {}, {"NIGHT.TPL"}},
        {{"night.tpl"}, "NIGHT.TPL", "NIGHT.TPL", {}, {"NIGHT.TPL"}},
        {{"x"}, "NIGHT.TPL", "Night.Tpl", {"NIGHT.TPL"}, {"Night.Tpl"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string dir = "case" + std::to_string(n++);
        std::filesystem::create_directory(dir);
        for (const std::string& e : c.here) write_file(dir + "/" + e, e);
        for (const std::string& e : c.folders) std::filesystem::create_directory(dir + "/" + e);
        for (const std::string& e : c.links)
            std::filesystem::create_symlink(c.here.empty() ? "missing" : c.here[0], dir + "/" + e);
        std::string lower = c.name, upper = c.name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (const std::string& spelling : {std::string(c.name), lower, upper}) {
            EXPECT_EQ(files::resolve(spelling, dir), c.entry) << dir << " " << spelling;
            std::FILE* f = files::open_read(spelling, dir);
            EXPECT_EQ(f != nullptr, c.entry.has_value()) << dir << " " << spelling;
            if (f != nullptr) {
                EXPECT_EQ(static_cast<char>(std::fgetc(f)),
                          c.links.empty() ? (*c.entry)[0] : c.here[0][0])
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
        EXPECT_EQ(r.commit().ok(), ::geteuid() == 0);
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
// decide between a refusal, a replacement and a write in place, and a file
// keeps its owner and group either way: a replacement only where the new
// file can have them.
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
        bool roots_group = false;  // of a file of nobody's
    };
    const Case cases[] = {
        {"own read-only file in own folder", true, 0444, true, Refused},
        {"root's file in own folder", true, 0644, false, Refused},
        {"own file in own folder", true, 0644, true, Replaced},
        {"new file in own folder", true, std::nullopt, false, Replaced},
        {"own file of root's group in own folder", true, 0660, true, InPlace, true},
        {"root's file open to all in own folder", true, 0666, false, InPlace},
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
                ASSERT_EQ(::chown(file.c_str(), kNobody, c.roots_group ? 0 : kNobody), 0);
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
            EXPECT_EQ(st.st_uid, before.st_uid);
            EXPECT_EQ(st.st_gid, before.st_gid);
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

namespace fs = std::filesystem;

// "~TVppppp.TMP" for process `pid`: its id in five base-36 digits.
std::string short_temporary(pid_t pid) {
    std::string digits(5, '0');
    auto v = static_cast<unsigned long>(pid);
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, v /= 36)
        *it = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36];
    return "~TV" + digits + ".TMP";
}

// Writes FOO.TPL here and TOVA.EXE into "floppy", as every writer there
// does, each removing the leftovers of its place first.
bool write_both() {
    files::Replacement here("FOO.TPL");
    files::Replacement floppy("TOVA.EXE", "floppy", files::Replacement::Naming::ShortName);
    return here.ok() && floppy.ok() && here.commit() && floppy.commit();
}

// Our temporaries here and in "floppy", by name.
Strings temporaries() {
    Strings out;
    for (const fs::path d : {".", "floppy"})
        for (const std::string& e : support::entries(d))
            if (e.ends_with(".cfgtova-new") || e.starts_with("~TV"))
                out.push_back((d / e).lexically_normal().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Holds a temporary of FOO.TPL here and one of TOVA.EXE in "floppy", as a
// Save and a copy in the middle of their writing; says so on `ready` and
// keeps them until `release` closes.
int hold_temporaries(int ready, int release) {
    files::Replacement a("FOO.TPL");
    files::Replacement b("TOVA.EXE", "floppy", files::Replacement::Naming::ShortName);
    const char ok = a.ok() && b.ok() ? 'y' : 'n';
    if (::write(ready, &ok, 1) != 1) return 1;
    char c = 0;
    while (::read(release, &c, 1) > 0) {
    }
    return 0;
}

// The same as process `id` of a PID namespace of its own: the namespace's
// first process sets the number its next child gets.
int hold_temporaries_as(pid_t id, int ready, int release) {
    if (::unshare(CLONE_NEWPID) != 0) return 1;
    const pid_t init = ::fork();
    if (init == 0) {
        std::FILE* last = std::fopen("/proc/sys/kernel/ns_last_pid", "w");
        if (last == nullptr || std::fprintf(last, "%d", id - 1) < 0 || std::fclose(last) != 0)
            ::_exit(1);
        const pid_t writer = ::fork();
        if (writer == 0) ::_exit(::getpid() == id ? hold_temporaries(ready, release) : 1);
        int status = 1;
        ::waitpid(writer, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    int status = 1;
    ::waitpid(init, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// A child process holding temporaries (hold_temporaries), or holding them as
// process `id` of a PID namespace of its own.
class Writer {
  public:
    explicit Writer(pid_t id = 0) {
        int ready[2], release[2];
        if (::pipe(ready) != 0) return;
        if (::pipe(release) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            ::_exit(id == 0 ? hold_temporaries(ready[1], release[0])
                            : hold_temporaries_as(id, ready[1], release[0]));
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char ok = 0;
        started_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
    }
    ~Writer() {
        if (release_ >= 0) ::close(release_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool started() const { return started_; }
    // Lets it end as it would: its writes are dropped, its temporaries go.
    void release() {
        if (release_ >= 0) ::close(std::exchange(release_, -1));
        if (pid_ > 0) ::waitpid(std::exchange(pid_, -1), nullptr, 0);
    }
    // Killed and not yet waited for: a zombie, whose number is still taken.
    bool kill_leaving_a_zombie() {
        ::kill(pid_, SIGKILL);
        return support::eventually([&] { return support::process_state(pid_) == 'Z'; });
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool started_ = false;
};

}  // namespace

// A new version is written beside its file under one name made of the
// file's, so that a leftover is found without reading the folder; on a
// floppy's folder under an 8.3 name that carries the writer's process id.
TEST_F(DosFiles, TemporariesAreNamedAfterTheirFileOrTheirWriter) {
    fs::create_directory("floppy");
    files::Replacement a("A.TPL");
    files::Replacement b("TOVA.CFG", "floppy", files::Replacement::Naming::ShortName);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(entries(), (Strings{".A.TPL.cfgtova-new", "floppy"}));
    EXPECT_EQ(entries("floppy"), Strings{short_temporary(::getpid())});
}

// What a writer removes before it writes: files of exactly the form of our
// temporaries in the place it makes its own (the dot name of the file it
// writes beside it, the 8.3 form in a floppy's folder), this user's, with
// one link, whose lock nobody holds. Everything else stays, whatever it
// looks like.
TEST_F(DosFiles, OnlyOurOwnUnlockedTemporariesAreLeftovers) {
    fs::create_directory("floppy");
    fs::create_directory("other");
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    struct Case {
        const char* what;
        std::string path;
        bool removed;
    };
    std::vector<Case> cases = {
        {"the dot name of the file written", ".FOO.TPL.cfgtova-new", true},
        {"8.3, its writer gone", "floppy/" + short_temporary(gone), true},
        {"8.3, a number a live process has", "floppy/~TV00001.TMP", true},
        {"8.3 in lower case, as a FAT mount may show it", "floppy/~tv00002.tmp", true},
        {"8.3 whose digits spell a word", "floppy/~TVNOTES.TMP", true},
        {"8.3 form outside a floppy", "~TVNOTES.TMP", false},
        {"8.3 form outside a floppy", "~TV00001.TMP", false},
        {"another file's temporary", ".ABC.TPL.cfgtova-new", false},
        {"another spelling of the name", ".foo.tpl.cfgtova-new", false},
        {"an older form", ".FOO.TPL.tmp-1-abcdef", false},
        {"no leading dot", "FOO.TPL.cfgtova-new", false},
        {"dot form in a floppy's folder", "floppy/.TOVA.EXE.cfgtova-new", false},
        {"in another folder", "other/.FOO.TPL.cfgtova-new", false},
        {"8.3 with a slot we never use", "floppy/~TVZZZZZ.TMP", false},
        {"8.3 of process 0", "floppy/~TV00000.TMP", false},
        {"8.3 with four digits", "floppy/~TV0001.TMP", false},
        {"8.3 with no digit", "floppy/~TV0000!.TMP", false},
        {"8.3 of another extension", "floppy/~TV00001.TXT", false},
        {"8.3, its writer's lock held", "floppy/~TV00004.TMP", false},
        {"8.3, linked under another name too", "floppy/~TV00008.TMP", false},
    };
    for (const Case& c : cases) write_file(c.path, c.what);
    fs::create_hard_link("floppy/~TV00008.TMP", "HARD.TXT");
    const int held_floppy = support::hold_lock("floppy/~TV00004.TMP");
    ASSERT_GE(held_floppy, 0);
    // Of the form, but no regular file, or another user's.
    fs::create_directory("floppy/~TV00005.TMP");
    write_file("NOTES.TXT", "notes");
    fs::create_symlink("../NOTES.TXT", "floppy/~TV00006.TMP");
    if (::geteuid() == 0) {
        write_file("floppy/~TV00007.TMP", "x");
        ASSERT_EQ(::chown("floppy/~TV00007.TMP", support::kNobody, support::kNobody), 0);
    }

    auto all = [] {
        Strings out;
        for (const fs::path d : {".", "floppy", "other"})
            for (const std::string& e : support::entries(d))
                out.push_back((d / e).lexically_normal().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    Strings want = all();
    for (const Case& c : cases)
        if (c.removed) std::erase(want, c.path);
    want.insert(want.end(), {"FOO.TPL", "floppy/TOVA.EXE"});
    std::sort(want.begin(), want.end());

    ASSERT_TRUE(write_both());
    for (const Case& c : cases)
        EXPECT_EQ(!fs::exists(fs::symlink_status(c.path)), c.removed) << c.what << ": " << c.path;
    EXPECT_EQ(all(), want);
    ::close(held_floppy);
}

// The dot name of a file's temporary is a file of ours that is not a
// leftover, or no file at all: the writer waits for a live writer's and
// then writes; anything else of the name is left, and the file is not
// written through a temporary.
TEST_F(DosFiles, ADotTemporaryThatIsNoLeftoverIsLeftAlone) {
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"linked under another name too",
         [] {
             write_file(".FOO.TPL.cfgtova-new", "x");
             fs::create_hard_link(".FOO.TPL.cfgtova-new", "HARD.TXT");
         }},
        {"a folder", [] { fs::create_directory(".FOO.TPL.cfgtova-new"); }},
        {"a link", [] { fs::create_symlink("NOTES.TXT", ".FOO.TPL.cfgtova-new"); }},
        {"a named pipe", [] { ASSERT_EQ(::mkfifo(".FOO.TPL.cfgtova-new", 0600), 0); }},
    };
    write_file("NOTES.TXT", "notes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("FOO.TPL", "old");
        c.make();
        const Strings before = entries();
        {
            files::Replacement r("FOO.TPL");
            ASSERT_TRUE(r.ok());
            EXPECT_TRUE(r.in_place());
            std::fputs("new", r.stream());
            EXPECT_TRUE(r.commit());
        }
        EXPECT_EQ(read_file("FOO.TPL"), "new");
        EXPECT_EQ(entries(), before);
        fs::remove(".FOO.TPL.cfgtova-new");
        fs::remove("HARD.TXT");
    }
}

// A live writer's temporaries stay, and a second writer of the same file
// waits for the first instead of writing beside it; once the first has
// ended, killed and not yet waited for (a zombie) included, its
// temporaries are leftovers.
TEST_F(DosFiles, ASecondWriterWaitsForTheFirst) {
    fs::create_directory("floppy");
    {
        Writer writer;
        ASSERT_TRUE(writer.started());
        const Strings its = temporaries();
        ASSERT_EQ(its.size(), 2u);
        auto second = std::async(std::launch::async, [] {
            files::Replacement r("FOO.TPL");
            if (!r.ok()) return std::string("not ok");
            std::fputs("second", r.stream());
            return std::string(r.commit() ? "written" : "not committed");
        });
        EXPECT_EQ(second.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
            << "the second writer did not wait";
        EXPECT_EQ(temporaries(), its);
        writer.release();
        EXPECT_EQ(second.get(), "written");
        EXPECT_EQ(read_file("FOO.TPL"), "second");
    }
    Writer writer;
    ASSERT_TRUE(writer.started());
    ASSERT_TRUE(writer.kill_leaving_a_zombie());
    ASSERT_TRUE(write_both());
    EXPECT_EQ(temporaries(), Strings{}) << "a killed writer's, still a zombie";
    EXPECT_EQ(entries(), (Strings{"FOO.TPL", "floppy"}));
}

// A writer in a PID namespace of its own names its floppy temporaries
// after a number no process has here: they are still its own while it
// lives.
TEST_F(DosFiles, AWriterInAnotherPidNamespaceKeepsItsTemporaries) {
    if (::geteuid() != 0) GTEST_SKIP() << "a PID namespace needs root";
    fs::create_directory("floppy");
    pid_t unused = 0;
    for (pid_t n = 30000; n > 1000 && unused == 0; --n)
        if (::kill(n, 0) != 0 && errno == ESRCH) unused = n;
    ASSERT_NE(unused, 0);
    const auto write_floppy = [] {
        files::Replacement r("TOVA.EXE", "floppy", files::Replacement::Naming::ShortName);
        return r.ok() && r.commit();
    };
    {
        Writer writer(unused);
        if (!writer.started()) GTEST_SKIP() << "no PID namespace of a chosen number here";
        const Strings its = temporaries();
        ASSERT_EQ(its.size(), 2u);
        EXPECT_EQ(its[1], "floppy/" + short_temporary(unused));
        ASSERT_TRUE(write_floppy());
        EXPECT_EQ(temporaries(), its);
    }
    EXPECT_EQ(temporaries(), Strings{}) << "once the writer has ended";
}

// Root follows a link only where the kernel's protected-symlinks rule would
// let it follow it anywhere: a link of its own, or one whose owner owns what
// it leads to. Every link on the way counts. Any other is refused as a file
// root may not write, and what it leads to keeps its bytes.
TEST_F(DosFiles, LinksOfOtherUsersLeadOnlyToTheirOwnFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
    using support::kNobody;
    fs::create_directory("shared");
    fs::create_directory("theirs");
    ASSERT_EQ(::chown("theirs", kNobody, kNobody), 0);
    struct Link {
        const char* name;  // in "theirs"
        const char* to;
        bool nobodys;
    };
    struct Case {
        const char* what;
        std::vector<Link> links;  // the first is the name written
        const char* file;         // in "shared"
        bool files_nobodys;
        bool followed;
    };
    const Case cases[] = {
        {"root's link to root's file",
         {{"OWN.TPL", "../shared/root.tpl", false}},
         "root.tpl",
         false,
         true},
        {"their link to their file",
         {{"USER.TPL", "../shared/user.tpl", true}},
         "user.tpl",
         true,
         true},
        {"root's link to their file",
         {{"MINE.TPL", "../shared/user.tpl", false}},
         "user.tpl",
         true,
         true},
        {"their link to root's file",
         {{"ABC.TPL", "../shared/root.tpl", true}},
         "root.tpl",
         false,
         false},
        {"root's link to their link to root's file",
         {{"HOP.TPL", "hop", false}, {"hop", "../shared/root.tpl", true}},
         "root.tpl",
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = fs::path("shared") / c.file;
        write_file(file, "old");
        ASSERT_EQ(::chmod(file.c_str(), c.files_nobodys ? 0644 : 0600), 0);
        const uid_t owner = c.files_nobodys ? kNobody : 0;
        ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
        for (const Link& l : c.links) {
            const fs::path at = fs::path("theirs") / l.name;
            fs::remove(at);
            fs::create_symlink(l.to, at);
            if (l.nobodys) {
                ASSERT_EQ(::lchown(at.c_str(), kNobody, kNobody), 0);
            }
        }
        // Read as written: a link of theirs shows root none of root's files
        // (a TOVA.EXE of theirs would copy one onto their floppy).
        if (std::FILE* f = files::open_read(c.links[0].name, "theirs")) {
            EXPECT_TRUE(c.followed) << "read through";
            std::fclose(f);
        } else {
            EXPECT_FALSE(c.followed) << "not read";
        }
        {
            files::Replacement r(c.links[0].name, "theirs");
            EXPECT_EQ(r.ok(), c.followed);
            if (r.ok()) std::fputs("new", r.stream());
            EXPECT_EQ(r.commit().ok(), c.followed);
        }
        EXPECT_EQ(read_file(file), c.followed ? "new" : "old");
        EXPECT_TRUE(fs::is_symlink(fs::path("theirs") / c.links[0].name));
        for (const std::string& e : entries("shared")) EXPECT_EQ(e.find(".cfgtova-"), e.npos) << e;
    }
}

// Another user swaps, as fast as it can, a folder of theirs on the way to
// a file root writes with a link of theirs to a folder of root's. Every
// folder and link on the way is opened once and checked on what was
// opened, so root writes their file or refuses, and never touches its own.
TEST_F(DosFiles, ALinkSwappedInMeanwhileNeverLeadsIntoAnotherUsersFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folders";
    using support::kNobody;
    fs::create_directories("theirs/dir");
    fs::create_directory("vault");
    ASSERT_EQ(::chmod("vault", 0700), 0);
    write_file("vault/TOVA.CFG", "root's own");
    ASSERT_EQ(::chmod("vault/TOVA.CFG", 0600), 0);
    write_file("theirs/dir/TOVA.CFG", "theirs");
    fs::create_symlink("dir/TOVA.CFG", "theirs/TOVA.CFG");
    fs::create_symlink(fs::absolute("vault"), "theirs/swap");
    for (const char* p : {"theirs", "theirs/dir", "theirs/dir/TOVA.CFG"})
        ASSERT_EQ(::chown(p, kNobody, kNobody), 0);
    for (const char* p : {"theirs/TOVA.CFG", "theirs/swap"})
        ASSERT_EQ(::lchown(p, kNobody, kNobody), 0);
    const fs::path theirs = fs::absolute("theirs");
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
        const int dir = ::open(theirs.c_str(), O_PATH | O_DIRECTORY);
        for (;;)
            if (::renameat2(dir, "dir", dir, "swap", RENAME_EXCHANGE) != 0) ::_exit(2);
    }
    ASSERT_TRUE(support::eventually([] { return fs::is_symlink("theirs/dir"); }))
        << "the other user's swaps never came";
    int written = 0;
    for (int i = 0; i < 300; ++i) {
        files::Replacement r("TOVA.CFG", "theirs");
        if (!r.ok()) continue;
        std::fputs("written by root", r.stream());
        if (r.commit()) ++written;
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    EXPECT_EQ(read_file("vault/TOVA.CFG"), "root's own");
    struct stat st {};
    ASSERT_EQ(::stat("vault/TOVA.CFG", &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(entries("vault"), Strings{"TOVA.CFG"}) << "a temporary of root's left there";
    support::write_figure("link_swaps.txt",
                          "300 writes by root while another user swapped a link into root's "
                          "folder on the way: their file written " +
                              std::to_string(written) +
                              " times, refused the rest, root's untouched");
}

// A new version keeps what was set on the file besides its mode: an ACL
// and the extended attributes go with it, or else it is written in place.
TEST_F(DosFiles, AReplacementKeepsTheFilesAttributes) {
    write_file("TOVA.CFG", "old");
    if (::setxattr("TOVA.CFG", "user.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "no extended attributes here";
    // An ACL giving nobody read and write: owner rw, nobody rw, group r,
    // mask rw, others none.
    struct [[gnu::packed]] Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    struct [[gnu::packed]] {
        std::uint32_t version = 2;
        Entry entries[5] = {{0x01, 6, ~0u},
                            {0x02, 6, support::kNobody},
                            {0x04, 4, ~0u},
                            {0x10, 6, ~0u},
                            {0x20, 0, ~0u}};
    } acl;
    const bool with_acl =
        ::setxattr("TOVA.CFG", "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
    const auto attribute = [](const char* name) {
        std::string value(256, '\0');
        const ssize_t n = ::getxattr("TOVA.CFG", name, value.data(), value.size());
        value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return value;
    };
    const std::string acl_before = attribute("system.posix_acl_access");
    {
        files::Replacement r("TOVA.CFG");
        ASSERT_TRUE(r.ok());
        std::fputs("new", r.stream());
        ASSERT_TRUE(r.commit());
    }
    EXPECT_EQ(read_file("TOVA.CFG"), "new");
    EXPECT_EQ(attribute("user.note"), "kept");
    if (with_acl) {
        EXPECT_EQ(attribute("system.posix_acl_access"), acl_before);
    }
    EXPECT_EQ(entries(), Strings{"TOVA.CFG"});
}

// A file whose other names, owner, group or mode a new file could not keep
// is written in place, over a copy of its old contents beside it: the copy
// goes once the new contents are synced, and puts the old ones back when
// the write fails.
TEST_F(DosFiles, AFileWithOtherNamesIsWrittenInPlaceOverACopy) {
    write_file("A.TPL", "old contents");
    fs::create_hard_link("A.TPL", "B.TPL");
    struct stat before {};
    ASSERT_EQ(::stat("A.TPL", &before), 0);
    {
        files::Replacement r("a.tpl");
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(r.in_place());
        ASSERT_EQ(entries().size(), 3u);
        EXPECT_EQ(read_file(entries()[0]), "old contents") << "the copy, " << entries()[0];
        std::fputs("new", r.stream());
        EXPECT_TRUE(r.commit());
    }
    EXPECT_EQ(read_file("A.TPL"), "new");
    EXPECT_EQ(read_file("B.TPL"), "new");
    EXPECT_EQ(entries(), (Strings{"A.TPL", "B.TPL"}));
    struct stat after {};
    ASSERT_EQ(::stat("A.TPL", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    const std::string big = support::pattern(20000);
    {
        disktest::FileSizeLimit limit;
        files::Replacement r("B.TPL");
        ASSERT_TRUE(r.ok());
        std::fwrite(big.data(), 1, big.size(), r.stream());
        EXPECT_FALSE(r.commit());
    }
    {
        files::Replacement r("B.TPL");
        ASSERT_TRUE(r.ok());
        std::fputs("never committed", r.stream());
        std::fflush(r.stream());
    }
    EXPECT_EQ(read_file("A.TPL"), "new");
    EXPECT_EQ(read_file("B.TPL"), "new");
    EXPECT_EQ(entries(), (Strings{"A.TPL", "B.TPL"}));
}

// A file kept with its other names is written in place over a journal of
// its old contents. Killed at any moment, the write is undone by the next
// touch of the file, a read included: each name then holds the old
// contents or the new, whole, and no journal is left.
TEST_F(DosFiles, AKilledWriteInPlaceIsUndoneByTheNextTouch) {
    const std::string old_contents = support::pattern(4000000, 1);
    const std::string new_contents = support::pattern(4000000, 2);
    write_file("NIGHT.TPL", old_contents);
    fs::create_hard_link("NIGHT.TPL", "LINK.TPL");
    std::mt19937 random(11);
    int seen_new = 0, journals = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            files::Replacement r("NIGHT.TPL");
            const bool ok = r.ok() && r.in_place() &&
                            std::fwrite(new_contents.data(), 1, new_contents.size(), r.stream()) ==
                                new_contents.size() &&
                            r.commit();
            ::_exit(ok ? 0 : 1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 12000));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);

        if (fs::exists(".NIGHT.TPL.cfgtova-old")) ++journals;
        std::FILE* f = files::open_read("NIGHT.TPL");
        ASSERT_NE(f, nullptr) << "round " << round;
        std::fclose(f);
        const std::string got = read_file("NIGHT.TPL");
        ASSERT_TRUE(got == old_contents || got == new_contents)
            << "round " << round << ": " << got.size() << " bytes";
        EXPECT_EQ(read_file("LINK.TPL"), got) << "round " << round;
        // A copy cut short before it became the journal is a plain
        // leftover, for the next write to remove.
        Strings left = entries();
        std::erase(left, ".NIGHT.TPL.cfgtova-new");
        EXPECT_EQ(left, (Strings{"LINK.TPL", "NIGHT.TPL"})) << "round " << round;
        if (got == new_contents) {
            ++seen_new;
            files::Replacement back("NIGHT.TPL");
            ASSERT_TRUE(back.ok());
            std::fwrite(old_contents.data(), 1, old_contents.size(), back.stream());
            ASSERT_TRUE(back.commit());
        }
    }
    support::write_figure(
        "journal_kills.txt",
        "40 kills of a write in place of a hard-linked 4 MB template: " + std::to_string(journals) +
            " journals put back by the next read, the new contents whole " +
            std::to_string(seen_new) + " times, never a short file");
}

// In a folder that may be searched but not read the case rule cannot list
// the spellings: the name is tried as DOS spells it, then as given.
TEST_F(DosFiles, AFolderThatCannotBeListed) {
    fs::create_directory("locked");
    write_file("locked/A.TPL", "a");
    write_file("locked/b.tpl", "b");
    fs::create_directory("locked/D.TPL");
    ASSERT_EQ(::chmod("locked", 0333), 0);
    const auto body = [] {
        int wrong = 0;
        if (files::resolve("a.tpl", "locked") != "A.TPL") wrong |= 1;
        if (files::resolve("b.tpl", "locked") != "b.tpl") wrong |= 2;
        if (files::resolve("B.TPL", "locked") || files::resolve("D.TPL", "locked")) wrong |= 4;
        std::FILE* f = files::open_read("A.TPL", "locked");
        if (f == nullptr || std::fgetc(f) != 'a') wrong |= 8;
        if (f != nullptr) std::fclose(f);
        files::Replacement r("A.tpl", "locked");
        if (!r.ok() || std::fputs("new", r.stream()) < 0 || !r.commit()) wrong |= 16;
        return wrong;
    };
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
        ASSERT_EQ(::chown("locked", support::kNobody, support::kNobody), 0);
        ASSERT_EQ(::chown("locked/A.TPL", support::kNobody, support::kNobody), 0);
        EXPECT_EQ(support::as_nobody(body), 0)
            << "1: a.tpl, 2: b.tpl, 4: a spelling not there or a folder, 8: read, 16: write";
    } else {
        EXPECT_EQ(body(), 0)
            << "1: a.tpl, 2: b.tpl, 4: a spelling not there or a folder, 8: read, 16: write";
    }
    ASSERT_EQ(::chmod("locked", 0755), 0);
    EXPECT_EQ(read_file("locked/A.TPL"), "new");
    EXPECT_EQ(entries("locked"), (Strings{"A.TPL", "D.TPL", "b.tpl"}));
}
