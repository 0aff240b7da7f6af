// The template text file: the writer's exact bytes, the reader's rules, and
// what a failed write leaves behind.
#include "cfgtova/tplfile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>

#include "cfgtova/reset.h"
#include "fixture.h"
#include "tests/support/process.h"

namespace {

const std::array<std::string, 11> kLabels{
    "   BBS Name: ", "Dial Number: ", " City,State: ", "      Local: ",
    "  Same Area: ", "  Long Dist: ", "    User-ID: ", "   Password: ",
    "Show Logon?: ", "Dial Prefix: ", "Init String: ",
};
// The values a reset template writes.
const std::array<std::string, 11> kResetValues{"",  "?", "",    "",  "",   "",
                                               "?", "?", "Yes", "?", "ATZ"};

// The eleven labelled lines of `values`, each ended by `eol`.
std::string tpl(const std::array<std::string, 11>& values, const std::string& eol = "\r\n") {
    std::string s;
    for (std::size_t i = 0; i < values.size(); ++i) s += kLabels[i] + values[i] + eol;
    return s;
}

// The answers as every load must leave them.
void expect_answers_agree() {
    EXPECT_EQ(TMPQUES[1].yesno, TEMPLATE.number[0] == '?');
    EXPECT_EQ(TMPQUES[7].yesno, TEMPLATE.userid[0] != '?');
    EXPECT_EQ(TMPQUES[10].yesno, TEMPLATE.showlogon == 1);
    EXPECT_EQ(TMPQUES[11].yesno, TEMPLATE.prefix[0] == '?');
    EXPECT_EQ(TMPQUES[13].yesno, std::strcmp(TEMPLATE.init, "ATZ") == 0);
}

std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
    return s;
}

}  // namespace

class TplFile : public TemplateTest {
  protected:
    // Loads `bytes` as NAME.TPL and expects success.
    static void load(const std::string& bytes) {
        write_file("NAME.TPL", bytes);
        ASSERT_EQ(LOATMP("NAME"), 1);
    }
};

// A reset template and an empty one, to the byte: every label, then the
// value and CR LF, Show Logon? as Yes or No.
TEST_F(TplFile, WritesEveryLineToTheByte) {
    struct Case {
        const char* name;
        void (*fill)();
        std::array<std::string, 11> values;
    };
    const Case cases[] = {
        {"RESET.TPL", [] { RSTTMP(); }, kResetValues},
        {"TOVA.CFG",
         [] { TEMPLATE = template_{}; },
         {"", "", "", "", "", "", "", "", "No", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fill();
        ASSERT_EQ(WRITMP(c.name), 1);
        EXPECT_EQ(read_file(c.name), tpl(c.values));
        EXPECT_STREQ(CURTMP, c.name);
    }
}

// Code page 437 bytes go out untouched, and a full field is written whole.
TEST_F(TplFile, WritesValuesByteForByte) {
    RSTTMP();
    const std::string board = "\x80\xb0\xdb\xff Caf\x82 " + digits(29);
    std::memcpy(TEMPLATE.bbsname, board.data(), 39);
    std::strcpy(TEMPLATE.init, "AT&F\xe1");
    TEMPLATE.showlogon = 7;  // any non-zero value is Yes
    ASSERT_EQ(WRITMP("HIGH.TPL"), 1);
    EXPECT_EQ(read_file("HIGH.TPL"),
              tpl({board, "?", "", "", "", "", "?", "?", "Yes", "?", "AT&F\xe1"}));
}

TEST_F(TplFile, WriteThenLoadGivesBackEveryFieldAndAnswer) {
    struct Case {
        const char* what;
        std::array<std::string, 10> text;  // bbsname .. init, showlogon apart
        int showlogon;
    };
    const Case cases[] = {
        {"reset defaults", {"", "?", "", "", "", "", "?", "?", "?", "ATZ"}, 1},
        {"every field full, high bytes",
         {std::string(39, '\xb2'), digits(29), "Springfield, \x8e" + digits(25), digits(29),
          digits(29), digits(29), "SYSOP\x99" + digits(3), "p\xe4ss" + digits(5), "9,,",
          "AT&F" + std::string(75, '\xc4')},
         0},
        {"spaces kept at both ends",
         {"  Board  ", " 1-555-0100 ", "City, ST ", "", " 5", "", "?", "?", "", "ATZ "},
         1},
        {"account, no prefix, ask for the number",
         {"Board", "?", "Here", "555-0100", "1-555-0100", "1-800-555-0100", "JOE", "SECRET", "",
          "ATZ"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        template_ want{};
        char* fields[] = {want.bbsname, want.number, want.cityst,   want.local,  want.area,
                          want.ld,      want.userid, want.password, want.prefix, want.init};
        for (int i = 0; i < 10; ++i) std::memcpy(fields[i], c.text[i].data(), c.text[i].size());
        want.showlogon = static_cast<std::int16_t>(c.showlogon);

        TEMPLATE = want;
        ASSERT_EQ(WRITMP("ROUND.TPL"), 1);
        std::memset(&TEMPLATE, 'x', sizeof TEMPLATE);
        ASSERT_EQ(LOATMP("ROUND"), 1);
        EXPECT_EQ(std::memcmp(&TEMPLATE, &want, sizeof want), 0);
        EXPECT_TRUE(holds(TEMPLATE.init, c.text[9]));
        EXPECT_TRUE(holds(TEMPLATE.number, c.text[1]));
        expect_answers_agree();
        EXPECT_STREQ(CURTMP, "ROUND");
    }
}

// One line of an otherwise reset file, and what it loads as.
TEST_F(TplFile, ReaderRules) {
    struct Case {
        int line;
        std::string value;  // as it stands after the label
        char* field;        // nullptr for Show Logon?
        std::string want;
        int option;  // whose answer is checked, -1 for none
        int answer;
    };
    const std::string n50 = digits(50);
    const Case cases[] = {
        {1, "?", TEMPLATE.number, "?", 1, 1},
        {1, "", TEMPLATE.number, "", 1, 0},
        {1, "555-0100", TEMPLATE.number, "555-0100", 1, 0},
        {1, "?5", TEMPLATE.number, "?5", 1, 1},
        {1, " 555", TEMPLATE.number, " 555", 1, 0},  // two spaces after the colon
        {1, "12\r34", TEMPLATE.number, "12", 1, 0},  // a lone CR ends the value
        {6, "?", TEMPLATE.userid, "?", 7, 0},
        {6, "", TEMPLATE.userid, "", 7, 1},
        {6, "SYSOP", TEMPLATE.userid, "SYSOP", 7, 1},
        {7, "", TEMPLATE.password, "", -1, 0},
        {8, "No", nullptr, "", 10, 0},
        {8, "no", nullptr, "", 10, 0},
        {8, "N", nullptr, "", 10, 0},
        {8, "Nope", nullptr, "", 10, 0},
        {8, "nah", nullptr, "", 10, 0},
        {8, "Yes", nullptr, "", 10, 1},
        {8, "0", nullptr, "", 10, 1},
        {8, " No", nullptr, "", 10, 1},
        {8, "", nullptr, "", 10, 1},
        {9, "?", TEMPLATE.prefix, "?", 11, 1},
        {9, "9", TEMPLATE.prefix, "9", 11, 0},
        {9, "", TEMPLATE.prefix, "", 11, 0},
        {10, "ATZ", TEMPLATE.init, "ATZ", 13, 1},
        {10, "", TEMPLATE.init, "", 13, 0},
        {10, "AT", TEMPLATE.init, "AT", 13, 0},
        {10, "atz", TEMPLATE.init, "atz", 13, 0},
        {10, "ATZ ", TEMPLATE.init, "ATZ ", 13, 0},
        {0, "Board  ", TEMPLATE.bbsname, "Board  ", -1, 0},
        // Values longer than their field are cut one short of its size.
        {0, n50, TEMPLATE.bbsname, n50.substr(0, 39), -1, 0},
        {1, n50, TEMPLATE.number, n50.substr(0, 29), 1, 0},
        {2, n50, TEMPLATE.cityst, n50.substr(0, 39), -1, 0},
        {3, n50, TEMPLATE.local, n50.substr(0, 29), -1, 0},
        {4, n50, TEMPLATE.area, n50.substr(0, 29), -1, 0},
        {5, n50, TEMPLATE.ld, n50.substr(0, 29), -1, 0},
        {6, digits(12), TEMPLATE.userid, digits(9), 7, 1},
        {7, digits(12), TEMPLATE.password, digits(9), -1, 0},
        {9, "12345", TEMPLATE.prefix, "123", 11, 0},
        {10, digits(100), TEMPLATE.init, digits(79), 13, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line + 1) + " value \"" + c.value + "\"");
        reset_program();
        TMPPTR = &TEMPLATE;
        std::array<std::string, 11> values = kResetValues;
        values[c.line] = c.value;
        load(tpl(values));
        if (c.field != nullptr) {
            EXPECT_EQ(std::string(c.field), c.want);
        } else {
            EXPECT_EQ(TEMPLATE.showlogon, c.answer);
        }
        if (c.option >= 0) {
            EXPECT_EQ(TMPQUES[c.option].yesno, c.answer);
        }
        expect_answers_agree();
    }
}

TEST_F(TplFile, LfLineEndsLoadLikeCrLf) {
    const std::array<std::string, 11> values{"Board", "555-0100", "City", "1", "2",   "3",
                                             "JOE",   "PW",       "No",   "9", "AT&F"};
    load(tpl(values, "\n"));
    const template_ lf = TEMPLATE;
    const int opt13 = TMPQUES[13].yesno;
    load(tpl(values, "\r\n"));
    EXPECT_EQ(std::memcmp(&TEMPLATE, &lf, sizeof lf), 0);
    EXPECT_EQ(TMPQUES[13].yesno, opt13);
    EXPECT_TRUE(holds(TEMPLATE.init, "AT&F"));
    EXPECT_TRUE(holds(TEMPLATE.userid, "JOE"));
}

TEST_F(TplFile, ShortFilesKeepTheResetValuesOfWhatTheyLack) {
    RSTTMP();
    const template_ reset = TEMPLATE;

    std::memset(&TEMPLATE, 'x', sizeof TEMPLATE);
    CUROPT = 4;
    load("");
    EXPECT_EQ(std::memcmp(&TEMPLATE, &reset, sizeof reset), 0);
    EXPECT_STREQ(CURTMP, "NAME");
    EXPECT_EQ(CUROPT, 0);
    expect_answers_agree();

    load("   BBS Name: Board\r\nDial Number: 555\r\n City,State: Town");  // no final line end
    EXPECT_TRUE(holds(TEMPLATE.bbsname, "Board"));
    EXPECT_TRUE(holds(TEMPLATE.number, "555"));
    EXPECT_TRUE(holds(TEMPLATE.cityst, "Town"));
    EXPECT_TRUE(holds(TEMPLATE.userid, "?"));
    EXPECT_TRUE(holds(TEMPLATE.prefix, "?"));
    EXPECT_TRUE(holds(TEMPLATE.init, "ATZ"));
    EXPECT_EQ(TEMPLATE.showlogon, 1);
    expect_answers_agree();
}

// Lines count by position only: labels are never looked at, and lines
// after the eleventh are ignored.
TEST_F(TplFile, LinesArePositional) {
    std::array<std::string, 11> values = kResetValues;
    values[10] = "AT&F";
    std::string bytes = tpl(values);
    bytes.replace(0, 13, "Dial Number: ");
    bytes += "Init String: ATZ\r\n   BBS Name: Other\r\n";
    load(bytes);
    EXPECT_TRUE(holds(TEMPLATE.bbsname, ""));
    EXPECT_TRUE(holds(TEMPLATE.init, "AT&F"));
    EXPECT_EQ(TMPQUES[13].yesno, 0);

    load("Init String: first\r\n" + tpl(kResetValues).substr(15));
    EXPECT_TRUE(holds(TEMPLATE.bbsname, "first"));
}

// fgets(linbuf, 128) in text mode: 127 characters a read, CR LF counted as
// the one LF it becomes.
TEST_F(TplFile, LongLinesAreReadInPieces) {
    const std::string v = digits(150);
    load(kLabels[0] + v + "\r\n" + tpl(kResetValues).substr(15));
    // First read: label and v[0..113]; second: v[114..149] and the line end,
    // whose value starts 13 characters in. The real line 2 then lands in
    // field 3, and so on down.
    EXPECT_TRUE(holds(TEMPLATE.bbsname, v.substr(0, 39)));
    EXPECT_TRUE(holds(TEMPLATE.number, v.substr(127, 23)));
    EXPECT_EQ(TMPQUES[1].yesno, 0);
    EXPECT_TRUE(holds(TEMPLATE.cityst, "?"));  // "Dial Number: ?"
    EXPECT_TRUE(holds(TEMPLATE.userid, ""));   // "  Long Dist: "
    EXPECT_TRUE(holds(TEMPLATE.password, "?"));
    EXPECT_EQ(TEMPLATE.showlogon, 1);
    EXPECT_TRUE(holds(TEMPLATE.prefix, "Yes"));  // "Show Logon?: Yes"
    EXPECT_TRUE(holds(TEMPLATE.init, "?"));      // "Dial Prefix: ?"; the last line is lost
    expect_answers_agree();

    // 127 characters and CR LF: the LF alone is the next piece, too short
    // to hold a value.
    load(kLabels[0] + digits(114) + "\r\nDial Number: 5\r\n");
    EXPECT_TRUE(holds(TEMPLATE.number, ""));
    EXPECT_TRUE(holds(TEMPLATE.cityst, "5"));

    // 126 characters and CR LF fit one read.
    load(kLabels[0] + digits(113) + "\r\nDial Number: 5\r\n");
    EXPECT_TRUE(holds(TEMPLATE.number, "5"));
    EXPECT_TRUE(holds(TEMPLATE.cityst, ""));
}

// A line too short to reach the value position yields an empty value, not
// what an earlier, longer line left in the line buffer.
TEST_F(TplFile, ShortLinesYieldEmptyValues) {
    load(kLabels[0] + digits(60) +
         "\r\nDial\r\n\r\nLocal:\n  Same Area:\r\n  Long Dist: 7\r\nx\r\n");
    EXPECT_TRUE(holds(TEMPLATE.bbsname, digits(39)));
    EXPECT_TRUE(holds(TEMPLATE.number, ""));
    EXPECT_EQ(TMPQUES[1].yesno, 0);
    EXPECT_TRUE(holds(TEMPLATE.cityst, ""));
    EXPECT_TRUE(holds(TEMPLATE.local, ""));
    EXPECT_TRUE(holds(TEMPLATE.area, ""));
    EXPECT_TRUE(holds(TEMPLATE.ld, "7"));
    EXPECT_TRUE(holds(TEMPLATE.userid, ""));
    EXPECT_EQ(TMPQUES[7].yesno, 1);
}

TEST_F(TplFile, NulBytesEndAValueButNotTheLine) {
    using namespace std::string_literals;
    load(
        "   BBS Name: AB\0CD\r\n"s  // the value stops at the NUL
        "Dial\0Number: 12345\r\n"s  // a NUL inside the label is no matter
        "\0\r\n"s                   // too short for a value
        "      Local: 1\0"s +
        std::string(200, '\0') + "\r\n"s  // read in pieces
        + "  Long Dist: 2\r\n"s);
    EXPECT_TRUE(holds(TEMPLATE.bbsname, "AB"));
    EXPECT_TRUE(holds(TEMPLATE.number, "12345"));
    EXPECT_TRUE(holds(TEMPLATE.cityst, ""));
    EXPECT_TRUE(holds(TEMPLATE.local, "1"));
    // 216 characters after the NUL-laden line's start: pieces of 127 and 89.
    EXPECT_TRUE(holds(TEMPLATE.area, ""));
    EXPECT_TRUE(holds(TEMPLATE.ld, "2"));
}

// DOS text mode ends a file at its first Ctrl-Z: nothing from it on is read,
// neither the rest of its line nor the lines after it.
TEST_F(TplFile, CtrlZEndsTheFile) {
    using namespace std::string_literals;
    std::array<std::string, 11> full{"Board", "555-0100", "City", "1", "2",   "3",
                                     "JOE",   "PW",       "No",   "9", "AT&F"};
    const std::string cut_at_init = tpl(full).substr(0, tpl(full).rfind("AT&F"));
    struct Case {
        const char* what;
        std::string bytes;
        std::string bbsname, cityst, init;
        int showlogon;
    };
    const Case cases[] = {
        {"an editor's Ctrl-Z after the last line", tpl(full) + "\x1a", "Board", "City", "AT&F", 0},
        {"Ctrl-Z right after a value",
         tpl(kResetValues).substr(0, tpl(kResetValues).size() - 2) + "\x1a\r\n", "", "", "ATZ", 1},
        {"Ctrl-Z in place of the init string", cut_at_init + "\x1a" + "AT&F\r\n", "Board", "City",
         "", 0},
        {"Ctrl-Z after line 2",
         tpl(full).substr(0, tpl(full).find(kLabels[2])) + "\x1a" +
             tpl(full).substr(tpl(full).find(kLabels[2])),
         "Board", "", "ATZ", 1},
        {"Ctrl-Z inside the board name", "   BBS Name: Bo\x1ard\r\n"s + tpl(full).substr(20), "Bo",
         "", "ATZ", 1},
        {"Ctrl-Z after a CR", "   BBS Name: Board\r\x1a\n City,State: City\r\n", "Board", "", "ATZ",
         1},
        {"Ctrl-Z first", "\x1a" + tpl(full), "", "", "ATZ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.bytes);
        EXPECT_TRUE(holds(TEMPLATE.bbsname, c.bbsname));
        EXPECT_TRUE(holds(TEMPLATE.cityst, c.cityst));
        EXPECT_TRUE(holds(TEMPLATE.init, c.init));
        EXPECT_EQ(TEMPLATE.showlogon, c.showlogon);
        expect_answers_agree();
    }
}

TEST_F(TplFile, AFailedLoadChangesNothing) {
    RSTTMP();
    std::strcpy(TEMPLATE.bbsname, "Board");
    std::strcpy(TEMPLATE.number, "555");
    TMPQUES[1].yesno = 0;
    TMPQUES[4].yesno = 3;
    CUROPT = kNoOption;
    OPTIDX = 2;
    std::strcpy(CURTMP, "KEEP.TPL");
    const template_ before = TEMPLATE;
    const auto ques = TMPQUES;

    std::filesystem::create_directory("DIR.TPL");
    write_file("NINECHARS.TPL", tpl(kResetValues));
    for (const char* name : {"MISSING", "DIR", "NINECHARS", "NAME.TPL"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LOATMP(name), 0);
        EXPECT_EQ(std::memcmp(&TEMPLATE, &before, sizeof before), 0);
        for (int i = 0; i < kNumOptions; ++i) EXPECT_EQ(TMPQUES[i].yesno, ques[i].yesno) << i;
        EXPECT_EQ(CUROPT, kNoOption);
        EXPECT_EQ(OPTIDX, 2);
        EXPECT_STREQ(CURTMP, "KEEP.TPL");
    }
}

TEST_F(TplFile, NamesIgnoreLetterCase) {
    std::array<std::string, 11> values = kResetValues;
    values[0] = "Lower";
    write_file("demo.tpl", tpl(values));
    ASSERT_EQ(LOATMP("DEMO"), 1);
    EXPECT_TRUE(holds(TEMPLATE.bbsname, "Lower"));
    EXPECT_STREQ(CURTMP, "DEMO");

    std::strcpy(TEMPLATE.bbsname, "Upper");
    ASSERT_EQ(WRITMP("DEMO.TPL"), 1);
    ASSERT_EQ(WRITMP("TOVA.CFG"), 1);
    EXPECT_EQ(entries(), (std::vector<std::string>{"TOVA.CFG", "demo.tpl"}));
    values[0] = "Upper";
    EXPECT_EQ(read_file("demo.tpl"), tpl(values));
    EXPECT_EQ(read_file("TOVA.CFG"), tpl(values));
}

// A full disk part way through: the earlier file stays whole, the name on
// the title line stays, and no temporary is left.
TEST_F(TplFile, AWriteThatFailsPartWayKeepsTheOldFile) {
    const std::string old = "the earlier template, whole\r\n";
    write_file("OLD.TPL", old);
    RSTTMP();
    std::memset(TEMPLATE.init, 'A', 79);  // well over the limit below
    std::strcpy(CURTMP, "OLD.TPL");
    std::strcpy(TEMPLATE.bbsname, "New");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool refused = WRITMP("OLD.TPL") == 0 && WRITMP("TOVA.CFG") == 0;
        const bool unchanged = std::strcmp(CURTMP, "OLD.TPL") == 0;
        ::_exit(refused && unchanged ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "WRITMP reported success or changed CURTMP";
    EXPECT_EQ(read_file("OLD.TPL"), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"OLD.TPL"});

    // Without the limit the same write goes through.
    ASSERT_EQ(WRITMP("OLD.TPL"), 1);
    EXPECT_NE(read_file("OLD.TPL"), old);
}

TEST_F(TplFile, AWriteThatCannotBePutInPlaceIsReported) {
    RSTTMP();
    std::strcpy(CURTMP, "KEEP.TPL");
    std::filesystem::create_directory("tova.cfg");
    EXPECT_EQ(WRITMP("TOVA.CFG"), 0);
    EXPECT_EQ(WRITMP("FOURTEENCHARS."), 0);  // would not fit CURTMP
    EXPECT_EQ(WRITMP(""), 0);
    EXPECT_STREQ(CURTMP, "KEEP.TPL");
    EXPECT_EQ(entries(), std::vector<std::string>{"tova.cfg"});
}

// Save and Make a Disk's TOVA.CFG as a user without root's rights: a file
// that user may not write fails as a failed open does, bytes, mode and the
// title's name kept; the user's own file in a folder closed to new files is
// written in place, and a write that fails there is reported.
TEST_F(TplFile, AnotherUsersRightsDecideTheWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    using support::kNobody;
    const std::filesystem::path here = std::filesystem::current_path();
    ASSERT_EQ(::chmod(here.c_str(), 0755), 0);
    const std::string old = "the earlier file\r\n";
    struct Case {
        const char* file;
        mode_t mode;
        bool folder_is_nobodys;
        bool limited;  // writes past 100 bytes fail
        int result;
    };
    const Case cases[] = {
        {"KEEP.TPL", 0444, true, false, 0},  {"TOVA.CFG", 0444, true, false, 0},
        {"TOVA.CFG", 0444, false, false, 0}, {"OWN.TPL", 0640, false, false, 1},
        {"OWN.TPL", 0640, false, true, 0},
    };
    RSTTMP();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.limited ? " limited" : ""));
        ASSERT_EQ(::chown(here.c_str(), c.folder_is_nobodys ? kNobody : 0, 0), 0);
        write_file(c.file, old);
        ASSERT_EQ(::chown(c.file, kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(c.file, c.mode), 0);
        std::strcpy(CURTMP, "BEFORE.TPL");
        const std::optional<int> got = support::as_nobody([&] {
            if (c.limited) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{100, 100};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            const int result = WRITMP(c.file);
            return result * 2 + (std::strcmp(CURTMP, result == 1 ? c.file : "BEFORE.TPL") == 0);
        });
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.result * 2 + 1) << "WRITMP's result, then CURTMP";
        struct stat st {};
        ASSERT_EQ(::stat(c.file, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.result == 1) {
            EXPECT_EQ(read_file(c.file), tpl(kResetValues));
        } else if (!c.limited) {
            EXPECT_EQ(read_file(c.file), old);
        }
        EXPECT_EQ(entries(), std::vector<std::string>{c.file});
        ::unlink(c.file);
    }
    ASSERT_EQ(::chown(here.c_str(), 0, 0), 0);
}
