// The whole program under a storm of keys. CFGTOVA_STORM_KEYS sets the
// budget (default CFGTOVA_STORM_DEFAULT_KEYS, from CMake) and
// CFGTOVA_STORM_SEED the seed, so a longer run is one variable away. Under
// ctest, CFGTOVA_STORM_SHARD=i/n makes the run storm i of n that share the
// budget, each from the seed plus its index, so that they run side by side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "cfgscns/cfgscns.h"
#include "cfgtova/mainloop.h"
#include "cfgtova/model.h"
#include "cfgtova/rules.h"
#include "pc/bioskeys.h"
#include "tests/storm/storm.h"
#include "tests/support/machine.h"

namespace {

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 0) : fallback;
}

std::string scratch_base() {
    // tmpfs makes the thousands of saves and disk copies cheap.
    return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

std::string describe(const std::vector<pc::BiosKey>& keys) {
    std::string out;
    for (const auto& k : keys) out += pc::keys::key_name(k) + " ";
    return out;
}

// Storm `index` of `count`: its seed and its share of the keys.
struct Shard {
    std::uint64_t index = 0;
    std::uint64_t count = 1;
};

// "i/n"; one storm of all the keys when unset.
std::optional<Shard> shard_from(const char* text) {
    Shard s;
    if (text == nullptr || *text == '\0') return s;
    char* end = nullptr;
    s.index = std::strtoull(text, &end, 10);
    if (end == text || *end != '/') return std::nullopt;
    const char* n = end + 1;
    s.count = std::strtoull(n, &end, 10);
    if (end == n || *end != '\0' || s.count == 0 || s.index >= s.count) return std::nullopt;
    return s;
}

TEST(KeyStorm, InvariantsHoldThroughEveryKey) {
    const std::optional<Shard> shard = shard_from(std::getenv("CFGTOVA_STORM_SHARD"));
    ASSERT_TRUE(shard) << "CFGTOVA_STORM_SHARD is not index/count";
    const std::uint64_t seed = env_number("CFGTOVA_STORM_SEED", 20261222) + shard->index;
    const std::uint64_t total = env_number("CFGTOVA_STORM_KEYS", CFGTOVA_STORM_DEFAULT_KEYS);
    const std::size_t budget = total / shard->count + (shard->index < total % shard->count ? 1 : 0);
#ifdef CFGTOVA_FIGURES_DIR
    // A storm that fails leaves no figure of an earlier run behind.
    const std::filesystem::path figure = std::filesystem::path(CFGTOVA_FIGURES_DIR) / "storm" /
                                         ("shard-" + std::to_string(shard->index) + ".txt");
    if (shard->count > 1) std::filesystem::remove(figure);
#endif
    storm::World world(scratch_base());
    storm::Result r = storm::run_random(world, seed, budget);
    if (r.failure) {
        std::vector<pc::BiosKey> prefix(r.played.begin(),
                                        r.played.begin() + static_cast<long>(r.failure->key_index));
        auto fails = [&world](const std::vector<pc::BiosKey>& keys) {
            return storm::replay(world, keys).failure.has_value();
        };
        const auto shortest = storm::shrink(prefix, fails, 3000);
        const auto again = storm::replay(world, shortest);
        FAIL() << "seed " << seed << ": after " << r.failure->key_index
               << " keys: " << r.failure->why << "\nshortest sequence found (" << shortest.size()
               << " keys): " << describe(shortest)
               << "\nwhich fails with: " << (again.failure ? again.failure->why : "?")
               << "\nagain: CFGTOVA_STORM_SEED=" << seed << " CFGTOVA_STORM_KEYS=" << budget
               << " on this program alone";
    }
    EXPECT_GE(r.played.size(), budget);
    EXPECT_GT(r.sessions, 0u) << "the storm never ended the program with F10";
    const std::string line = std::to_string(r.played.size()) + " keys survived in " +
                             std::to_string(r.sessions + 1) + " runs of the program (seed " +
                             std::to_string(seed) + ")\n";
    std::fputs(line.c_str(), stdout);
#ifdef CFGTOVA_FIGURES_DIR
    // tests/figures.sh adds up the storms of the test command.
    if (shard->count > 1 && !HasFailure()) {
        std::filesystem::create_directories(figure.parent_path());
        std::ofstream(figure) << line;
    }
#endif
}

// The checker sees what it is meant to see, or the storm proves nothing.
TEST(KeyStorm, CheckerCatchesBrokenModels) {
    const support::FreshMachine machine;
    reset_program();
    TMPPTR = &TEMPLATE;
    TEMPLATE.number[0] = '?';
    TEMPLATE.userid[0] = '?';
    TEMPLATE.prefix[0] = '?';
    std::memcpy(TEMPLATE.init, "ATZ", 4);
    TEMPLATE.showlogon = 1;
    TMPQUES[1].yesno = TMPQUES[10].yesno = TMPQUES[11].yesno = TMPQUES[13].yesno = 1;
    for (int i = 0; i < kNumOptions; ++i) TMPOPTS[static_cast<std::size_t>(i)].on = VALOPT(i);
    ASSERT_EQ(storm::check_invariants(false, true), "");

    TMPOPTS[2].on = 1;
    EXPECT_NE(storm::check_invariants(false, true), "");
    EXPECT_EQ(storm::check_invariants(false, false), "") << "flags are only checked after a move";
    TMPOPTS[2].on = 0;

    CUROPT = kNoOption;
    EXPECT_NE(storm::check_invariants(false, false), "");
    EXPECT_EQ(storm::check_invariants(true, false), "");
    CUROPT = 0;

    OPTIDX = 3;
    EXPECT_NE(storm::check_invariants(false, false), "");
    OPTIDX = 0;

    std::memset(TEMPLATE.prefix, 'x', sizeof TEMPLATE.prefix);
    EXPECT_NE(storm::check_invariants(false, false), "");
    TEMPLATE.prefix[0] = '?';
    TEMPLATE.prefix[1] = 0;

    TEMPLATE.showlogon = 0;
    EXPECT_NE(storm::check_invariants(false, false), "");
    TEMPLATE.showlogon = 1;

    // Anything on the spare row, a glyph or a colour, would be lost at 80 x 24.
    const auto spare = static_cast<std::size_t>(cfgscns::kSpareRow * pc::kColumns * 2);
    for (const auto& [ch, attr] : {std::pair{'x', 0x07}, std::pair{' ', 0x17}}) {
        pc::display()[spare + 158] = static_cast<std::uint8_t>(ch);
        pc::display()[spare + 159] = static_cast<std::uint8_t>(attr);
        EXPECT_NE(storm::check_invariants(false, false), "") << ch << " " << attr;
    }
    pc::display()[spare + 158] = ' ';
    pc::display()[spare + 159] = 0x0A;
    EXPECT_EQ(storm::check_invariants(false, false), "");
}

TEST(KeyStorm, ShrinkFindsTheShortestFailingSequence) {
    using pc::keys::ascii;
    std::vector<pc::BiosKey> keys;
    for (char c : std::string("abxcdefgyhij")) keys.push_back(ascii(static_cast<std::uint8_t>(c)));
    // Fails whenever an x comes before a y.
    auto fails = [](const std::vector<pc::BiosKey>& k) {
        bool x = false;
        for (auto key : k) {
            if (key.ch == 'x') x = true;
            if (key.ch == 'y' && x) return true;
        }
        return false;
    };
    const auto shortest = storm::shrink(keys, fails, 1000);
    ASSERT_EQ(shortest.size(), 2u);
    EXPECT_EQ(describe(shortest), "'x' 'y' ");  // as a failing storm prints it
}

}  // namespace
