// The form's commands from a script: a template loaded, its answers changed
// as the editors and the rules of the form would change them, printed,
// saved, written as TOVA.CFG and copied onto a drive by the code the form
// runs, with nothing drawn and no terminal.
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cfgtova/model.h"
#include "cfgtova/rules.h"
#include "dos/newimage.h"

namespace cfgtova::script {

// The exit statuses, one for each way a run can fail.
inline constexpr int kDone = 0;
inline constexpr int kOutputFailed = 1;      // standard output could not be written
inline constexpr int kRefused = 2;           // an answer, a name or the template refused
inline constexpr int kConfigNotWritten = 3;  // the error box's 0
inline constexpr int kExeNotCopied = 4;      // the error box's 1
inline constexpr int kConfigNotCopied = 5;   // the error box's 2
inline constexpr int kNotSaved = 6;
inline constexpr int kImageNotMade = 7;

// The key of each question in --set KEY=VALUE, by option number.
inline constexpr std::array<std::string_view, kNumOptions> kKeys{
    "bbs-name", "ask-number", "number",     "city",       "local",  "area",    "ld",  "account",
    "user-id",  "password",   "show-logon", "ask-prefix", "prefix", "use-atz", "init"};

// How text from the command line and standard input is read, and the
// printout written, as the terminal reads keys and shows the form: UTF-8
// where the locale's character set is, else Latin-1.
enum class Charset { Utf8, Latin1 };

// One answer to give: a yes/no option's "yes" or "no", or the code page 437
// bytes of a number or text answer.
struct Change {
    int opt = 0;
    std::string value;
};

struct Request {
    std::optional<std::string> name;      // NAME: NAME.TPL loaded first
    std::vector<std::string> sets;        // each --set KEY=VALUE as given
    std::optional<std::string> password;  // the first line of standard input
    bool print = false;
    bool write_cfg = false;
    std::optional<int> drive;  // --make-disk: 0 A:, 1 B:
    bool format_image = false;
    int image_kib = dos::drives::kDefaultFloppyKib;  // --format-image=SIZE
    std::optional<std::string> save;                 // --save NAME
    Charset charset = Charset::Latin1;
};

// Runs the request on the program's own template: the printout on `out`,
// the progress and every error on `err`, one line each. Every answer and
// name is judged before anything is written. Returns the exit status.
int run(const Request& request, std::FILE* out, std::FILE* err);

// NAME.TPL loaded into the template as F5 loads it, CURTMP naming it with
// its extension. false, with one line on `err`, when NAME is no name the
// prompt takes or its file does not load.
bool load(std::string_view name, std::FILE* err);

// The pieces of a run, each a function of what it is given.

// KEY=VALUE as a change; nullopt and the reason when it is refused.
std::optional<Change> parse_set(std::string_view arg, Charset charset, std::string& error);
// `text` as the answer of option `opt`, if its editor takes every character
// of it, converted to code page 437, and its length.
std::optional<Change> answer(int opt, std::string_view text, Charset charset, std::string& error);
// The answers once the changes are made as an operator makes them going
// down the form with the Down key to the last question changed: each
// question answered where it stands, refused when the answers above it take
// it out of force, and every question in force on the way left by the leave
// rule. The last change of an option counts.
std::optional<Answers> changed(const Answers& from, const std::vector<Change>& changes,
                               std::string& error);
// Code page 437 text as the printout shows it, in `charset`.
std::string shown_text(const char* cp437, Charset charset);

// The questions in force, each with its answer, as the form shows them.
std::vector<std::string> printout(const Answers& answers, Charset charset);

}  // namespace cfgtova::script
