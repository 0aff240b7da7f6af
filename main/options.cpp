/*
 * Turns argv into a CommandLine in one pass from left to right. A word is either NAME or is looked
 * up in kOptions, whose Value column decides where the option's value comes from and whose Opt
 * picks the field to set. Rules that involve two options wait until the pass is over, so their
 * order on the line does not matter. A word that breaks a rule stops the pass with the reason in
 * `error`, and no partly filled result gets out.
 */
#include "main/options.h"

#include <array>
#include <charconv>
#include <string_view>

#include "base/printable.h"
#include "dos/newimage.h"

namespace cfgtova {
namespace {

enum class Opt { Help, Version, Print, Set, PasswordStdin, WriteCfg, MakeDisk, FormatImage, Save };

// A value after the name ("--save NAME" or "--save=NAME"), none, or one
// only after '=' ("--format-image=720"), where a word of its own would be
// taken for NAME.
enum class Value { None, Required, AfterEquals };

struct OptionEntry {
    std::string_view name;
    Opt opt;
    Value value;
};

// Whole names only: an abbreviation that works today would stop working
// the day another option begins the same way.
constexpr std::array<OptionEntry, 9> kOptions{{
    {"--help", Opt::Help, Value::None},
    {"--version", Opt::Version, Value::None},
    {"--print", Opt::Print, Value::None},
    {"--set", Opt::Set, Value::Required},
    {"--password-stdin", Opt::PasswordStdin, Value::None},
    {"--write-cfg", Opt::WriteCfg, Value::None},
    {"--make-disk", Opt::MakeDisk, Value::Required},
    {"--format-image", Opt::FormatImage, Value::AfterEquals},
    {"--save", Opt::Save, Value::Required},
}};

// The match is exact, so "--prin" finds nothing. The pointer is into a constant table and stays
// good after the call.
const OptionEntry* find(std::string_view name) {
    for (const OptionEntry& e : kOptions)
        if (e.name == name) return &e;
    return nullptr;
}

// "A", "b", "A:" and the like: the drive's number.
std::optional<int> drive_of(std::string_view v) {
    // The colon goes only from a two-character value: "b:" becomes "b" and gives 1, while "A:\"
    // matches neither letter and is refused.
    if (v.size() == 2 && v[1] == ':') v.remove_suffix(1);
    if (v == "A" || v == "a") return 0;
    if (v == "B" || v == "b") return 1;
    return std::nullopt;
}

std::string quoted(std::string_view s) {
    return "'" + base::printable(s) + "'";
}

// A DOS floppy's size in KB, as --format-image=SIZE takes it.
std::optional<int> floppy_kib(std::string_view v) {
    int kib = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), kib);
    // from_chars stops at the first character that is no digit, so the test of `end` is what
    // refuses "720K". An empty value or one too large for an int shows in `ec`.
    if (ec != std::errc() || end != v.data() + v.size() || !dos::drives::is_floppy_size(kib))
        return std::nullopt;
    return kib;
}

std::string floppy_sizes() {
    std::string out;
    for (std::size_t i = 0; i < dos::drives::kFloppyKib.size(); ++i) {
        // The last size is joined with " or ", those before it with commas: three sizes read "a, b
        // or c".
        if (i > 0) out += i + 1 == dos::drives::kFloppyKib.size() ? " or " : ", ";
        out += std::to_string(dos::drives::kFloppyKib[i]);
    }
    return out;
}

}  // namespace

std::optional<CommandLine> parse_command_line(int argc, const char* const* argv,
                                              std::string& error) {
    CommandLine line;
    script::Request& r = line.request;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" or an empty word counts as NAME, and so does a second "--", since the first
        // has already ended the options.
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            if (r.name) {
                error =
                    "one template NAME only, not both " + quoted(*r.name) + " and " + quoted(arg);
                return std::nullopt;
            }
            r.name = std::string(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        // Split at the first '=' only: "--set=KEY=VALUE" gives the name "--set" and the value
        // "KEY=VALUE". Without a '=', substr takes the whole word.
        const std::size_t eq = arg.find('=');
        const std::string_view name = arg.substr(0, eq);
        const OptionEntry* option = find(name);
        if (option == nullptr) {
            error = "unknown option " + quoted(name);
            return std::nullopt;
        }
        std::string value;
        // A '=' settles it even with nothing behind it: "--save=" has an empty value and leaves
        // the next word alone.
        if (option->value != Value::None && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
        } else if (option->value == Value::Required) {
            // The next word is taken as it stands, even one that begins with '-', and the
            // increment keeps the loop from reading it again.
            if (i + 1 < argc) {
                value = argv[++i];
            } else {
                error = "option " + quoted(name) + " needs a value";
                return std::nullopt;
            }
        } else if (option->value == Value::None && eq != std::string_view::npos) {
            error = "option " + quoted(name) + " takes no value";
            return std::nullopt;
        }
        switch (option->opt) {
            case Opt::Help: line.help = true; break;
            case Opt::Version: line.version = true; break;
            case Opt::Print: r.print = true; break;
            case Opt::Set: r.sets.push_back(value); break;
            case Opt::PasswordStdin: line.password_stdin = true; break;
            case Opt::WriteCfg: r.write_cfg = true; break;
            case Opt::FormatImage: {
                // `eq`, not an empty value, tells the bare option from "--format-image=": the
                // first gets the default size, the second is refused by floppy_kib.
                const std::optional<int> kib = eq != std::string_view::npos
                                                   ? floppy_kib(value)
                                                   : dos::drives::kDefaultFloppyKib;
                if (!kib) {
                    error = "--format-image: a floppy size in KB (" + floppy_sizes() + "), not " +
                            quoted(value);
                    return std::nullopt;
                }
                r.format_image = true;
                r.image_kib = *kib;
                break;
            }
            case Opt::MakeDisk: {
                const std::optional<int> drive = drive_of(value);
                if (!drive) {
                    error = "--make-disk: drive A or B, not " + quoted(value);
                    return std::nullopt;
                }
                // Drives are compared as numbers, so "A" and then "a:" agree, both being 0; only a
                // different drive is refused.
                if (r.drive && *r.drive != *drive) {
                    error = "--make-disk: one drive only";
                    return std::nullopt;
                }
                r.drive = drive;
                break;
            }
            case Opt::Save:
                if (r.save && *r.save != value) {
                    error = "--save: one name only";
                    return std::nullopt;
                }
                r.save = value;
                break;
        }
    }
    // Help and version skip the checks of combinations below, but an error met during the pass has
    // already refused the line.
    if (line.help || line.version) return line;
    if (r.format_image && !r.drive) {
        error = "--format-image goes with --make-disk";
        return std::nullopt;
    }
    // `drive` and `save` count by being present, not by value: drive A is 0 and still acts. NAME
    // alone does not act.
    const bool acts = r.print || r.write_cfg || r.drive || r.save;
    if ((!r.sets.empty() || line.password_stdin) && !acts) {
        error = "--set and --password-stdin need --print, --write-cfg, --make-disk or --save";
        return std::nullopt;
    }
    return line;
}

// format_image needs no test here, because the parser accepts it only together with a drive.
bool scripted(const CommandLine& line) {
    const script::Request& r = line.request;
    return r.print || r.write_cfg || r.drive || r.save || !r.sets.empty() || line.password_stdin;
}

}  // namespace cfgtova
