// One disk for each of several users made both ways from NIGHTOWL.TPL: at
// the form, by the keys an operator presses (headless), and by the real
// program from a script; onto a folder floppy and onto a FAT image. The
// files on the disks, and TOVA.CFG here, are the same byte for byte.
#include <algorithm>
#include <optional>

#include "cfgtova/mainloop.h"
#include "cfgtova/model.h"
#include "cfgtova/screens.h"
#include "cfgtova/script.h"
#include "getch/getch.h"
#include "hosts/headless/headless.h"
#include "pc/bioskeys.h"
#include "tests/main/fixture.h"
#include "tests/support/machine.h"

namespace maintest {
namespace {

// One answer: what the operator types at the form (code page 437 bytes;
// "y" or "n" on a yes/no question) and the value on the command line.
struct Answer {
    int opt;
    std::string typed;
    std::string value;
};

struct User {
    const char* name;
    std::vector<Answer> answers;  // in the form's order
    std::optional<std::string> password;
};

const User kUsers[] = {
    {"alice", {{option::kUserId, "alice", "alice"}}, "s3cret"},
    {"bob",
     {{option::kBbsName, "Caf\x82 Owl", "Caf\xc3\xa9 Owl"},
      {option::kUserId, "bob", "bob"},
      {option::kShowLogon, "n", "no"}},
     ""},
    {"carol",
     {{option::kAskNumber, "y", "yes"},
      {option::kCitySt, "Springfield, IL", "Springfield, IL"},
      {option::kLocal, "555-0100", "555-0100"},
      {option::kLd, "1 (217) 555-0100", "1 (217) 555-0100"},
      {option::kUserId, "carol", "carol"}},
     "p&ss!"},
    {"dave",
     {{option::kSupplyAccount, "n", "no"},
      {option::kAskPrefix, "n", "no"},
      {option::kPrefix, "9", "9"},
      {option::kUseAtz, "n", "no"},
      {option::kInit, "AT&F1 S0=0", "AT&F1 S0=0"}},
     std::nullopt},
};

class SameDisk : public Here {
  protected:
    // The operator loads NIGHTOWL with F5, goes down the form with the Down
    // key to each answer, gives it (Backspace over the old one first), and
    // makes a disk on `drive` with F1, the drive's letter and Enter.
    static void at_the_form(const User& u, int drive) {
        const support::FreshMachine machine;
        hosts::HeadlessHost host;
        try {
            MAIN();
        } catch (const pc::NoInput&) {
        }
        host.type("NIGHTOWL\r");
        dispatch_key(getch::kKeyF5);
        ASSERT_STREQ(CURTMP, "NIGHTOWL.TPL");
        for (const Answer& a : u.answers) {
            for (int n = 0; CUROPT != a.opt; ++n) {
                ASSERT_LT(n, kNumOptions) << "option " << a.opt << " is not reached";
                dispatch_key(getch::kKeyDown);
            }
            if (kEditorOf[static_cast<std::size_t>(a.opt)] == kYesNoAnswer) {
                dispatch_key(a.typed[0]);
                continue;
            }
            while (OPTIDX > 0) dispatch_key(getch::kKeyBackspace);
            for (const char c : a.typed) dispatch_key(static_cast<unsigned char>(c));
        }
        if (u.password) {
            for (int n = 0; CUROPT != option::kPassword; ++n) {
                ASSERT_LT(n, kNumOptions) << "the password is not reached";
                dispatch_key(getch::kKeyDown);
            }
            while (OPTIDX > 0) dispatch_key(getch::kKeyBackspace);
            for (const char c : *u.password) dispatch_key(static_cast<unsigned char>(c));
        }
        host.feed(pc::keys::ascii(drive == 0 ? 'A' : 'B'));
        host.feed(pc::keys::ascii('\r'));
        dispatch_key(getch::kKeyF1);  // an error box would wait for a key: NoInput
        EXPECT_EQ(host.script_left(), 0u);
    }

    // The same from a script, NAME first or last, the text in UTF-8.
    static Ran by_script(const User& u, int drive, const fs::path& target, bool name_first,
                         std::vector<std::string> extra = {}) {
        std::vector<std::string> args;
        if (name_first) args.push_back("NIGHTOWL");
        args.insert(args.end(), {"--make-disk", drive == 0 ? "A" : "b"});
        for (const Answer& a : u.answers) {
            args.push_back("--set");
            args.push_back(std::string(cfgtova::script::kKeys[static_cast<std::size_t>(a.opt)]) +
                           "=" + a.value);
        }
        args.insert(args.end(), extra.begin(), extra.end());
        if (u.password) args.push_back("--password-stdin");
        if (!name_first) args.push_back("NIGHTOWL");
        return cfgtova(
            args, u.password ? *u.password + "\n" : "",
            {"LC_ALL=C.UTF-8",
             std::string(drive == 0 ? "TOVA_DRIVE_A=" : "TOVA_DRIVE_B=") + target.string()});
    }

    static void expect_same_folders(const fs::path& form, const fs::path& script) {
        EXPECT_EQ(entries(form), (std::vector<std::string>{"TOVA.CFG", "TOVA.EXE"}));
        EXPECT_EQ(entries(script), entries(form));
        for (const char* f : {"TOVA.EXE", "TOVA.CFG"})
            EXPECT_EQ(read_file(script / f), read_file(form / f)) << f;
    }
    static void expect_same_images(const fs::path& form, const fs::path& script) {
        EXPECT_EQ(image_listing(form), "::/TOVA.EXE\n::/TOVA.CFG\n");
        EXPECT_EQ(image_listing(script), image_listing(form));
        for (const char* f : {"TOVA.EXE", "TOVA.CFG"}) {
            const std::optional<std::string> at_form = image_file(form, f);
            ASSERT_TRUE(at_form) << f;
            EXPECT_EQ(image_file(script, f), at_form) << f;
        }
    }
};

TEST_F(SameDisk, ScriptAndFormMakeTheSameDisks) {
    bool first = true;
    for (const User& u : kUsers) {
        SCOPED_TRACE(u.name);
        const std::string n = u.name;
        const fs::path form_floppy = dir_ / ("form-" + n), script_floppy = dir_ / ("script-" + n);
        const fs::path form_img = dir_ / ("form-" + n + ".img");
        const fs::path script_img = dir_ / ("script-" + n + ".img");
        fs::create_directory(form_floppy);
        fs::create_directory(script_floppy);
        ASSERT_TRUE(make_image(form_img));
        // The first user's image is made by the program itself.
        if (!first) {
            ASSERT_TRUE(make_image(script_img));
        }

        ::setenv("TOVA_DRIVE_A", form_floppy.c_str(), 1);
        ::setenv("TOVA_DRIVE_B", form_img.c_str(), 1);
        at_the_form(u, 0);
        const std::string cfg_of_form = read_file(dir_ / "TOVA.CFG");
        at_the_form(u, 1);
        ::unsetenv("TOVA_DRIVE_A");
        ::unsetenv("TOVA_DRIVE_B");

        const Ran onto_folder = by_script(u, 0, script_floppy, first);
        EXPECT_EQ(onto_folder.status, 0) << onto_folder.err;
        // The progress names whose disk it is and where it goes.
        std::string who = "(no user-ID)";
        for (const Answer& a : u.answers)
            if (a.opt == option::kUserId) who = a.value;
        EXPECT_EQ(onto_folder.err, who + ": TOVA.EXE, TOVA.CFG -> A: " + script_floppy.string() +
                                       ": Okay, copying files...... done!\n");
        EXPECT_EQ(read_file(dir_ / "TOVA.CFG"), cfg_of_form);
        const Ran onto_image = by_script(
            u, 1, script_img, !first,
            first ? std::vector<std::string>{"--format-image"} : std::vector<std::string>{});
        EXPECT_EQ(onto_image.status, 0) << onto_image.err;
        EXPECT_EQ(read_file(dir_ / "TOVA.CFG"), cfg_of_form);

        expect_same_folders(form_floppy, script_floppy);
        expect_same_images(form_img, script_img);
        first = false;
    }
    // What the last disks hold, written out once, so that both ways being
    // wrong alike shows too.
    EXPECT_EQ(read_file(dir_ / "script-alice" / "TOVA.CFG"),
              "   BBS Name: Night Owl BBS\r\n"
              "Dial Number: 1 (212) 555-0199\r\n"
              " City,State: \r\n"
              "      Local: \r\n"
              "  Same Area: \r\n"
              "  Long Dist: \r\n"
              "    User-ID: alice\r\n"
              "   Password: s3cret\r\n"
              "Show Logon?: Yes\r\n"
              "Dial Prefix: ?\r\n"
              "Init String: ATZ\r\n");
    EXPECT_EQ(read_file(dir_ / "script-dave" / "TOVA.CFG"),
              "   BBS Name: Night Owl BBS\r\n"
              "Dial Number: 1 (212) 555-0199\r\n"
              " City,State: \r\n"
              "      Local: \r\n"
              "  Same Area: \r\n"
              "  Long Dist: \r\n"
              "    User-ID: ?\r\n"
              "   Password: ?\r\n"
              "Show Logon?: Yes\r\n"
              "Dial Prefix: 9\r\n"
              "Init String: AT&F1 S0=0\r\n");
    EXPECT_EQ(read_file(dir_ / "script-bob" / "TOVA.CFG").substr(0, 23),
              "   BBS Name: Caf\x82 Owl\r\n");
    EXPECT_EQ(read_file(dir_ / "script-alice" / "TOVA.EXE"), kExe);
}

}  // namespace
}  // namespace maintest
