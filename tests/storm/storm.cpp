/*
 * Plays random or recorded keys into the program and checks its global state each time it asks for
 * another key. run sets up the folder and repeats whole runs of the program; StormHost takes
 * control at each wait for input, checks, records the key and passes it on. A failed check leaves
 * through the program as a Broken exception, and pc::NoInput ends a storm whose keys or budget are
 * used up. run_random and replay differ only in where keys come from, so a recorded sequence takes
 * the same path as the storm that produced it.
 */
#include "tests/storm/storm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "cfgscns/cfgscns.h"
#include "cfgtova/mainloop.h"
#include "cfgtova/model.h"
#include "cfgtova/rules.h"
#include "cfgtova/screens.h"
#include "getch/getch.h"
#include "pc/bioskeys.h"
#include "tests/support/machine.h"

namespace storm {
namespace {

namespace fs = std::filesystem;
using pc::BiosKey;
namespace keys = pc::keys;

// Thrown from inside the program's wait for a key and caught in run, so the program's own code
// needs no path for a failed check.
struct Broken {
    Failure failure;
};

// Asks the invariants before every key the program wants, then gives it the
// next key of `next`. The first key of a pass of the main loop is the main
// loop's; every later one is asked for by the command it runs.
template <typename Next>
class StormHost : public pc::Host {
  public:
    // Holds a reference to run's Result, so the keys played so far survive when an exception
    // unwinds the program.
    explicit StormHost(Next next, Result& result) : next_(std::move(next)), result_(result) {}

    // False at the start of each main loop pass and true once that pass has been given its first
    // key. It selects both the rules to check and the kind of key to generate.
    bool in_command = false;
    bool after_move = false;
    std::size_t budget = 0;

    void wait_for_input() override {
        // Checked before the budget is tested, so the state left by the very last key is still
        // examined.
        const std::string why = check_invariants(in_command, after_move);
        // The index is the number of keys already played, so the keys before it are exactly those
        // that led to the broken state.
        if (!why.empty()) throw Broken{{result_.played.size(), why}};
        if (result_.played.size() >= budget) throw pc::NoInput{};
        const std::optional<BiosKey> key = next_(in_command);
        if (!key) throw pc::NoInput{};
        result_.played.push_back(*key);
        // keys counts main loop keys only, while played also holds those consumed by prompts.
        if (!in_command) ++result_.keys;
        in_command = true;
        pc::push_key(*key);
    }
    void bell(std::uint16_t) override {}

  private:
    Next next_;
    Result& result_;
};

bool is_move(int key) {
    return key == getch::kKeyEnter || key == getch::kKeyUp || key == getch::kKeyDown;
}

template <typename Next>
Result run(const World& world, Next next, std::size_t budget) {
    Result result;
    // Done once per storm, not per run of the program, so files saved in one run are there to be
    // loaded in the next.
    world.reset();
    StormHost<Next> host(std::move(next), result);
    host.budget = budget;
    try {
        for (;;) {  // one run of the program a pass, each on a fresh machine
            const support::FreshMachine machine;
            pc::attach_host(&host);
            start_up();
            // The first wait follows start_up directly, and the opening form must already satisfy
            // the rules that hold after a move.
            host.after_move = true;
            while (DONE == 0) {
                host.in_command = false;
                const int before = CUROPT;
                const int key = main_loop_step();
                // A command can change the current option without a movement key, so a changed
                // CUROPT counts as a move too.
                host.after_move = is_move(key) || CUROPT != before;
            }
            shut_down();
            // At exit each display byte, character and attribute alike, must be zero again.
            const bool blank = std::all_of(pc::display().begin(), pc::display().end(),
                                           [](std::uint8_t b) { return b == 0; });
            if (!blank || !(pc::cursor() == pc::CursorPos{24, 0}))
                throw Broken{{result.played.size(), "the screen at exit is not the one at start"}};
            // Reached only after a clean exit, so a run cut short by the budget or a failure is
            // not counted.
            ++result.sessions;
        }
    } catch (const Broken& b) {
        result.failure = b.failure;
    } catch (const pc::NoInput&) {
    }
    // After pc::NoInput the failure is still empty, which marks a storm that ran to its end.
    return result;
}

// Key weights: most keys are what an operator types on the form; the rest
// reach every BIOS code. Inside a command the keys lean towards what its
// prompts take, so prompts are both finished and abandoned.
class KeyGenerator {
  public:
    // The keys depend on the seed and also on the program's state, through in_command and CUROPT.
    // The standard leaves the distributions' algorithm to the library, so a seed repeats its keys
    // only with the same one.
    explicit KeyGenerator(std::uint64_t seed) : rng_(seed) {}

    std::optional<BiosKey> operator()(bool in_command) {
        // Inside a command, having no current option marks a name prompt, the one place where
        // check_invariants accepts kNoOption.
        if (in_command && CUROPT == kNoOption) return name_prompt_key();
        if (in_command) return disk_prompt_key();
        return form_key();
    }

  private:
    // Rolls run from 0 to 999, so the gaps between the thresholds below are weights in
    // thousandths.
    int roll() { return std::uniform_int_distribution<int>(0, 999)(rng_); }
    std::uint8_t pick(const char* set) {
        // The set must not be empty, or the range would end at -1. A character listed twice is
        // twice as likely.
        const auto n = static_cast<int>(std::strlen(set));
        return static_cast<std::uint8_t>(set[std::uniform_int_distribution<int>(0, n - 1)(rng_)]);
    }

    BiosKey any_key() {
        // A character of 0 marks an extended key, so a zero here draws a scan code instead.
        const auto ch = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng_));
        if (ch != 0) return keys::ascii(ch);
        auto scan = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 255)(rng_));
        if (scan == 0x44) scan = 0x43;  // F10 has a weight of its own
        return keys::extended(scan);
    }

    BiosKey form_key() {
        // Each test takes the span above the previous one: 300 to 399 is Enter, a tenth of the
        // keys. Only 742 gives F10, one key in a thousand, so that runs last long enough to reach
        // deep states.
        const int r = roll();
        if (r < 300) return keys::ascii(pick("abcXYZ0123456789 ?#()*-/.,+@\t\x1b"));
        if (r < 400) return keys::ascii('\r');
        if (r < 480) return keys::extended(keys::kDown);
        if (r < 540) return keys::extended(keys::kUp);
        if (r < 600) return keys::ascii('\b');
        if (r < 660) return keys::ascii(pick("YNyn"));
        if (r < 700)
            return pick("SLR") == 'S'
                       ? keys::ascii(' ')
                       : keys::extended(pick("KM") == 'K' ? keys::kLeft : keys::kRight);
        if (r < 712) return keys::fkey(1);
        if (r < 727) return keys::fkey(5);
        if (r < 742) return keys::fkey(6);
        if (r < 743) return keys::fkey(10);
        return any_key();
    }

    // Names drift towards the two that exist (GOOD, and SAVE1 stored as
    // save1.tpl) and back to empty, so Load both succeeds and is cancelled.
    BiosKey name_prompt_key() {
        // Backspace at 300 nearly balances the letters at 350, which keeps names short enough to
        // hit an existing one.
        const int r = roll();
        if (r < 350) return keys::ascii(pick("GOODgoodSAVE1_&$"));
        if (r < 600) return keys::ascii('\r');
        if (r < 900) return keys::ascii('\b');
        return any_key();
    }

    BiosKey disk_prompt_key() {
        const int r = roll();
        if (r < 200) return keys::ascii('\r');
        if (r < 450) return keys::ascii(pick("AaBbYyNn"));
        if (r < 550) return keys::ascii('\x1b');
        if (r < 700) return keys::ascii(pick("\t "));
        if (r < 800) return keys::extended(pick("KMHP") == 'K' ? keys::kLeft : keys::kRight);
        return any_key();
    }

    std::mt19937_64 rng_;
};

const char* field_name(std::size_t i) {
    // The order must match the `fields` table in check_invariants, which uses its index here.
    constexpr const char* names[] = {"bbsname", "number", "cityst",   "local",  "area",
                                     "ld",      "userid", "password", "prefix", "init"};
    return names[i];
}

}  // namespace

// Returns the first broken rule as text, or an empty string. The order matters: the fields are
// shown to be terminated before strlen and strcmp read them, and CUROPT is in range before it is
// used as an index.
std::string check_invariants(bool in_command, bool after_move) {
    char msg[160];
    const template_& t = TEMPLATE;
    const std::pair<const char*, std::size_t> fields[] = {
        {t.bbsname, sizeof t.bbsname}, {t.number, sizeof t.number},     {t.cityst, sizeof t.cityst},
        {t.local, sizeof t.local},     {t.area, sizeof t.area},         {t.ld, sizeof t.ld},
        {t.userid, sizeof t.userid},   {t.password, sizeof t.password}, {t.prefix, sizeof t.prefix},
        {t.init, sizeof t.init}};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        if (std::memchr(fields[i].first, 0, fields[i].second) == nullptr)
            return std::string(field_name(i)) + " is not terminated within its size";

    // What a terminal of 24 rows leaves out must show nothing, whatever the
    // screen.
    for (int col = 0; col < pc::kColumns; ++col) {
        // A cell is two bytes, character then attribute, so column 79 of the row lies 158 bytes
        // past its start.
        const auto at = static_cast<std::size_t>((cfgscns::kSpareRow * pc::kColumns + col) * 2);
        if (!pc::shows_nothing(pc::display()[at], pc::display()[at + 1])) {
            std::snprintf(msg, sizeof msg, "the spare row %d shows something in column %d",
                          cfgscns::kSpareRow, col);
            return msg;
        }
    }

    // Without this, the -1 would pass the range check below and index the option tables.
    if (CUROPT == kNoOption && !in_command) return "CUROPT is -1 outside a name prompt";
    if (CUROPT < -1 || CUROPT >= kNumOptions) {
        std::snprintf(msg, sizeof msg, "CUROPT is %d", CUROPT);
        return msg;
    }

    if (!in_command) {
        const auto cur = static_cast<std::size_t>(CUROPT);
        // Typing can change what a rule says before the flags are brought up to date, so the two
        // are compared only after a move.
        if (after_move) {
            for (int i = 0; i < kNumOptions; ++i) {
                if (TMPOPTS[static_cast<std::size_t>(i)].on != VALOPT(i)) {
                    std::snprintf(msg, sizeof msg, "option %d: on is %d, the rule says %d", i,
                                  TMPOPTS[static_cast<std::size_t>(i)].on, VALOPT(i));
                    return msg;
                }
            }
            if (VALOPT(CUROPT) == 0) {
                std::snprintf(msg, sizeof msg, "the current option %d is out of force", CUROPT);
                return msg;
            }
        }
        const tmpque& q = TMPQUES[cur];
        if (q.type != 0) {
            const auto len = static_cast<int>(std::strlen(TMPOPTS[cur].ansptr));
            // The index must stand at the end of the answer and leave room for the terminator.
            // With maxlen 10, nine characters put it at 9, the highest value allowed.
            if (OPTIDX < 0 || OPTIDX > q.maxlen - 1 || OPTIDX != len) {
                std::snprintf(msg, sizeof msg, "option %d: OPTIDX %d, answer length %d, maxlen %d",
                              CUROPT, OPTIDX, len, q.maxlen);
                return msg;
            }
        } else if (OPTIDX != 0) {
            std::snprintf(msg, sizeof msg, "yes/no option %d: OPTIDX %d", CUROPT, OPTIDX);
            return msg;
        }
    }

    // Each yes/no answer against the field it governs, once it has been left.
    const auto yes = [](int opt) { return TMPQUES[static_cast<std::size_t>(opt)].yesno != 0; };
    // The current question is exempt, because its governed field is only settled when the question
    // is left. The check runs one way: Yes requires the "?", but No allows any number.
    if (CUROPT != 1 && yes(1) && t.number[0] != '?') return "option 1 is Yes but number has no ?";
    if (CUROPT != 7 && !yes(7) && t.userid[0] != '?') return "option 7 is No but userid has no ?";
    // Unlike its neighbours this compares both ways, as the flag must be set for Yes and clear for
    // No.
    if (CUROPT != 10 && yes(10) != (t.showlogon != 0)) return "option 10 disagrees with showlogon";
    if (CUROPT != 11 && yes(11) && t.prefix[0] != '?')
        return "option 11 is Yes but prefix has no ?";
    if (CUROPT != 13 && yes(13) && std::strcmp(t.init, "ATZ") != 0)
        return "option 13 is Yes but init is not ATZ";
    return {};
}

World::World(const std::string& base) : dir(base), root(dir.path().string()) {
    // With an empty root, reset would build paths such as "/floppy-a" at the top of the file
    // system.
    if (root.empty()) std::abort();
}

World::~World() {
    std::error_code ec;
    fs::current_path("/", ec);  // out of the folder before it goes
}

void World::reset() const {
    std::error_code ec;
    // Steps out of the folder before deleting it, then enters the new one, because the files below
    // are created by relative name. Errors in leaving and clearing are ignored; the creating and
    // entering calls after them throw.
    fs::current_path("/", ec);
    fs::remove_all(root, ec);
    fs::create_directories(root + "/floppy-a");
    fs::current_path(root);
    {
        std::ofstream exe("TOVA.EXE", std::ios::binary);
        // Varied content, 3, 10, 17 and so on modulo 256, so a shifted or blank copy would differ
        // from the original.
        for (int i = 0; i < 4096; ++i) exe.put(static_cast<char>(i * 7 + 3));
    }
    {
        // Binary mode keeps the CR LF line ends as written. The answers take the opposite side of
        // several rules: a fixed number, an account, no logon display and an init string other
        // than ATZ.
        std::ofstream good("GOOD.TPL", std::ios::binary);
        good << "   BBS Name: Harbour Lights\r\nDial Number: 555-0100\r\n City,State: Here, "
                "There\r\n      Local: \r\n  Same Area: \r\n  Long Dist: \r\n    User-ID: "
                "GUEST\r\n   Password: SECRET\r\nShow Logon?: No\r\nDial Prefix: 9\r\nInit "
                "String: AT&F\r\n";
    }
    {
        // Lower-case name and LF line ends, as a file from another machine.
        std::ofstream odd("save1.tpl", std::ios::binary);
        odd << "   BBS Name: Odd One\nDial Number: ?\n";
    }
    ::setenv("TOVA_DRIVE_A", (root + "/floppy-a").c_str(), 1);
    ::setenv("TOVA_DRIVE_B", (root + "/no-such-drive").c_str(), 1);
}

Result run_random(const World& world, std::uint64_t seed, std::size_t budget) {
    KeyGenerator gen(seed);
    // The lambda refers to gen, which lives until run returns, so the generator advances in one
    // place.
    return run(
        world, [&gen](bool in_command) { return gen(in_command); }, budget);
}

Result replay(const World& world, const std::vector<BiosKey>& keys) {
    std::size_t i = 0;
    // Ignores whether a command is running, since the recorded order already fixes which key goes
    // where.
    auto next = [&keys, &i](bool) -> std::optional<BiosKey> {
        if (i >= keys.size()) return std::nullopt;
        return keys[i++];
    };
    // One more than the list holds, so the end of the list stops the run and not the budget.
    return run(world, next, keys.size() + 1);
}

}  // namespace storm
