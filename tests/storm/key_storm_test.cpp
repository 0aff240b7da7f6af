// The whole program under a storm of keys. CFGTOVA_STORM_KEYS sets the
// budget (default about a million) and CFGTOVA_STORM_SEED the seed, so a
// longer run is one variable away.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "cfgtova/mainloop.h"
#include "cfgtova/model.h"
#include "cfgtova/rules.h"
#include "pc/bioskeys.h"
#include "tests/storm/storm.h"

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

TEST(KeyStorm, InvariantsHoldThroughEveryKey) {
    const std::uint64_t seed = env_number("CFGTOVA_STORM_SEED", 20261222);
    const std::size_t budget = env_number("CFGTOVA_STORM_KEYS", 1000000);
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
               << "\nwhich fails with: " << (again.failure ? again.failure->why : "?");
    }
    EXPECT_GE(r.played.size(), budget);
    EXPECT_GT(r.sessions, 0u) << "the storm never ended the program with F10";
#ifdef CFGTOVA_FIGURES_DIR
    std::ofstream(std::string(CFGTOVA_FIGURES_DIR) + "/storm.txt")
        << r.played.size() << " keys survived in " << r.sessions + 1
        << " runs of the program (seed " << seed << ")\n";
#endif
}

// The checker sees what it is meant to see, or the storm proves nothing.
TEST(KeyStorm, CheckerCatchesBrokenModels) {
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

    CUROPT = -1;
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
