// The real program's command line: usage errors, write errors, the help's
// list of keys, every refusal and failure of a scripted run with its message
// and exit status, and runs with no terminal, no environment and no
// standard descriptors at all.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "cfgtova/model.h"
#include "cfgtova/script.h"
#include "tests/main/fixture.h"

namespace maintest {
namespace {

// Starts the built program as a child process, once or more per test, and judges it by its exit
// status, what it writes to each stream and the files it leaves. cfgtova() runs it with arguments,
// input and environment, while run_program() takes a Start for unusual conditions such as closed
// descriptors; both give back a Ran to check. The scratch folder dir_ begins with NIGHTOWL.TPL and
// TOVA.EXE alone, so a test shows that a run wrote nothing by finding just those two names in
// entries(). Many tests walk a table of cases, some in one folder kept throughout, some in a
// folder made afresh for each case.
constexpr const char* kHint = "Try 'cfgtova --help' for more information.\n";

// What --print gives for the unchanged NIGHTOWL template. Questions out of force are left out: the
// number is not asked for, so city has no line here, though TOVA.CFG keeps an empty one for it.
const std::string kPrintout =
    "Who are we calling? Night Owl BBS\n"
    "Ask user to choose number? No\n"
    "What number should I dial? 1 (212) 555-0199\n"
    "Supply already signed-up account? Yes\n"
    "What's the User-ID? olduser\n"
    "What's the password? oldpw\n"
    "Show user the logon process? Yes\n"
    "Ask user if dialing prefix needed? Yes\n"
    "Use \"ATZ\" for modem init string? Yes\n";

// Adds nothing to Here but a suite name of its own. The tests use the fixture's dir_ and
// entries(), and one calls its SetUp() and TearDown() by hand.
class CommandLine : public Here {};

TEST_F(CommandLine, UsageErrorsNameTheFaultInOneLineAndPointToTheHelp) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // An option is named without its value, so --bogus=1 is reported as '--bogus', and a shortened
    // --pri is unknown, not taken for --print. A value may follow as the next word or after '=',
    // and the two forms count together: --make-disk A with --make-disk=B is one drive too many.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1", "NIGHTOWL"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--pri", "NIGHTOWL"}, "unknown option '--pri'"},
        {{"NIGHTOWL", "--set"}, "option '--set' needs a value"},
        {{"--print=yes"}, "option '--print' takes no value"},
        {{"NIGHTOWL", "OTHER"}, "one template NAME only, not both 'NIGHTOWL' and 'OTHER'"},
        {{"--make-disk", "C", "NIGHTOWL"}, "--make-disk: drive A or B, not 'C'"},
        {{"--make-disk", "A", "--make-disk=B"}, "--make-disk: one drive only"},
        {{"--save", "ONE", "--save", "TWO"}, "--save: one name only"},
        {{"--format-image", "NIGHTOWL"}, "--format-image goes with --make-disk"},
        {{"--make-disk", "A", "--format-image=1000", "NIGHTOWL"},
         "--format-image: a floppy size in KB (160, 180, 320, 360, 720, 1200, 1440 or 2880), "
         "not '1000'"},
        {{"--make-disk", "A", "--format-image=", "NIGHTOWL"},
         "--format-image: a floppy size in KB (160, 180, 320, 360, 720, 1200, 1440 or 2880), "
         "not ''"},
        {{"--make-disk", "A", "--format-image=720k", "NIGHTOWL"},
         "--format-image: a floppy size in KB (160, 180, 320, 360, 720, 1200, 1440 or 2880), "
         "not '720k'"},
        {{"--set", "user-id=bob", "NIGHTOWL"},
         "--set and --password-stdin need --print, --write-cfg, --make-disk or --save"},
        {{"--password-stdin"},
         "--set and --password-stdin need --print, --write-cfg, --make-disk or --save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Ran r = cfgtova(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The whole of standard error is compared, so a second complaint or a missing hint fails
        // the case.
        EXPECT_EQ(r.err, "cfgtova: " + c.error + "\n" + kHint);
    }
    // One look after the loop serves for the whole table: nothing is removed between cases, so a
    // file written by an earlier one, ONE.TPL for instance, would still be here.
    EXPECT_EQ(entries(), (std::vector<std::string>{"NIGHTOWL.TPL", "TOVA.EXE"}));
    // After "--" every word is a NAME.
    EXPECT_EQ(cfgtova({"--print", "--", "--help"}).err,
              "cfgtova: '--help': no template name (1 to 8 letters and digits, after the first "
              "also _ & $)\n");
}

// Where the output a command exists for cannot be written, the command
// fails: a full standard output, and a closed one (`>&-`), which the
// program tells from the /dev/null it opens in its place. A printout that
// cannot go out stops the run before anything is written.
TEST_F(CommandLine, AClosedOrFullStandardOutputIsAFailure) {
    // Only the first list names its type. The loop deduces its element type from that one, as a
    // bare brace list gives nothing to deduce from.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"},
          {"--version"},
          {"--print", "NIGHTOWL"},
          {"--print", "--write-cfg", "--save", "NEW", "NIGHTOWL"}}) {
        // The word count tells apart the two cases that begin with --print: they read "--print 2"
        // and "--print 5".
        SCOPED_TRACE(args[0] + " " + std::to_string(args.size()));
        // The full output comes first and the closed one second, in the same folder; the listing
        // below relies on that order.
        for (const bool closed : {false, true}) {
            Start s;
            s.args = args;
            if (closed)
                s.closed_out = true;
            else
                s.out_to = "/dev/full";
            const Ran r = run_program(s);
            EXPECT_EQ(r.status, 1);
            // Each text ends in the system's own wording for the error: EBADF for the closed
            // descriptor, ENOSPC for /dev/full, where every write fails as on a full disk.
            EXPECT_EQ(r.err, closed ? "cfgtova: standard output: Bad file descriptor\n"
                                    : "cfgtova: standard output: No space left on device\n");
            // This run follows the one on /dev/full, so a TOVA.CFG or NEW.TPL left by either would
            // show up in the listing.
            if (closed) {
                EXPECT_EQ(entries(), (std::vector<std::string>{"NIGHTOWL.TPL", "TOVA.EXE"}));
            }
        }
    }
    const Ran help = cfgtova({"NIGHTOWL", "--help", "--bogus-after-help"});
    EXPECT_EQ(help.status, 2) << "every word is read before --help is shown";
    // rfind with position 0 can match only at the very start, so a result of 0 means the output
    // begins with the usage line. The --print after --help gives no printout ahead of it.
    EXPECT_EQ(cfgtova({"--help", "NIGHTOWL", "--print"}).out.rfind("Usage: cfgtova [NAME]\n", 0),
              0u);
}

// --password-stdin reads its line no further than 4 KiB: a line of 100 MB
// and an input without end are refused in the memory a short line takes.
TEST_F(CommandLine, PasswordStdinReadsABoundedLine) {
    const std::string too_long =
        "cfgtova: --password-stdin: the first line of standard input is longer than 4096 bytes\n";
    Start s;
    s.args = {"--password-stdin", "--write-cfg", "NIGHTOWL"};
    // 64 << 20 is 67108864, less than the 104857600 bytes of the long line below, so a program
    // that kept the whole line could not stay within it.
    s.memory_limit = 64 << 20;
    s.input = "pw\n";
    // The yardstick for the two refused runs: the peak memory of a run that reads a three-byte
    // line and succeeds. It must succeed, or the comparison below would mean nothing.
    const Ran short_line = run_program(s);
    ASSERT_EQ(short_line.status, 0) << short_line.err;
    // fs::remove returns true only if the file was there, so this also proves that the short
    // password led to a TOVA.CFG. With it gone, the listing at the end can show that the refused
    // runs wrote none.
    ASSERT_TRUE(fs::remove(dir_ / "TOVA.CFG"));

    // From a file, so that the test's own memory, which the program's
    // figure counts from its fork, stays as small as for the short line.
    s.input.clear();
    s.in_from = dir_ / "line";
    {
        std::ofstream file(s.in_from, std::ios::binary);
        // One MiB written a hundred times makes a line of 104857600 bytes while the test itself
        // holds just one MiB of it.
        const std::string mib(1 << 20, 'p');
        for (int i = 0; i < 100; ++i) file << mib;
        file << '\n';
    }
    const Ran line = run_program(s);
    // The big file has to go before the final listing, which allows only the two files the folder
    // began with.
    ASSERT_TRUE(fs::remove(s.in_from));
    // /dev/zero has neither an end nor a line feed, so a reader that waits for one of them would
    // not come back.
    s.in_from = "/dev/zero";
    const Ran zeros = run_program(s);
    for (const Ran& r : {line, zeros}) {
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, too_long);
        // The allowance is 1024 KiB over the short run, while the long line alone is 102400 KiB,
        // so keeping even a fiftieth of it would break the limit.
        EXPECT_LT(r.max_rss_kib, short_line.max_rss_kib + 1024);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"NIGHTOWL.TPL", "TOVA.EXE"}));
}

// The help's list of answers is the program's: each question's key, its
// question as the form asks it, and the kind of answer it takes.
TEST_F(CommandLine, TheHelpListsEveryQuestionByItsKey) {
    const Ran r = cfgtova({"--help"});
    ASSERT_EQ(r.status, 0);
    std::istringstream help(r.out);
    std::string line;
    // Skips everything up to the "Answers:" heading. If the heading is missing the stream runs
    // out, the list stays empty and the size check below fails.
    while (std::getline(help, line) && line != "Answers:") {
    }
    std::vector<std::string> listed;
    while (std::getline(help, line) && !line.empty()) listed.push_back(line);
    // An ASSERT, because the loop below indexes the list by question number and must not run past
    // its end.
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(kNumOptions));
    for (int opt = 0; opt < kNumOptions; ++opt) {
        const auto at = static_cast<std::size_t>(opt);
        std::string kind = kEditorOf[at] == kYesNoAnswer    ? "(yes or no)"
                           : kEditorOf[at] == kNumberAnswer ? "(number)"
                                                            : "(text)";
        // The password is the exception to its editor kind: --set refuses it, so the help has to
        // name the option that takes it.
        if (opt == option::kPassword) kind = "(--password-stdin only)";
        std::string key(cfgtova::script::kKeys[at]);
        // Pads the key to a column of 14. "user-id" has 7 letters and gets 7 blanks, so after the
        // two leading blanks its question starts at column 16, counted from 0. A key longer than
        // 14 would be cut and no longer match.
        key.resize(14, ' ');
        EXPECT_EQ(listed[at], "  " + key + TMPOPTS[at].question + " " + kind);
    }
}

TEST_F(CommandLine, PrintSaveAndWriteCfgTakeTheChangedTemplate) {
    const Ran print = cfgtova({"--print", "NIGHTOWL"});
    EXPECT_EQ(print.status, 0);
    EXPECT_EQ(print.out, kPrintout);
    EXPECT_EQ(print.err, "");

    const std::vector<std::string> sets{"--set",      "user-id=eve", "--set",
                                        "use-atz=no", "--set",       "init=AT&F"};
    std::vector<std::string> args = sets;
    args.insert(args.end(),
                {"--password-stdin", "--save", "eve", "--write-cfg", "--print", "nightowl"});
    // Only the first line of the input is the password, without its line end, be it CR LF or LF:
    // "pw" arrives in the file below. The second line must leave no trace.
    const Ran changed = cfgtova(args, "pw\r\nnot this line\n");
    EXPECT_EQ(changed.status, 0) << changed.err;
    const std::string cfg = read_file(dir_ / "TOVA.CFG");
    // The three --set answers and the password replace the old ones, and the rest comes from
    // NIGHTOWL. Answering no to use-atz puts init in force, hence AT&F. Questions out of force
    // keep their label with an empty value, and each line ends in CR LF.
    EXPECT_EQ(cfg,
              "   BBS Name: Night Owl BBS\r\n"
              "Dial Number: 1 (212) 555-0199\r\n"
              " City,State: \r\n"
              "      Local: \r\n"
              "  Same Area: \r\n"
              "  Long Dist: \r\n"
              "    User-ID: eve\r\n"
              "   Password: pw\r\n"
              "Show Logon?: Yes\r\n"
              "Dial Prefix: ?\r\n"
              "Init String: AT&F\r\n");
    // A saved template and TOVA.CFG have the same bytes. The name given as "eve" becomes EVE.TPL,
    // just as "nightowl" found NIGHTOWL.TPL.
    EXPECT_EQ(read_file(dir_ / "EVE.TPL"), cfg);
    EXPECT_EQ(read_file(dir_ / "NIGHTOWL.TPL"), kNightOwl) << "the template loaded is kept";
    // The saved template prints as the changed one did.
    EXPECT_EQ(cfgtova({"--print", "EVE"}).out, changed.out);
    // Without this, the comparison above would also pass if both printouts showed the old answers.
    EXPECT_NE(changed.out, kPrintout);
}

// A refused answer or name: one line naming the key or the name and why,
// status 2, and nothing written, here or on the floppy.
TEST_F(CommandLine, RefusalsWriteNothing) {
    // The defaults of name and env let most rows stop after the error text; only a row that needs
    // another template or a locale fills them in.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string error;
        std::string name = "NIGHTOWL";
        std::vector<std::string> env = {};
    };
    const std::string no_name =
        ": no template name (1 to 8 letters and digits, after the first also _ & $)";
    // The answers are judged together once all are given, so user-id=bob is refused although
    // account=no comes after it. The two long passwords stand on either side of the reading limit:
    // 4096 bytes plus CR LF pass it and fail on the 9 characters allowed, while 4097 bytes fail
    // the limit itself. The bytes e2 82 ac are U+20AC in UTF-8, so that row sets a UTF-8 locale.
    const Case cases[] = {
        {{"--set", "colour=red"},
         "",
         "--set colour: no question has this key (cfgtova --help lists them)"},
        {{"--set", "number=555-ABCD"}, "", "number: digits, spaces and # ( ) * - / only, not 'A'"},
        {{"--set", "user-id=abcdefghij"}, "", "user-id: at most 9 characters, not 10"},
        {{"--set", "show-logon=maybe"}, "", "show-logon: yes or no, not 'maybe'"},
        {{"--set", "city=Springfield"}, "", "city: out of force while ask-number is no"},
        {{"--set", "user-id=bob", "--set", "account=no"},
         "",
         "user-id: out of force while account is no"},
        {{"--set", "password=s3cret"},
         "",
         "--set password: never on the command line, where every user of the machine can read "
         "it; give it with --password-stdin"},
        {{"--password-stdin"}, "", "--password-stdin: no password on standard input"},
        {{"--password-stdin"},
         "muchtoolong\n",
         "password: at most 9 characters, not 11 (--password-stdin)"},
        {{"--password-stdin"},
         std::string(4096, 'p') + "\r\n",
         "password: at most 9 characters, not 4096 (--password-stdin)"},
        {{"--password-stdin"},
         std::string(4097, 'p'),
         "--password-stdin: the first line of standard input is longer than 4096 bytes"},
        {{"--password-stdin", "--set", "account=no"},
         "pw\n",
         "password: out of force while account is no"},
        {{"--set", "bbs-name=5 \xe2\x82\xac"},
         "",
         "bbs-name: U+20AC is no character of code page 437",
         "NIGHTOWL",
         {"LC_ALL=C.UTF-8"}},
        {{}, "", "NOSUCH.TPL: no such template here, or it cannot be read", "nosuch"},
        {{}, "", "'night-owl'" + no_name, "night-owl"},
        {{"--save", "new disk"}, "", "--save new disk" + no_name},
    };
    // A usable floppy folder makes the drive good, so a refusal can come only from the answer or
    // name under test.
    fs::create_directory(dir_ / "floppy");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> args = c.args;
        // Every refused run also asks for a disk, TOVA.CFG and a printout, and below for a saved
        // template, so that each kind of output has its chance to slip out.
        args.insert(args.end(), {"--make-disk", "A", "--write-cfg", "--print"});
        // A second --save would be a usage error of its own and hide the refusal that the row is
        // about.
        if (std::find(args.begin(), args.end(), "--save") == args.end())
            args.insert(args.end(), {"--save", "NEW"});
        args.push_back(c.name);
        std::vector<std::string> env = c.env;
        env.push_back("TOVA_DRIVE_A=" + (dir_ / "floppy").string());
        const Ran r = cfgtova(args, c.input, env);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "cfgtova: " + c.error + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(entries(), (std::vector<std::string>{"NIGHTOWL.TPL", "TOVA.EXE", "floppy"}));
        EXPECT_TRUE(entries(dir_ / "floppy").empty());
    }
}

// Each failure of the commands has its own status, the form's own text,
// and then what went wrong and where. Everything a command needs is judged
// before anything is written: a command that fails a check changes no file.
TEST_F(CommandLine, EachFailureHasItsStatusAndTheFormsText) {
    fs::path floppy;  // in each case's own scratch folder
    // Stops before the drive letter, because the cases use it for both A: and B:.
    const std::string box1 =
        "cfgtova: I tried to copy \"TOVA.EXE\" from the current directory of your hard drive to ";
    const std::string box2 =
        "cfgtova: I tried to copy \"TOVA.CFG\" from the current directory of your hard drive to "
        "A:, but I couldn't.\n";
    const std::string box0 = "cfgtova: I tried to write \"TOVA.CFG\" to disk, but I couldn't.\n";
    // The progress line on standard error, with its dots given by the case. It reads floppy when
    // called, so it must not be called before the loop has set that path.
    const auto progress = [&](const char* dots) {
        return "olduser: TOVA.EXE, TOVA.CFG -> A: " + floppy.string() + ": Okay, copying files" +
               dots + "\n";
    };
    // The expected text and the checks are functions, not values, because the paths in them are
    // known only once the loop has made the case's folder.
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::vector<std::string> args;
        int status;
        std::function<std::string()> err;
        std::function<void()> check;
    };
    // The status tells the failing step: 2 a refused request, 3 TOVA.CFG here, 4 TOVA.EXE or the
    // drive it goes to, 5 TOVA.CFG on the floppy, 6 the saved template, 7 the blank image. Several
    // rows block a file by putting a directory under its name, which also fails for a user whom
    // file permissions do not hold back.
    const Case cases[] = {
        {"no TOVA.EXE here",
         [&] { fs::remove(dir_ / "TOVA.EXE"); },
         {"--make-disk", "A", "--save", "NEW"},
         4,
         [&] {
             return box1 + "A:, but I couldn't.\ncfgtova: TOVA.EXE: No such file or directory\n";
         },
         [&] {
             // The command also asked for --save NEW, so the listing proves that the template was
             // not saved before TOVA.EXE was found missing.
             EXPECT_TRUE(entries(floppy).empty());
             EXPECT_EQ(entries(), (std::vector<std::string>{"NIGHTOWL.TPL", "floppy"}));
         }},
        {"no TOVA.EXE here, an image to make",
         [&] {
             fs::remove(dir_ / "TOVA.EXE");
             ::setenv("TOVA_DRIVE_A", (dir_ / "new.img").c_str(), 1);
         },
         {"--make-disk", "A", "--format-image"},
         4,
         [&] {
             return box1 + "A:, but I couldn't.\ncfgtova: TOVA.EXE: No such file or directory\n";
         },
         [&] {
             // Neither new.img nor TOVA.CFG is there: TOVA.EXE is looked for before a blank image
             // is made.
             EXPECT_EQ(entries(), (std::vector<std::string>{"NIGHTOWL.TPL", "floppy"}));
         }},
        {"drive B: not there",
         [] {},
         {"--make-disk", "B"},
         4,
         [&] {
             return box1 + "B:, but I couldn't.\ncfgtova: B: " + (dir_ / "nothing").string() +
                    ": No such file or directory\n";
         },
         [&] { EXPECT_FALSE(fs::exists(dir_ / "TOVA.CFG")); }},
        {"TOVA.CFG cannot be made on the floppy",
         [&] { fs::create_directory(floppy / "TOVA.CFG"); },
         {"--make-disk", "A"},
         5,
         [&] {
             // Here the copying has begun, so the progress line comes before the error, and the
             // check finds TOVA.EXE whole on the floppy. Only the second file failed.
             return progress(".....") + box2 + "cfgtova: A: " + floppy.string() +
                    ": TOVA.CFG: not a regular file\n";
         },
         [&] { EXPECT_EQ(read_file(floppy / "TOVA.EXE"), kExe); }},
        {"TOVA.CFG cannot be written here, for a disk",
         [&] { fs::create_directory(dir_ / "TOVA.CFG"); },
         {"--make-disk", "A"},
         3,
         [&] { return box0 + "cfgtova: TOVA.CFG: not a regular file\n"; },
         [&] { EXPECT_TRUE(entries(floppy).empty()); }},
        {"TOVA.CFG cannot be written here",
         [&] { fs::create_directory(dir_ / "tova.cfg"); },
         {"--write-cfg"},
         3,
         [&] { return box0 + "cfgtova: TOVA.CFG: not a regular file\n"; },
         [] {}},
        {"the template cannot be saved",
         [&] { fs::create_directory(dir_ / "NEW.TPL"); },
         {"--save", "new", "--write-cfg"},
         6,
         [] { return std::string("cfgtova: NEW.TPL: not saved: not a regular file\n"); },
         [&] { EXPECT_FALSE(fs::exists(dir_ / "TOVA.CFG")); }},
        {"no image can be made where no folder is",
         [&] { ::setenv("TOVA_DRIVE_A", "no/floppy.img", 1); },
         {"--make-disk", "A", "--format-image", "--save", "NEW"},
         7,
         [] {
             return std::string(
                 "cfgtova: A: no/floppy.img: no blank image can be made there: No such file or "
                 "directory\n");
         },
         [&] {
             // The saved template and TOVA.CFG were both due in this run, yet the folder holds
             // neither when the image cannot be made.
             EXPECT_EQ(entries(), (std::vector<std::string>{"NIGHTOWL.TPL", "TOVA.EXE", "floppy"}));
         }},
        {"a file already there is never formatted",
         [&] {
             write_file(dir_ / "junk.img", "not a floppy");
             ::setenv("TOVA_DRIVE_A", (dir_ / "junk.img").c_str(), 1);
         },
         {"--make-disk", "A", "--format-image"},
         4,
         [&] {
             return box1 + "A:, but I couldn't.\ncfgtova: A: " + (dir_ / "junk.img").string() +
                    ": not a FAT file system\n";
         },
         [&] {
             // The twelve bytes must come through unchanged: --format-image makes an image only
             // where there is no file yet.
             EXPECT_EQ(read_file(dir_ / "junk.img"), "not a floppy");
             EXPECT_FALSE(fs::exists(dir_ / "TOVA.CFG"));
         }},
        {"a link already there is never followed",
         [&] {
             // The link points at a file that does not exist. Creating an image through it would
             // make target.img, which is what the check looks for.
             fs::create_symlink(dir_ / "target.img", dir_ / "link.img");
             ::setenv("TOVA_DRIVE_A", (dir_ / "link.img").c_str(), 1);
         },
         {"--make-disk", "A", "--format-image"},
         4,
         [&] {
             return box1 + "A:, but I couldn't.\ncfgtova: A: " + (dir_ / "link.img").string() +
                    ": No such file or directory\n";
         },
         [&] { EXPECT_FALSE(fs::exists(dir_ / "target.img")); }},
        {"an image at the built-in drive",
         [&] { ::unsetenv("TOVA_DRIVE_A"); },
         {"--make-disk", "A", "--format-image"},
         2,
         [] {
             return std::string(
                 "cfgtova: --format-image: A: is /media/floppy0, where no image is made; set "
                 "TOVA_DRIVE_A to the image's path\n");
         },
         [&] { EXPECT_FALSE(fs::exists(dir_ / "TOVA.CFG")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The test framework has already set the fixture up once, so each round first takes the
        // old folder down and then makes a new one. The last folder is left for the framework's
        // own TearDown(). Without this, a file removed or blocked by one case would spoil the
        // next.
        TearDown();
        SetUp();
        // The lambdas of the table hold floppy by reference, so it must have this round's path
        // before setup(), err() or check() is called.
        floppy = dir_ / "floppy";
        fs::create_directory(floppy);
        ::setenv("TOVA_DRIVE_A", floppy.c_str(), 1);
        ::setenv("TOVA_DRIVE_B", (dir_ / "nothing").c_str(), 1);
        // Comes after both drive variables are set, because some setups point TOVA_DRIVE_A
        // elsewhere or unset it.
        c.setup();
        std::vector<std::string> args = c.args;
        args.push_back("NIGHTOWL");
        const Ran r = cfgtova(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err());
        c.check();
    }
}

// A new file that holds the answers, the password among them, is the
// owner's alone whatever the umask lets others have; a file that is there
// already keeps its mode.
TEST_F(CommandLine, FilesThatHoldAnswersAreTheOwnersAlone) {
    fs::create_directory(dir_ / "floppy");
    // A file created with the usual 0666 would come out as 0644 under 022, so the 0600 expected
    // there must be the program's own doing. Under 077 the umask alone would give 0600.
    for (const mode_t mask : {022, 077}) {
        // The mask is printed in decimal: 022 shows as 18 and 077 as 63.
        SCOPED_TRACE("umask " + std::to_string(mask));
        // The modes under test are those of new files, so the last round's files have to go. In
        // the first round none is there, and fs::remove just returns false.
        for (const char* f : {"TOVA.CFG", "NEW.TPL", "floppy/TOVA.CFG", "floppy/TOVA.EXE"})
            fs::remove(dir_ / f);
        // The umask belongs to the whole process and passes to the child. The old one is put back
        // at the end of the round so that later tests do not inherit it.
        const mode_t old_mask = ::umask(mask);
        const Ran r = cfgtova({"--save", "new", "--make-disk", "A", "NIGHTOWL"}, "",
                              {"TOVA_DRIVE_A=" + (dir_ / "floppy").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        // For a missing file this gives 01000, a bit outside the 0777 mask, so it can equal no
        // expected mode and the check fails.
        const auto mode = [&](const char* f) {
            struct stat st {};
            return ::stat((dir_ / f).c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
        };
        // floppy/TOVA.EXE is left out, as it holds no answers.
        for (const char* f : {"TOVA.CFG", "NEW.TPL", "floppy/TOVA.CFG"})
            EXPECT_EQ(mode(f), 0600u) << f;
        // 0640 is neither the 0600 of a new file nor what the umask would make of 0666, so finding
        // it after the second save means that the mode was kept.
        ASSERT_EQ(::chmod((dir_ / "NEW.TPL").c_str(), 0640), 0);
        EXPECT_EQ(cfgtova({"--save", "NEW", "NIGHTOWL"}).status, 0);
        EXPECT_EQ(mode("NEW.TPL"), 0640u) << "a file there keeps its mode";
        ::umask(old_mask);
    }
}

TEST_F(CommandLine, AnImageIsMadeOnlyWhereNothingIs) {
    const fs::path img = dir_ / "new.img";
    // The variable hides the function of the same name, hence the leading :: on each call in this
    // test.
    const mode_t umask = ::umask(022);
    const Ran made = cfgtova({"--make-disk", "A", "--format-image", "NIGHTOWL"}, "",
                             {"TOVA_DRIVE_A=" + img.string()});
    EXPECT_EQ(made.status, 0) << made.err;
    // With no size given the image is 1440 KB: 1440 * 1024 = 1474560 bytes.
    EXPECT_EQ(fs::file_size(img), 1474560u);
    // The answers and the password in it are its owner's alone.
    EXPECT_EQ(fs::status(img).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Another floppy size, under a umask that takes more away.
    ::umask(077);
    const fs::path small = dir_ / "small.img";
    const Ran sized = cfgtova({"--make-disk", "A", "--format-image=720", "NIGHTOWL"}, "",
                              {"TOVA_DRIVE_A=" + small.string()});
    ::umask(umask);
    EXPECT_EQ(sized.status, 0) << sized.err;
    // 720 * 1024 = 737280 bytes.
    EXPECT_EQ(fs::file_size(small), 737280u);
    EXPECT_EQ(fs::status(small).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(image_listing(small), "::/TOVA.EXE\n::/TOVA.CFG\n");
    // With -n fsck.fat only checks and changes nothing, so a tool outside the program judges the
    // file system.
    EXPECT_TRUE(support::run({"fsck.fat", "-n", small.string()}));
    EXPECT_EQ(image_listing(img), "::/TOVA.EXE\n::/TOVA.CFG\n");
    const std::optional<std::string> info = support::run({"minfo", "-i", img.string(), "::"});
    ASSERT_TRUE(info);
    // 18 sectors a track fits the size: 80 tracks * 2 sides * 18 sectors * 512 bytes = 1474560.
    EXPECT_NE(info->find("sectors per track: 18"), std::string::npos) << *info;
    EXPECT_NE(info->find("FAT12"), std::string::npos) << *info;

    // Again onto the same image: the files on it are what is replaced, not
    // the image.
    write_file(dir_ / "other", "the user's own file");
    // A file that the program knows nothing of. Formatting the image again would lose it.
    ASSERT_TRUE(disktest::image_put(img, dir_ / "other", "NOTES.TXT"));
    const Ran again =
        cfgtova({"--make-disk", "A", "--format-image", "--set", "user-id=eve", "NIGHTOWL"}, "",
                {"TOVA_DRIVE_A=" + img.string()});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(image_file(img, "NOTES.TXT"), "the user's own file");
    EXPECT_NE(image_file(img, "TOVA.CFG")->find("User-ID: eve"), std::string::npos);
}

// Under cron or from a daemon: a session with no terminal, no environment
// but the drive, and standard input, output and error closed. Nothing the
// program means for a closed stream lands in a file it writes.
TEST_F(CommandLine, NoTerminalNoEnvironmentNoStandardDescriptors) {
    const fs::path img = dir_ / "floppy.img";
    ASSERT_TRUE(make_image(img));
    Start closed;
    closed.args = {"--print", "--make-disk", "A", "--set", "user-id=eve", "NIGHTOWL"};
    closed.env = {"TOVA_DRIVE_A=" + img.string()};
    closed.clean_env = true;
    closed.new_session = true;
    closed.closed_fds = true;
    // Same status as for a closed output alone. The checks after it show that the run stopped
    // before TOVA.CFG was written or the image touched.
    EXPECT_EQ(run_program(closed).status, 1) << "the printout has nowhere to go";
    EXPECT_FALSE(fs::exists(dir_ / "TOVA.CFG"));
    EXPECT_EQ(image_listing(img), "");
    // Drops --print, the first argument. With no printout due, the same run has nothing that must
    // go to standard output and succeeds with all three descriptors closed.
    closed.args.erase(closed.args.begin());
    EXPECT_EQ(run_program(closed).status, 0);
    const std::string cfg = read_file(dir_ / "TOVA.CFG");
    EXPECT_NE(cfg.find("    User-ID: eve\r\n"), std::string::npos);
    // "eve" is 4 characters shorter than "olduser", and nothing else may differ in length. A
    // message that strayed into the file through a reused descriptor would make it longer.
    EXPECT_EQ(cfg.size(), std::string(kNightOwl).size() - 4);
    EXPECT_EQ(image_file(img, "TOVA.CFG"), cfg);
    EXPECT_EQ(image_file(img, "TOVA.EXE"), kExe);

    // Keeps the bare environment and the new session but leaves the descriptors open, so the
    // printout arrives whole and standard error stays empty.
    Start quiet = closed;
    quiet.args = {"--print", "NIGHTOWL"};
    quiet.closed_fds = false;
    const Ran printed = run_program(quiet);
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, kPrintout);
    EXPECT_EQ(printed.err, "");
}

// The form needs a terminal, but a NAME that does not load is the error
// said first, before any terminal is looked for.
TEST_F(CommandLine, TheFormOpensOnlyOnANameThatLoads) {
    // The folder has no such template. The message shows the name in capitals with .TPL added, the
    // file that was looked for.
    const Ran missing = cfgtova({"nosuch"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "cfgtova: NOSUCH.TPL: no such template here, or it cannot be read\n");
    const Ran no_terminal = cfgtova({"nightowl"});
    EXPECT_EQ(no_terminal.status, 2);
    // A failure to load would name NIGHTOWL.TPL, so its absence shows that the template loaded and
    // the run ended for another reason.
    EXPECT_EQ(no_terminal.err.find("NIGHTOWL"), std::string::npos) << no_terminal.err;
    EXPECT_EQ(no_terminal.err.rfind("cfgtova: ", 0), 0u);
}

}  // namespace
}  // namespace maintest
