// A key storm through the whole program, headless: a seeded stream of keys
// weighted towards what the form uses but reaching every BIOS code, with the
// model's invariants checked each time the program asks for a key.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tests/support/files.h"

namespace storm {

struct Failure {
    std::size_t key_index;  // the failure showed before this key was given
    std::string why;
};

struct Result {
    std::size_t keys = 0;      // keys the program took
    std::size_t sessions = 0;  // runs of the program ended by F10
    std::optional<Failure> failure;
    std::vector<pc::BiosKey> played;  // every key given, in order
};

// The scratch world of one run: a fresh folder with TOVA.EXE and a few
// template files, drive A: a folder in it, drive B: missing.
struct World {
    support::TempDir dir;
    std::string root;
    explicit World(const std::string& base);
    ~World();
    void reset() const;  // empties and refills the folder
};

// Random keys from `seed` until `budget` keys were taken or an invariant broke.
Result run_random(const World& world, std::uint64_t seed, std::size_t budget);

// The given keys, in order, from a fresh program.
Result replay(const World& world, const std::vector<pc::BiosKey>& keys);

// The shortest sequence found by removing chunks for which `still_fails`
// holds, trying at most `attempts` candidates.
template <typename Pred>
std::vector<pc::BiosKey> shrink(std::vector<pc::BiosKey> keys, Pred still_fails, int attempts) {
    for (std::size_t chunk = keys.size() / 2; chunk >= 1 && attempts > 0; chunk /= 2) {
        for (std::size_t start = 0; start < keys.size() && attempts > 0;) {
            std::vector<pc::BiosKey> candidate(keys.begin(),
                                               keys.begin() + static_cast<long>(start));
            const std::size_t end = std::min(keys.size(), start + chunk);
            candidate.insert(candidate.end(), keys.begin() + static_cast<long>(end), keys.end());
            --attempts;
            if (still_fails(candidate)) {
                keys = std::move(candidate);
            } else {
                start += chunk;
            }
        }
    }
    return keys;
}

// Checks the model; an empty string when everything holds.
// in_command: the program is inside a command (a prompt, Make a Disk, an
// error box) rather than the main loop; after_move: the last main-loop key
// was a move between options.
std::string check_invariants(bool in_command, bool after_move);

}  // namespace storm
