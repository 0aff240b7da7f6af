// Answers are judged by the form's own rules: the editors' character tests
// and room, the name prompt's rule, the in-force and leave rules. The files
// are written by the template writer and copied by Make a Disk's copy, so a
// disk made from a script is the disk the form makes for the same answers.
#include "cfgtova/script.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "base/printable.h"
#include "base/utf8.h"
#include "cfgtova/editors.h"
#include "cfgtova/loadsave.h"
#include "cfgtova/mainloop.h"
#include "cfgtova/makedisk.h"
#include "cfgtova/popups.h"
#include "cfgtova/reset.h"
#include "cfgtova/scriptdisk.h"
#include "cfgtova/tplfile.h"
#include "pc/bioskeys.h"
#include "pc/controlkeys.h"
#include "pc/cp437.h"

namespace cfgtova::script {
namespace {

// What a template's name may be: the name prompt's rule.
constexpr const char* kNameRule =
    "no template name (1 to 8 letters and digits, after the first also _ & $)";

constexpr std::string_view kYes = "yes";
constexpr std::string_view kNo = "no";

std::string key_of(int opt) {
    return std::string(kKeys[static_cast<std::size_t>(opt)]);
}

bool is_yes_no(int opt) {
    return kEditorOf[static_cast<std::size_t>(opt)] == kYesNoAnswer;
}

std::optional<int> option_of(std::string_view key) {
    for (int opt = 0; opt < kNumOptions; ++opt)
        if (kKeys[static_cast<std::size_t>(opt)] == key) return opt;
    return std::nullopt;
}

std::string hex(unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) s += kDigits[(value >> shift) & 0xF];
    return s;
}

// A character of a message: printable ASCII as itself, anything else by code.
std::string shown(std::uint8_t b) {
    if (b > 0x20 && b < 0x7F) return std::string("'") + static_cast<char>(b) + "'";
    if (b == ' ') return "a space";
    return "0x" + hex(b, 2);
}

// Text as the terminal turns it into typed keys: control characters are
// their own codes, the rest the code page 437 byte of the same glyph.
std::optional<std::string> to_cp437(std::string_view text, Charset charset, std::string& error) {
    std::string out;
    while (!text.empty()) {
        char32_t u = static_cast<unsigned char>(text[0]);
        std::size_t length = 1;
        if (charset == Charset::Utf8) {
            const base::utf8::Decoded d = base::utf8::decode(text);
            if (d.status != base::utf8::Status::Ok) {
                error = "not valid UTF-8";
                return std::nullopt;
            }
            u = d.code_point;
            length = d.length;
        }
        std::optional<std::uint8_t> b;
        if (u < 0x20 || u == 0x7F)
            b = static_cast<std::uint8_t>(u);
        else
            b = pc::cp437::from_unicode(u);
        if (!b) {
            error = "U+" + hex(static_cast<unsigned>(u), 4) + " is no character of code page 437";
            return std::nullopt;
        }
        out += static_cast<char>(*b);
        text.remove_prefix(length);
    }
    return out;
}

// A code page 437 byte as the form shows it, in the printout's charset.
void append_glyph(std::string& out, std::uint8_t b, Charset charset) {
    const char32_t u = pc::cp437::glyph(b);
    if (charset == Charset::Utf8)
        out += base::utf8::encode(u).view();
    else
        out += u <= 0xFF ? static_cast<char>(u) : '?';
}

// What typing control byte `c` does in the form instead of storing it.
std::string what_it_does(const pc::control::ControlByte& c) {
    using pc::control::Taken;
    switch (c.taken) {
        case Taken::Key: return "which the form takes for " + pc::keys::key_name(c.key);
        case Taken::Repaint: return "which draws the form anew";
        case Taken::Interrupt: return "which ends the form (stty's default interrupt character)";
        case Taken::Quit: return "which ends the form (stty's default quit character)";
        case Taken::Suspend: return "which suspends the form (stty's default suspend character)";
    }
    return {};
}

// Why option `opt` refuses byte `b`, which it does: what the terminal
// makes of the byte typed, else why its editor refuses it.
std::string why_refused(int opt, std::uint8_t b) {
    const tmpque& q = TMPQUES[static_cast<std::size_t>(opt)];
    if (b == kCtrlZ) return "no Ctrl-Z (0x1A), where a DOS text file ends";
    if (const pc::control::ControlByte* c = pc::control::taken(b))
        return "no " + std::string(c->name) + " (0x" + hex(b, 2) + "), " + what_it_does(*c);
    if (is_command_key(b)) return "no " + shown(b) + ", which the form takes for a key of its own";
    if (q.type == kNumberAnswer) {
        std::string allowed;
        for (const char c : kNumberPunctuation)
            if (c != ' ') (allowed += ' ') += c;
        return "digits, spaces and" + allowed + " only, not " + shown(b);
    }
    if (q.spaces == 0) return "no white space, not " + shown(b);
    return "no " + shown(b);
}

// The yes/no question whose answer, or the answer above it that begins
// with the ask marker, takes option `opt` out of force with answers `a`.
std::string out_of_force_cause(const Answers& a, int opt) {
    const int sw = switched_by(opt);
    if (sw < 0) return {};
    const auto at = static_cast<std::size_t>(sw);
    Answers other = a;
    other.yesno[at] = a.yesno[at] != 0 ? 0 : 1;
    other = after_leaving(other, sw, 0);
    const std::string its_answer = key_of(sw) + " is " + std::string(a.yesno[at] ? kYes : kNo);
    if (in_force(other.tmp, other.yesno, opt)) return its_answer;
    // The other answer would not bring it in either: a typed answer between
    // the two holds the marker (a user-ID that begins with it).
    for (int between = sw + 1; between < opt; ++between)
        if (!is_yes_no(between) && asks_user(answer_in(a.tmp, between)))
            return key_of(between) + " begins with " + kAskMarker;
    return its_answer;
}

int refuse(std::FILE* err, const std::string& why) {
    std::fprintf(err, "cfgtova: %s\n", why.c_str());
    return kRefused;
}

void put_answers(const Answers& a) {
    *TMPPTR = a.tmp;
    for (std::size_t i = 0; i < a.yesno.size(); ++i) TMPQUES[i].yesno = a.yesno[i];
}

bool print(const Answers& a, Charset charset, std::FILE* out, std::FILE* err) {
    for (const std::string& line : printout(a, charset)) {
        std::fputs(line.c_str(), out);
        std::fputc('\n', out);
    }
    if (std::fflush(out) == 0 && std::ferror(out) == 0) return true;
    std::fprintf(err, "cfgtova: standard output: %s\n", std::strerror(errno));
    return false;
}

}  // namespace

std::optional<Change> answer(int opt, std::string_view text, Charset charset, std::string& error) {
    const std::string key = key_of(opt);
    if (is_yes_no(opt)) {
        if (text == kYes || text == kNo) return Change{opt, std::string(text)};
        error = key + ": yes or no, not '" + base::printable(text) + "'";
        return std::nullopt;
    }
    std::string why;
    std::optional<std::string> bytes = to_cp437(text, charset, why);
    if (!bytes) {
        error = key + ": " + why;
        return std::nullopt;
    }
    const tmpque& q = TMPQUES[static_cast<std::size_t>(opt)];
    for (const char c : *bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        // What an operator can type: what the editor takes of the keys
        // the terminal and the key loop pass on.
        if (pc::control::taken(b) != nullptr || is_command_key(b) ||
            !editor_takes(q.type, q.spaces, b)) {
            error = key + ": " + why_refused(opt, b);
            return std::nullopt;
        }
    }
    const int room = answer_room(q);
    if (bytes->size() > static_cast<std::size_t>(room)) {
        error = key + ": at most " + std::to_string(room) + " characters, not " +
                std::to_string(bytes->size());
        return std::nullopt;
    }
    return Change{opt, std::move(*bytes)};
}

std::optional<Change> parse_set(std::string_view arg, Charset charset, std::string& error) {
    const std::size_t eq = arg.find('=');
    if (eq == std::string_view::npos) {
        error = "--set " + base::printable(arg) + ": KEY=VALUE expected";
        return std::nullopt;
    }
    const std::string_view key = arg.substr(0, eq);
    const std::optional<int> opt = option_of(key);
    if (!opt) {
        error = "--set " + base::printable(key) +
                ": no question has this key (cfgtova --help lists them)";
        return std::nullopt;
    }
    if (*opt == option::kPassword) {
        error =
            "--set password: never on the command line, where every user of the machine can "
            "read it; give it with --password-stdin";
        return std::nullopt;
    }
    return answer(*opt, arg.substr(eq + 1), charset, error);
}

std::optional<Answers> changed(const Answers& from, const std::vector<Change>& changes,
                               std::string& error) {
    std::array<const Change*, kNumOptions> last{};
    int lowest = -1;  // the last option the operator goes down to
    for (const Change& c : changes) {
        if (c.opt < 0 || c.opt >= kNumOptions) continue;
        last[static_cast<std::size_t>(c.opt)] = &c;
        lowest = std::max(lowest, c.opt);
    }
    Answers a = from;
    // Down from the top, as the Down key goes: every question in force on
    // the way is left, and each is switched only by one above it, so each
    // is judged on the final answers above it.
    for (int opt = 0; opt <= lowest; ++opt) {
        const Change* c = last[static_cast<std::size_t>(opt)];
        if (!in_force(a.tmp, a.yesno, opt)) {
            if (c == nullptr) continue;
            error = key_of(opt) + ": out of force while " + out_of_force_cause(a, opt);
            return std::nullopt;
        }
        if (c != nullptr && is_yes_no(opt)) {
            a.yesno[static_cast<std::size_t>(opt)] = c->value == kYes ? 1 : 0;
        } else if (c != nullptr) {
            std::memcpy(answer_field(a.tmp, opt), c->value.data(), c->value.size());
            answer_field(a.tmp, opt)[c->value.size()] = '\0';
        }
        const int optidx =
            is_yes_no(opt) ? 0 : static_cast<int>(std::strlen(answer_in(a.tmp, opt)));
        a = after_leaving(a, opt, optidx);
    }
    return a;
}

std::vector<std::string> printout(const Answers& a, Charset charset) {
    std::vector<std::string> lines;
    for (int opt = 0; opt < kNumOptions; ++opt) {
        if (!in_force(a.tmp, a.yesno, opt)) continue;
        std::string line = TMPOPTS[static_cast<std::size_t>(opt)].question;
        std::string text;
        if (is_yes_no(opt))
            text = a.yesno[static_cast<std::size_t>(opt)] != 0 ? "Yes" : "No";
        else
            text = shown_text(answer_in(a.tmp, opt), charset);
        if (!text.empty()) line += ' ' + text;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string shown_text(const char* cp437, Charset charset) {
    std::string text;
    for (const char* p = cp437; *p != '\0'; ++p)
        append_glyph(text, static_cast<std::uint8_t>(*p), charset);
    return text;
}

bool load(std::string_view name, std::FILE* err) {
    TMPPTR = &TEMPLATE;
    const std::optional<std::string> bare = prompt_name(name);
    if (!bare) {
        std::fprintf(err, "cfgtova: '%s': %s\n", base::printable(name).c_str(), kNameRule);
        return false;
    }
    if (LOATMP(bare->c_str()) == 0) {
        std::fprintf(err, "cfgtova: %s%s: no such template here, or it cannot be read\n",
                     bare->c_str(), kTemplateExtension);
        return false;
    }
    std::strcat(CURTMP, kTemplateExtension);
    return true;
}

int run(const Request& request, std::FILE* out, std::FILE* err) {
    TMPPTR = &TEMPLATE;
    if (request.name) {
        if (!load(*request.name, err)) return kRefused;
    } else {
        RSTTMP();
    }

    std::string error;
    std::vector<Change> changes;
    for (const std::string& set : request.sets) {
        std::optional<Change> c = parse_set(set, request.charset, error);
        if (!c) return refuse(err, error);
        changes.push_back(std::move(*c));
    }
    if (request.password) {
        std::optional<Change> c =
            answer(option::kPassword, *request.password, request.charset, error);
        if (!c) return refuse(err, error + " (--password-stdin)");
        changes.push_back(std::move(*c));
    }
    std::optional<std::string> save;
    if (request.save) {
        save = prompt_name(*request.save);
        if (!save)
            return refuse(err, "--save " + base::printable(*request.save) + ": " + kNameRule);
        *save += kTemplateExtension;
    }
    const std::optional<Answers> answers = changed(current_answers(), changes, error);
    if (!answers) return refuse(err, error);
    DiskRun disk;
    if (request.drive)
        if (const int status =
                disk.judge(*request.drive, request.format_image, request.image_kib, err))
            return status;
    put_answers(*answers);

    if (request.print && !print(*answers, request.charset, out, err)) return kOutputFailed;
    dos::Failure why;
    if (save && cfgtova::write_template(save->c_str(), &why) == 0) {
        std::fprintf(err, "cfgtova: %s: not saved: %s\n", save->c_str(), why.reason().c_str());
        return kNotSaved;
    }
    if (request.drive) return disk.make(request.charset, err);
    if (request.write_cfg && cfgtova::write_template(kConfigFile, &why) == 0) {
        std::fprintf(err, "cfgtova: %s\ncfgtova: %s\n", error_line(0, 'A').c_str(),
                     why.text().c_str());
        return kConfigNotWritten;
    }
    return kDone;
}

}  // namespace cfgtova::script
