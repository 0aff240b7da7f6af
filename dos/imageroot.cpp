#include "dos/imageroot.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "dos/files.h"

namespace dos::drives::detail {
namespace {

constexpr std::string_view kNewExt = ".TMP";
constexpr std::string_view kOldExt = ".OLD";
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::string with_ext(std::string name, std::string_view ext) {
    return name.replace(name.size() - ext.size(), ext.size(), ext);
}

bool is_new_temporary(const fat::Slot& s) {
    return s.is_file() && files::is_short_temporary(s.name());
}

bool is_old_temporary(const fat::Slot& s) {
    if (!s.is_file()) return false;
    const std::string name = s.name();
    return name.size() > kOldExt.size() && name.ends_with(kOldExt) &&
           files::is_short_temporary(with_ext(name, kNewExt));
}

bool is_ours(const fat::Slot& s) {
    return is_new_temporary(s) || is_old_temporary(s);
}

std::array<char, 11> old_name11() {
    return *fat::short_name(with_ext(new_temporary_name(), kOldExt));
}

}  // namespace

std::string new_temporary_name() {
    return files::short_temporary_name(0);
}

std::optional<RootEdit> RootEdit::read(int fd) {
    errno = 0;
    auto root = fat::read_root_slots(fd);
    if (!root) return std::nullopt;
    return RootEdit(fd, std::move(*root));
}

bool RootEdit::write(std::initializer_list<std::size_t> slots) {
    std::vector<fat::Slot> out;
    for (std::size_t i : slots) out.push_back(root_.slots[i]);
    return fat::write_slots(fd_, root_.volume, out);
}

// The entry and the long-name pieces before it, a sector at a time, the
// entry's own last: a kill between leaves it whole under its short name.
bool RootEdit::erase(std::size_t slot) {
    std::size_t from = slot;
    while (from > 0 && root_.slots[from - 1].is_piece()) --from;
    std::vector<fat::Slot> sector;
    for (std::size_t i = from; i <= slot; ++i) {
        if (!sector.empty() &&
            root_.sector_of(i) != sector.front().offset / volume().bytes_per_sector) {
            if (!fat::write_slots(fd_, volume(), sector)) return false;
            sector.clear();
        }
        root_.slots[i].raw[0] = fat::kDeleted;
        sector.push_back(root_.slots[i]);
    }
    return fat::write_slots(fd_, volume(), sector);
}

// The free count is "to be counted" while the FAT changes, so that a kill
// between leaves no count that lies.
bool RootEdit::free_clusters(std::uint32_t first) {
    if (first < 2) return true;
    // A chain that loops or cannot be read is damage: its clusters stay.
    const auto runs = fat::chain_runs(fd_, volume(), first);
    if (!runs) return true;
    std::uint64_t freed = 0;
    for (const fat::Run& r : *runs) freed += r.count;
    const auto count = fat::free_count(fd_, volume());
    if (count && !fat::set_free_count(fd_, volume(), fat::kUnknownFree)) return false;
    if (!fat::free_chain(fd_, volume(), *runs)) return false;
    return !count || fat::set_free_count(fd_, volume(), static_cast<std::uint32_t>(*count + freed));
}

// Whether an entry of another name than ours holds the slot's clusters.
bool RootEdit::shared(std::size_t slot) const {
    const std::uint32_t first = root_.slots[slot].as_entry(volume()).first_cluster;
    if (first < 2) return false;
    for (std::size_t i = 0; i < root_.slots.size(); ++i)
        if (i != slot && root_.slots[i].is_file() && !is_ours(root_.slots[i]) &&
            root_.slots[i].as_entry(volume()).first_cluster == first)
            return true;
    return false;
}

bool RootEdit::drop_new(std::size_t slot) {
    if (shared(slot)) return erase(slot);
    return free_clusters(root_.slots[slot].as_entry(volume()).first_cluster) && erase(slot);
}

bool RootEdit::retire_renamed(std::size_t slot) {
    const std::uint32_t first = root_.slots[slot].as_entry(volume()).first_cluster;
    if (first >= 2) {
        for (std::size_t i = 0; i < root_.slots.size(); ++i)
            if (i != slot && root_.slots[i].is_file() && !is_ours(root_.slots[i]) &&
                root_.slots[i].as_entry(volume()).first_cluster == first && !erase(i))
                return false;
    }
    return free_clusters(first) && erase(slot);
}

bool RootEdit::clear_leftovers() {
    for (std::size_t i = 0; i < root_.slots.size(); ++i)
        if (is_old_temporary(root_.slots[i]) && !retire_renamed(i)) return false;
    for (std::size_t i = 0; i < root_.slots.size(); ++i)
        if (is_new_temporary(root_.slots[i]) && !drop_new(i)) return false;
    return true;
}

bool RootEdit::rename(std::size_t slot, const std::array<char, 11>& name11) {
    root_.slots[slot].set_name(name11);
    return write({slot});
}

bool RootEdit::retire(std::size_t slot) {
    return rename(slot, old_name11()) && retire_renamed(slot);
}

std::optional<std::size_t> RootEdit::free_slot(std::uint64_t sector, std::size_t besides) const {
    for (std::size_t i = 0; i < root_.slots.size(); ++i)
        if (i != besides && root_.sector_of(i) == sector && root_.takes_entry(i)) return i;
    return std::nullopt;
}

bool RootEdit::switch_over(std::size_t new_slot, std::size_t old_slot,
                           const std::array<char, 11>& name11) {
    const std::uint64_t at_new = root_.sector_of(new_slot), at_old = root_.sector_of(old_slot);
    // An empty old file holds no cluster to know it by: its entry must be
    // in the sector written.
    const bool old_known = root_.slots[old_slot].as_entry(volume()).first_cluster >= 2;
    std::optional<std::uint64_t> sector;
    if (at_new == at_old || free_slot(at_old, kNone))
        sector = at_old;
    else if (old_known && free_slot(at_new, kNone))
        sector = at_new;
    else if (old_known)
        for (std::size_t i = 0; i < root_.slots.size() && !sector; ++i)
            if (auto one = free_slot(root_.sector_of(i), kNone);
                one && free_slot(root_.sector_of(i), *one))
                sector = root_.sector_of(i);
    if (!sector) {
        // No sector can take both: the old file goes first, and a kill
        // between leaves no file under the name.
        return retire(old_slot) && rename(new_slot, name11);
    }
    // The new file takes the old one's place where the old one's long name
    // goes in the same write (or it has none), so the root keeps its order.
    std::size_t pieces = old_slot;
    while (pieces > 0 && root_.slots[pieces - 1].is_piece()) --pieces;
    const bool old_place = at_old == *sector && root_.sector_of(pieces) == *sector;
    const fat::Slot made = root_.slots[new_slot], replaced = root_.slots[old_slot];
    std::vector<std::size_t> written;
    auto take = [&](std::size_t slot, const fat::Slot& from) {
        root_.slots[slot].raw = from.raw;
        written.push_back(slot);
        return slot;
    };
    auto unused_in_sector = [&](std::size_t slot) {
        return root_.sector_of(slot) == *sector &&
               std::find(written.begin(), written.end(), slot) == written.end();
    };
    const std::size_t new_at = take(old_place           ? old_slot
                                    : at_new == *sector ? new_slot
                                                        : *free_slot(*sector, kNone),
                                    made);
    root_.slots[new_at].set_name(name11);
    const std::size_t old_at = take(unused_in_sector(new_slot)   ? new_slot
                                    : unused_in_sector(old_slot) ? old_slot
                                                                 : *free_slot(*sector, new_at),
                                    replaced);
    root_.slots[old_at].set_name(old_name11());
    if (old_place)
        for (std::size_t i = pieces; i < old_slot; ++i) {
            root_.slots[i].raw[0] = fat::kDeleted;
            written.push_back(i);
        }
    std::vector<fat::Slot> out;
    for (std::size_t i : written) out.push_back(root_.slots[i]);
    if (!fat::write_slots(fd_, volume(), out)) return false;
    if (new_at != new_slot && old_at != new_slot && !erase(new_slot)) return false;
    if (new_at != old_slot && old_at != old_slot && !erase(old_slot)) return false;
    return retire_renamed(old_at);
}

}  // namespace dos::drives::detail
