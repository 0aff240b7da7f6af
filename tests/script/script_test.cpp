// The pieces of a scripted run, in-process: answers read from KEY=VALUE and
// judged by the editors' rules, the answers changed down the form by the
// in-force and leave rules, and the printout in the form's words.
#include "cfgtova/script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cfgtova/reset.h"

namespace {

using cfgtova::Answers;
using cfgtova::script::Change;
using cfgtova::script::Charset;

// Gives each test the program's globals in their reset state and reset_, a copy of the answers
// that state holds. Tests change copies of it through apply, so the globals serve only to produce
// the starting point.
class Script : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_globals();
        TMPPTR = &TEMPLATE;
        RSTTMP();
        // Taken after RSTTMP, so the copy holds the answers of a freshly reset template.
        reset_ = cfgtova::current_answers();
    }
    void TearDown() override { reset_globals(); }

    // The changes of `sets` (each KEY=VALUE) applied to `from`; the error
    // of the first refusal, or empty.
    static std::string apply(const Answers& from, const std::vector<std::string>& sets, Answers& to,
                             Charset charset = Charset::Latin1) {
        // Works in two stages, as a command line does: every setting is parsed before a change is
        // applied. A malformed last setting therefore hides a rule refusal among the earlier ones,
        // and on either kind of error `to` is left as the caller passed it.
        std::string error;
        std::vector<Change> changes;
        for (const std::string& s : sets) {
            std::optional<Change> c = cfgtova::script::parse_set(s, charset, error);
            if (!c) return error;
            changes.push_back(*c);
        }
        // The whole list goes in at once, since whether one answer is allowed can depend on
        // another given later in the list.
        std::optional<Answers> a = cfgtova::script::changed(from, changes, error);
        if (!a) return error;
        to = *a;
        return {};
    }

    Answers reset_{};
};

TEST_F(Script, RefusedValuesNameTheKeyAndWhy) {
    struct Case {
        std::string set;
        Charset charset;
        std::string error;
    };
    // Each text limit is tried at one character past it, such as 28 for bbs-name's 27. A value
    // with several refused characters reports the first: "555-ABCD" names 'A'. The NUL case passes
    // its length, 8 bytes of "user-id=" and 3 of value, because a plain literal would end at the
    // NUL.
    const Case cases[] = {
        {"colour=red", Charset::Latin1,
         "--set colour: no question has this key (cfgtova --help lists them)"},
        {"bbs-name", Charset::Latin1, "--set bbs-name: KEY=VALUE expected"},
        {"BBS-NAME=x", Charset::Latin1,
         "--set BBS-NAME: no question has this key (cfgtova --help lists them)"},
        {"password=secret", Charset::Latin1,
         "--set password: never on the command line, where every user of the machine can read "
         "it; give it with --password-stdin"},
        {"show-logon=maybe", Charset::Latin1, "show-logon: yes or no, not 'maybe'"},
        {"account=Yes", Charset::Latin1, "account: yes or no, not 'Yes'"},
        {"number=555-ABCD", Charset::Latin1,
         "number: digits, spaces and # ( ) * - / only, not 'A'"},
        {"local=1+212", Charset::Latin1, "local: digits, spaces and # ( ) * - / only, not '+'"},
        {"user-id=a b", Charset::Latin1, "user-id: no white space, not a space"},
        {"user-id=a\tb", Charset::Latin1, "user-id: no white space, not 0x09"},
        // The bytes the terminal takes for keys of its own, as the form
        // never stores them typed.
        {"bbs-name=two\nlines", Charset::Latin1,
         "bbs-name: no line feed (0x0A), which the form takes for Enter"},
        {"user-id=a\nb", Charset::Latin1,
         "user-id: no line feed (0x0A), which the form takes for Enter"},
        {"bbs-name=a\rb", Charset::Latin1,
         "bbs-name: no carriage return (0x0D), which the form takes for Enter"},
        {"user-id=a\bb", Charset::Latin1,
         "user-id: no Ctrl-H (0x08), which the form takes for Backspace"},
        {"bbs-name=AB\x7f", Charset::Latin1,
         "bbs-name: no DEL (0x7F), which the form takes for Backspace"},
        {"city=AB\x7f", Charset::Utf8, "city: no DEL (0x7F), which the form takes for Backspace"},
        {std::string("user-id=a\0b", 11), Charset::Latin1,
         "user-id: no NUL (0x00), which the form takes for Ctrl+2"},
        {"init=AT\x0c", Charset::Latin1, "init: no Ctrl-L (0x0C), which draws the form anew"},
        {"bbs-name=a\x03", Charset::Latin1,
         "bbs-name: no Ctrl-C (0x03), which ends the form (stty's default interrupt character)"},
        {"city=a\x1c", Charset::Latin1,
         "city: no Ctrl-\\ (0x1C), which ends the form (stty's default quit character)"},
        {"init=AT\x1a", Charset::Latin1, "init: no Ctrl-Z (0x1A), where a DOS text file ends"},
        {"bbs-name=" + std::string(28, 'x'), Charset::Latin1,
         "bbs-name: at most 27 characters, not 28"},
        {"number=" + std::string(21, '5'), Charset::Latin1,
         "number: at most 20 characters, not 21"},
        {"user-id=abcdefghij", Charset::Latin1, "user-id: at most 9 characters, not 10"},
        {"prefix=123", Charset::Latin1, "prefix: at most 2 characters, not 3"},
        {"init=" + std::string(35, 'A'), Charset::Latin1, "init: at most 34 characters, not 35"},
        {"city=Caf\xc3", Charset::Utf8, "city: not valid UTF-8"},
        {"city=5 \xe2\x82\xac", Charset::Utf8, "city: U+20AC is no character of code page 437"},
        {"city=\xa4", Charset::Latin1, "city: U+00A4 is no character of code page 437"},
        // Counted in code page 437 characters, not in bytes of UTF-8.
        {"user-id=" + std::string(5, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         Charset::Utf8, "user-id: at most 9 characters, not 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        // Fresh for each case, so a message left by the previous one cannot satisfy the
        // comparison.
        std::string error;
        // Both halves are needed: the empty result shows the refusal, and the exact text shows it
        // came from the intended rule and not from an earlier check.
        EXPECT_FALSE(cfgtova::script::parse_set(c.set, c.charset, error));
        EXPECT_EQ(error, c.error);
    }
}

// Accepted text is converted from the given charset to code page 437, so the expected values are
// bytes of that page and the same letter gives the same byte from either charset.
TEST_F(Script, TextIsTakenAsTheTerminalTypesIt) {
    struct Case {
        std::string set;
        Charset charset;
        int opt;
        std::string value;
    };
    // é arrives as C3 A9 in UTF-8 or E9 in Latin-1 and is 0x82 in both results; U+263A becomes
    // 0x01. Only the first '=' separates key from value, so "bbs-name=a=b" keeps "a=b". The 34
    // letters for init sit exactly on its limit, the counterpart of the refused 35.
    const Case cases[] = {
        {"bbs-name=Caf\xc3\xa9 \xe2\x98\xba", Charset::Utf8, 0, "Caf\x82 \x01"},
        {"bbs-name=Caf\xe9", Charset::Latin1, 0, "Caf\x82"},
        {"bbs-name=Tab\there", Charset::Latin1, 0, "Tab\there"},
        // Esc, Ctrl-S, Ctrl-Q and the rest reach the form's editor as typed.
        {"init=\x1b\x13\x11\x01\x1d\x1f", Charset::Utf8, 14, "\x1b\x13\x11\x01\x1d\x1f"},
        {"bbs-name=a=b", Charset::Latin1, 0, "a=b"},
        {"bbs-name=", Charset::Latin1, 0, ""},
        {"number=(212) 555-1234 #*/", Charset::Latin1, 2, "(212) 555-1234 #*/"},
        {"user-id=?caf\xc3\xa9", Charset::Utf8, 8, "?caf\x82"},
        {"ask-number=no", Charset::Latin1, 1, "no"},
        {"use-atz=yes", Charset::Latin1, 13, "yes"},
        {"init=" + std::string(34, 'A'), Charset::Latin1, 14, std::string(34, 'A')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        std::string error;
        const std::optional<Change> got = cfgtova::script::parse_set(c.set, c.charset, error);
        // ASSERT rather than EXPECT, because the lines below read through `got`, which must not be
        // empty.
        ASSERT_TRUE(got) << error;
        EXPECT_EQ(got->opt, c.opt);
        EXPECT_EQ(got->value, c.value);
    }
}

// Down the form: each answer where it stands, judged in force by the
// answers above it, then left by the leave rule; the last for a key counts,
// and the order on the command line does not matter.
TEST_F(Script, AnswersAreGivenDownTheForm) {
    struct Case {
        const char* what;
        std::vector<std::string> sets;
        std::string error;
        std::vector<std::pair<int, std::string>> fields;  // option, answer after
    };
    // In the first case number stands before ask-number=no on the command line, yet it is
    // accepted: ask-number is option 1 and is settled before option 2 is judged. In the account
    // case option 9, the password, is expected to be empty although nobody set it, because
    // answering yes and moving on clears its "?".
    const Case cases[] = {
        {"a number once the user no longer chooses",
         {"number=555-0100", "ask-number=no"},
         "",
         {{2, "555-0100"}}},
        {"no number while the user chooses",
         {"number=555"},
         "number: out of force while ask-number is yes",
         {}},
        {"Yes replaces the number",
         {"ask-number=yes", "number=5"},
         "number: out of force while ask-number is yes",
         {}},
        {"no city with one number",
         {"ask-number=no", "city=X"},
         "city: out of force while ask-number is no",
         {}},
        {"an account opens its questions",
         {"account=yes", "user-id=bob", "show-logon=no"},
         "",
         {{8, "bob"}, {9, ""}}},
        {"no user-ID without an account",
         {"user-id=bob"},
         "user-id: out of force while account is no",
         {}},
        {"no logon question without an account",
         {"show-logon=no"},
         "show-logon: out of force while account is no",
         {}},
        {"a user-ID that asks takes the logon question out",
         {"account=yes", "user-id=?x", "show-logon=yes"},
         "show-logon: out of force while user-id begins with ?",
         {}},
        {"a prefix once the user is not asked", {"ask-prefix=no", "prefix=9"}, "", {{12, "9"}}},
        {"no prefix while the user is asked",
         {"prefix=9"},
         "prefix: out of force while ask-prefix is yes",
         {}},
        {"an init string instead of ATZ", {"init=AT&F1", "use-atz=no"}, "", {{14, "AT&F1"}}},
        {"no init string with ATZ", {"init=AT&F1"}, "init: out of force while use-atz is yes", {}},
        {"the last for a key counts",
         {"bbs-name=first", "bbs-name=Night Owl"},
         "",
         {{0, "Night Owl"}}},
        {"an empty answer", {"bbs-name="}, "", {{0, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroed for each case, so no answer of an earlier case can be mistaken for a result of
        // this one.
        Answers a{};
        EXPECT_EQ(apply(reset_, c.sets, a), c.error);
        // Refused cases list no fields, since apply hands back no answers for them.
        for (const auto& [opt, want] : c.fields)
            EXPECT_STREQ(cfgtova::answer_in(a.tmp, opt), want.c_str());
    }

    // What leaving each yes/no question does, as on the form.
    Answers a{};
    // All four questions move away from their reset answers, so each leave rule has to act.
    // show-logon comes before account=yes, which brings it into force, and this works only because
    // the form's order decides.
    ASSERT_EQ(apply(reset_, {"show-logon=no", "account=yes", "use-atz=no", "ask-prefix=no"}, a),
              "");
    EXPECT_STREQ(a.tmp.userid, "");
    EXPECT_STREQ(a.tmp.password, "");
    EXPECT_EQ(a.tmp.showlogon, 0);
    // The logon answer is held twice, as the template's flag and as the question's yes/no, and
    // both must follow the change.
    EXPECT_EQ(a.yesno[option::kShowLogon], 0);
    EXPECT_STREQ(a.tmp.init, "");
    EXPECT_STREQ(a.tmp.prefix, "");
    Answers closed{};
    // Starts from `a`, where the account was yes, so this covers the way back: No puts "?" into
    // both fields again.
    ASSERT_EQ(apply(a, {"account=no"}, closed), "");
    EXPECT_STREQ(closed.tmp.userid, "?");
    EXPECT_STREQ(closed.tmp.password, "?");
    // A template's own answers stay as they are where nothing is set.
    Answers same{};
    ASSERT_EQ(apply(a, {}, same), "");
    // Comparing whole objects covers every member, also those the checks above do not name.
    EXPECT_EQ(std::memcmp(&same, &a, sizeof a), 0);

    // The questions passed on the way down are left as the Down key leaves
    // them, and only those: a file's password beside a user-ID of "?" goes
    // once the account question is passed.
    Answers loaded = reset_;
    // Written straight into the copy, past the rules, to form a state that a loaded file can hold
    // but the form would not leave behind.
    std::strcpy(loaded.tmp.password, "xyz");
    Answers above{}, below{};
    // bbs-name is option 0 and the account question is option 7, so the way down ends before it
    // and "xyz" survives.
    ASSERT_EQ(apply(loaded, {"bbs-name=x"}, above), "");
    EXPECT_STREQ(above.tmp.password, "xyz");
    // ask-prefix is option 11, so the account question is passed on the way. Its answer is still
    // No, and leaving it puts "?" over "xyz".
    ASSERT_EQ(apply(loaded, {"ask-prefix=no"}, below), "");
    EXPECT_STREQ(below.tmp.password, "?");
}

TEST_F(Script, ThePrintoutIsTheFormInForce) {
    // Questions out of force are missing from the list. While the user chooses a number, the city
    // and the three number questions are printed and the single dial number is not. Yes/no
    // questions show their answer even at its reset value; empty text answers show the question
    // alone.
    EXPECT_EQ(
        cfgtova::script::printout(reset_, Charset::Latin1),
        (std::vector<std::string>{
            "Who are we calling?", "Ask user to choose number? Yes", "Where is your BBS located?",
            "What's the local number?", "What's the area number?", "What's the LD number?",
            "Supply already signed-up account? No", "Ask user if dialing prefix needed? Yes",
            "Use \"ATZ\" for modem init string? Yes"}));

    Answers a{};
    // The bbs-name value carries an escape sequence that would clear a terminal's screen if it
    // were printed raw. ask-number=no also swaps the city and area questions for the single
    // number, so the second list differs from the first in shape.
    ASSERT_EQ(apply(reset_,
                    {"bbs-name=Caf\xe9\x1b[2J", "ask-number=no", "number=555", "account=yes",
                     "user-id=bob", "use-atz=no", "init=AT&F"},
                    a),
              "");
    // Bytes show as their glyphs, a control byte too: nothing of an answer
    // reaches a terminal as a control.
    EXPECT_EQ(cfgtova::script::printout(a, Charset::Utf8),
              (std::vector<std::string>{
                  "Who are we calling? Caf\xc3\xa9\xe2\x86\x90[2J", "Ask user to choose number? No",
                  "What number should I dial? 555", "Supply already signed-up account? Yes",
                  "What's the User-ID? bob", "What's the password?",
                  "Show user the logon process? Yes", "Ask user if dialing prefix needed? Yes",
                  "Use \"ATZ\" for modem init string? No", "Init String: AT&F"}));
    // Latin-1 has é but no left arrow, the glyph of byte 0x1B in code page 437, so the arrow
    // becomes '?' while é stays one byte.
    EXPECT_EQ(cfgtova::script::printout(a, Charset::Latin1)[0], "Who are we calling? Caf\xe9?[2J");
}

}  // namespace
