// The title line and the Load and Save name prompt, headless in a scratch
// folder.
#include "cfgtova/loadsave.h"

#include <cstring>
#include <optional>

#include "base/ascii.h"
#include "cfgtova/navigate.h"
#include "cfgtova/optdraw.h"
#include "dos/files.h"
#include "tests/disk/command_fixture.h"

namespace {

using namespace disktest;

class LoadSave : public Commands {
  protected:
    static std::string title() { return row(pc::display(), 0, 21, 34); }
    std::vector<pc::BiosKey> keys(std::initializer_list<std::vector<pc::BiosKey>> parts) {
        std::vector<pc::BiosKey> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    // Makes option `opt` current, as moving there would.
    static void go_to(int opt) {
        int old = CUROPT;
        CUROPT = opt;
        PRTOPT(old);
        CRSPOS();
    }
};

TEST_F(LoadSave, TitleAtStart) {
    EXPECT_EQ(title(), "(unnamed) ▀▀▀▀");
    EXPECT_TRUE(attrs_are(pc::display(), 0, 21, 30, 0x30));
    EXPECT_TRUE(attrs_are(pc::display(), 0, 31, 50, 0x1B));
}

TEST_F(LoadSave, NamePromptRules) {
    // Backspace on nothing, "_" first, Esc, function and cursor keys and a
    // byte above 0x7F are refused; lower case comes out upper case; "_&$"
    // follow a letter; a ninth character is ignored.
    auto script = keys({{kBksp},
                        typed("_&$"),
                        typed("my"),
                        {kEsc, kF1, kF5, kUp, kLeft, keys::ascii(0xE9)},
                        typed("$tpl_&9xyz")});
    go_to(3);
    ASSERT_FALSE(run(SAVE, script));  // still asking
    const auto& s = last_seen();
    EXPECT_EQ(row(s, 0, 21, 34), "MY$TPL_& ▀▀▀▀▀");
    EXPECT_TRUE(attrs_are(s, 0, 21, 29, 0x30));
    EXPECT_TRUE(attrs_are(s, 0, 30, 33, 0x1B));
    EXPECT_EQ(host.cursors.back(), (pc::CursorPos{0, 29}));
    EXPECT_EQ(CUROPT, kNoOption);
    EXPECT_EQ(host.bells(), 0) << "a refused key makes no sound";
    // The option that was current lost its highlight when the prompt opened.
    EXPECT_NE(hosts::attr_at(s, TMPOPTS[3].ax, TMPOPTS[3].ay), 0x70);
}

TEST_F(LoadSave, SaveWritesTheUpperCaseNameAndKeepsTheOption) {
    std::strcpy(TEMPLATE.bbsname, "Night Owl");
    go_to(3);
    ASSERT_TRUE(run(SAVE, keys({typed("owl_1"), {kEnter}})));
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"OWL_1.TPL", "a", "b"}));
    EXPECT_EQ(read_file(dir_ / "OWL_1.TPL").rfind("   BBS Name: Night Owl\r\n", 0), 0u);
    EXPECT_EQ(CURTMP, std::string("OWL_1.TPL"));
    EXPECT_EQ(title(), "OWL_1.TPL ▀▀▀▀");
    EXPECT_EQ(CUROPT, 3);
    EXPECT_EQ(hosts::attr_at(pc::display(), TMPOPTS[3].ax, TMPOPTS[3].ay), 0x70);

    // Saving again over a file of that name in another letter case.
    fs::rename(dir_ / "OWL_1.TPL", dir_ / "owl_1.tpl");
    std::strcpy(TEMPLATE.bbsname, "Day Owl");
    ASSERT_TRUE(run(SAVE, keys({typed("OWL_1"), {kEnter}})));
    EXPECT_EQ(entries(dir_).size(), 3u);
    EXPECT_EQ(read_file(fs::path(dir_) / *dos::files::resolve("OWL_1.TPL", dir_)).substr(0, 20),
              "   BBS Name: Day Owl");
}

// prompt_name, which names on the command line are judged by, is the
// prompt's rule: a name it gives is the one typing it saves under, and a
// name it refuses loses a character when typed.
TEST_F(LoadSave, PromptNameIsWhatTypingInThePromptGives) {
    const char* names[] = {"owl",  "OWL_1&$", "9lives",    "a",        "abcdefgh", "abcdefghi",
                           "_owl", "&",       "night-owl", "new user", "caf\x82",  "owl.tpl"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string upper = name;
        for (char& c : upper) c = base::ascii_upper(c);
        CURTMP[0] = 0;
        ASSERT_TRUE(run(SAVE, keys({typed(name), {kEnter}})));
        const std::string saved(CURTMP);
        const std::optional<std::string> rule = cfgtova::prompt_name(name);
        if (rule) {
            EXPECT_EQ(*rule, upper);
            EXPECT_EQ(saved, upper + ".TPL");
        } else {
            EXPECT_NE(saved, upper + ".TPL");
        }
    }
    EXPECT_FALSE(cfgtova::prompt_name(""));
}

TEST_F(LoadSave, SaveThatFailsKeepsThePromptAndRetriesWithANewExtension) {
    fs::create_directory(dir_ / "ABC.TPL");  // the file cannot be put there
    const std::string before = CURTMP;
    ASSERT_TRUE(run(SAVE, keys({typed("abc"), {kEnter, kBksp}, typed("d"), {kEnter}})));
    EXPECT_EQ(CURTMP, std::string("ABD.TPL"));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "ABD.TPL"));
    EXPECT_TRUE(fs::is_directory(dir_ / "ABC.TPL"));
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"ABC.TPL", "ABD.TPL", "a", "b"}));
    // After the failed Enter the prompt still showed the name as typed, and
    // the bell rang, as for a Tab with nothing to offer.
    EXPECT_EQ(row(host.screens[4], 0, 21, 29), "ABC      ");
    EXPECT_EQ(host.bells(), 1);
    EXPECT_EQ(before, "(unnamed)");
}

// Root saving in a folder of another user's whose template is that user's
// link to a file of root's: the link is not followed, and the save fails
// as for a file root may not write.
TEST_F(LoadSave, SaveFollowsNoLinkOfAnotherUserIntoRootsFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user";
    const support::TempDir vault;
    ASSERT_FALSE(vault.path().empty());
    const fs::path secret = vault.path() / "secret";
    write_file(secret, "root's own");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(::chown(dir_.c_str(), support::kNobody, support::kNobody), 0);
    fs::create_symlink(secret, dir_ / "ABC.TPL");
    ASSERT_EQ(::lchown((dir_ / "ABC.TPL").c_str(), support::kNobody, support::kNobody), 0);
    EXPECT_FALSE(run(SAVE, keys({typed("abc"), {kEnter}}))) << "the prompt stays open";
    EXPECT_EQ(row(last_seen(), 0, 21, 29), "ABC      ");
    EXPECT_EQ(read_file(secret), "root's own");
    EXPECT_EQ(CURTMP, std::string("(unnamed)"));
    EXPECT_EQ(fs::read_symlink(dir_ / "ABC.TPL"), secret);
}

TEST_F(LoadSave, LoadFindsTheFileInAnyCaseAndResetsFirst) {
    write_file(dir_ / "night.tpl",
               "   BBS Name: Night Owl\r\nDial Number: 555-1234\r\n City,State: Elm, XY\r\n");
    std::strcpy(TEMPLATE.ld, "stale");
    go_to(4);
    ASSERT_TRUE(run(LOAD, keys({typed("Night"), {kEnter}})));
    EXPECT_STREQ(TEMPLATE.bbsname, "Night Owl");
    EXPECT_STREQ(TEMPLATE.number, "555-1234");
    EXPECT_STREQ(TEMPLATE.ld, "");       // reset, the file has no such line
    EXPECT_STREQ(TEMPLATE.init, "ATZ");  // reset value kept
    EXPECT_EQ(TMPQUES[1].yesno, 0);
    EXPECT_EQ(CURTMP, std::string("NIGHT.TPL"));
    EXPECT_EQ(title(), "NIGHT.TPL ▀▀▀▀");
    EXPECT_EQ(host.bells(), 0);
    EXPECT_EQ(CUROPT, 0);
    // The whole form drawn again: option 2 came into force with the number.
    EXPECT_EQ(TMPOPTS[2].on, 1);
    EXPECT_EQ(row(pc::display(), TMPOPTS[2].ay, TMPOPTS[2].ax, TMPOPTS[2].ax + 7), "555-1234");
}

TEST_F(LoadSave, LoadOfAMissingNameKeepsThePromptOpen) {
    std::strcpy(TEMPLATE.bbsname, "Kept");
    PRTALL();
    CRSPOS();
    const auto form = pc::display();
    auto script = keys({typed("nofile"), {kEnter}, std::vector<pc::BiosKey>(6, kBksp), {kEnter}});
    ASSERT_TRUE(run(LOAD, script));
    // The wait after the failed Enter still showed the prompt with the name.
    EXPECT_EQ(row(host.screens[7], 0, 21, 34), "NOFILE   ▀▀▀▀▀");
    EXPECT_EQ(host.bells(), 1) << "the failed Enter rings, the cancel does not";
    EXPECT_EQ(host.last_bell_divisor(), 0x0700);
    EXPECT_STREQ(TEMPLATE.bbsname, "Kept");
    EXPECT_EQ(CURTMP, std::string("(unnamed)"));
    EXPECT_EQ(hosts::dump_screen(pc::display()), hosts::dump_screen(form));
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"a", "b"}));
}

TEST_F(LoadSave, EnterOnAnEmptyPromptPutsEverythingBack) {
    go_to(7);
    const auto form = pc::display();
    const template_ before = TEMPLATE;
    for (auto command : {LOAD, SAVE}) {
        ASSERT_TRUE(run(command, {kEnter}));
        EXPECT_EQ(hosts::dump_screen(pc::display()), hosts::dump_screen(form));
        EXPECT_EQ(CUROPT, 7);
        EXPECT_EQ(std::memcmp(&before, &TEMPLATE, sizeof before), 0);
    }
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"a", "b"}));
}

TEST_F(LoadSave, SavedTemplateLoadsBack) {
    std::strcpy(TEMPLATE.bbsname, "Round Trip");
    std::strcpy(TEMPLATE.userid, "SYSOP");
    TMPQUES[7].yesno = 1;
    ASSERT_TRUE(run(SAVE, keys({typed("trip"), {kEnter}})));
    std::strcpy(TEMPLATE.bbsname, "changed");
    ASSERT_TRUE(run(LOAD, keys({typed("TRIP"), {kEnter}})));
    EXPECT_STREQ(TEMPLATE.bbsname, "Round Trip");
    EXPECT_STREQ(TEMPLATE.userid, "SYSOP");
    EXPECT_EQ(TMPQUES[7].yesno, 1);
    EXPECT_EQ(title(), "TRIP.TPL ▀▀▀▀▀");
}

// Tab and Shift+Tab in the prompt, against a folder of templates whose
// names sort as 12345678, AB, ALPHA, ALPINE, A_B, BETA; the folder's other
// entries are never offered.
class Completion : public LoadSave {
  protected:
    void SetUp() override {
        LoadSave::SetUp();
        for (const char* f : {"alpha.tpl", "ALPINE.TPL", "Ab.Tpl", "A_B.TPL", "beta.TPL",
                              "12345678.TPL", "ab.tpl", "ZIP.TXT", "_Z.TPL", "ZOOLOGIST.TPL"})
            write_file(dir_ / f, "   BBS Name: From " + std::string(f) + "\r\n");
        fs::create_directory(dir_ / "ZDIR.TPL");
        fs::create_symlink("nowhere.tpl", dir_ / "ZLINK.TPL");
    }
};

inline const pc::BiosKey kShiftTab = keys::kShiftTab;

TEST_F(Completion, TabAndShiftTabStepThroughTheNamesTyped) {
    struct Case {
        const char* typed;  // before the keys
        std::vector<pc::BiosKey> keys;
        const char* shown;  // the prompt's nine cells afterwards
        int bells;
    };
    const std::vector<pc::BiosKey> tab{kTab}, tab2{kTab, kTab};
    const std::vector<Case> cases{
        {"", tab, "12345678 ", 0},
        {"a", tab, "AB       ", 0},  // two spellings of AB, one name
        {"a", tab2, "ALPHA    ", 0},
        {"A", {kTab, kTab, kTab, kTab}, "A_B      ", 0},
        {"A", {kTab, kTab, kTab, kTab, kTab}, "AB       ", 0},  // wraps round
        {"A", {kShiftTab}, "A_B      ", 0},                     // starts from the end
        {"A", {kTab, kShiftTab}, "A_B      ", 0},               // back past the first
        {"A", {kTab, kTab, kTab, kShiftTab}, "ALPHA    ", 0},
        {"ALP", {kTab, kBksp}, "ALPH     ", 0},                   // Backspace edits it
        {"ALP", {kTab, keys::ascii('x')}, "ALPHAX   ", 0},        // typing goes on after it
        {"ALP", {kTab, keys::ascii('x'), kTab}, "ALPHAX   ", 1},  // a new cycle, for ALPHAX
        {"A", {kTab, kEsc, kTab, kTab}, "AB       ", 0},          // Esc ends the cycle: only AB
        {"A", {kTab, kUp, kTab}, "AB       ", 0},                 // so does a cursor key
        {"12345678", tab, "12345678 ", 0},                        // the name itself
        {"B", tab2, "BETA     ", 0},                              // the only one, again
        {"Z", tab2, "Z        ", 2},  // no file, folder or dangling link offered
        {"ABC", tab, "ABC      ", 1},
    };
    for (auto command : {LOAD, SAVE}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(command == LOAD ? "Load " : "Save ") + "typed \"" + c.typed +
                         "\" then " + std::to_string(c.keys.size()) + " keys, want " + c.shown);
            host.forget();
            const int bells = host.bells();
            auto script = keys({typed(c.typed), c.keys});
            const std::size_t seen = script.size();
            // Then the prompt cleared and cancelled.
            script.insert(script.end(), 9, kBksp);
            script.push_back(kEnter);
            ASSERT_TRUE(run(command, script));
            const auto& s = host.screens.at(seen);
            EXPECT_EQ(row(s, 0, 21, 29), c.shown);
            EXPECT_EQ(row(s, 0, 30, 34), "▀▀▀▀▀");
            EXPECT_TRUE(attrs_are(s, 0, 21, 29, 0x30));
            const auto length = std::string_view(c.shown).find(' ');
            EXPECT_EQ(host.cursors.at(seen), (pc::CursorPos{0, std::uint8_t(21 + length)}));
            EXPECT_EQ(host.bells() - bells, c.bells);
            EXPECT_EQ(CURTMP, std::string("(unnamed)"));
        }
    }
    EXPECT_EQ(host.last_bell_divisor(), 0x0700);  // the PC's bell, as PRINTF rings it
}

TEST_F(Completion, EnterLoadsOrSavesTheCompletedName) {
    ASSERT_TRUE(run(LOAD, {keys::ascii('b'), kTab, kEnter}));
    EXPECT_EQ(CURTMP, std::string("BETA.TPL"));
    EXPECT_STREQ(TEMPLATE.bbsname, "From beta.TPL");

    // Saved over the file it was completed from, in the file's spelling.
    ASSERT_TRUE(run(SAVE, {keys::ascii('a'), kTab, kTab, kEnter}));
    EXPECT_EQ(CURTMP, std::string("ALPHA.TPL"));
    EXPECT_EQ(read_file(dir_ / "alpha.tpl").rfind("   BBS Name: From beta.TPL\r\n", 0), 0u);
}

// What Tab offers, Enter opens: a folder of the name's upper-case spelling
// is not the template beside it.
TEST_F(Completion, TabOffersWhatEnterLoads) {
    fs::create_directory(dir_ / "NIGHT.TPL");
    write_file(dir_ / "night.tpl", "   BBS Name: Night Owl\r\n");
    ASSERT_TRUE(run(LOAD, {keys::ascii('n'), kTab, kEnter}));
    EXPECT_EQ(CURTMP, std::string("NIGHT.TPL"));
    EXPECT_STREQ(TEMPLATE.bbsname, "Night Owl");
    EXPECT_EQ(host.bells(), 0);
    // Saved back into the file, the folder left alone.
    ASSERT_TRUE(run(SAVE, {keys::ascii('n'), kTab, kEnter}));
    EXPECT_EQ(read_file(dir_ / "night.tpl").rfind("   BBS Name: Night Owl\r\n", 0), 0u);
    EXPECT_TRUE(fs::is_empty(dir_ / "NIGHT.TPL"));
}

TEST_F(Completion, TheFolderIsReadWhenTheCycleStarts) {
    ASSERT_TRUE(run(LOAD, {keys::ascii('N'), kTab, kBksp, kEnter}));
    EXPECT_EQ(host.bells(), 1);
    // Saved a moment ago, offered at once.
    ASSERT_TRUE(run(SAVE, keys({typed("new1"), {kEnter}})));
    ASSERT_FALSE(run(LOAD, {keys::ascii('N'), kTab}));
    EXPECT_EQ(row(last_seen(), 0, 21, 29), "NEW1     ");
    EXPECT_EQ(host.bells(), 1);
}

}  // namespace
