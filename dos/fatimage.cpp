#include "dos/fatimage.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "dos/fatlayout.h"

namespace dos::fat {
namespace {

constexpr int kFat12MaxClusters = 4084;
constexpr int kFat16MaxClusters = 65524;

using namespace layout;

// A VFAT long name as its pieces come, last piece first, before the short
// entry they belong to. mtools matches a name against it too, when the
// pieces run complete and carry the short entry's checksum.
class LongName {
  public:
    void piece(std::span<const std::uint8_t> e) {
        const unsigned ord = e[0] & 0x1F;
        if ((e[0] & 0x40) != 0) {
            if (ord == 0 || ord > kMaxPieces) return reset();
            units_.fill(0);
            pieces_ = ord;
            sum_ = e[13];
        } else if (pieces_ == 0 || ord == 0 || ord != next_ || e[13] != sum_) {
            // Pieces count down to 1: one numbered 0 belongs to no name.
            return reset();
        }
        constexpr std::array<std::size_t, 13> kAt{1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (std::size_t i = 0; i < kAt.size(); ++i) units_[(ord - 1) * 13 + i] = le16(e, kAt[i]);
        next_ = ord - 1;
    }
    void reset() { pieces_ = next_ = 0; }

    // Whether the name is complete, belongs to `short_name` and reads
    // `name83` in any case.
    bool matches(std::span<const std::uint8_t> short_name, std::string_view name83) const {
        if (pieces_ == 0 || next_ != 0) return false;
        std::uint8_t sum = 0;
        for (std::uint8_t c : short_name.first(11))
            sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + c);
        if (sum != sum_) return false;
        const std::size_t most = std::size_t{pieces_} * 13;
        std::size_t n = 0;
        while (n < most && units_[n] != 0) ++n;
        if (n != name83.size()) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (units_[i] >= 0x80 ||
                base::ascii_upper(static_cast<char>(units_[i])) != base::ascii_upper(name83[i]))
                return false;
        return true;
    }

  private:
    static constexpr unsigned kMaxPieces = 20;  // 255 characters
    std::array<std::uint16_t, kMaxPieces * 13> units_{};
    unsigned pieces_ = 0, next_ = 0;
    std::uint8_t sum_ = 0;
};

// One root directory entry that names a file or a directory.
struct Seen {
    std::span<const std::uint8_t> raw;  // its 32 bytes
    const LongName& long_name;
    Entry as_entry() const {
        return Entry{le16(raw, 20) << 16 | le16(raw, 26), le32(raw, 28), raw[11]};
    }
};

// A directory read entry by entry, fed a sector at a time; `visit(Seen)`
// returns false to end the reading.
template <class Visit>
class Reader {
  public:
    explicit Reader(Visit visit) : visit_(std::move(visit)) {}

    // Pre: `sector` holds whole 32-byte entries. false once the reading is
    // over: the visitor done or the end marker met.
    bool feed(std::span<const std::uint8_t> sector) {
        for (std::size_t at = 0; at + kEntryBytes <= sector.size(); at += kEntryBytes) {
            auto e = sector.subspan(at, kEntryBytes);
            if (e[0] == 0) {
                free_slot_ = true;
                return false;
            }
            const std::uint8_t attr = e[11];
            if (e[0] == 0xE5) {
                free_slot_ = true;
                long_name_.reset();
            } else if ((attr & 0x3F) == 0x0F) {
                long_name_.piece(e);
            } else if ((attr & 0x08) != 0) {  // the volume label
                long_name_.reset();
            } else {
                bool more = visit_(Seen{e, long_name_});
                long_name_.reset();
                if (!more) return false;
            }
        }
        return true;
    }

    // Whether an entry read so far may take a new file: deleted or past the
    // end marker.
    bool free_slot() const { return free_slot_; }

  private:
    Visit visit_;
    LongName long_name_;
    bool free_slot_ = false;
};

// Feeds `sectors` sectors from `offset` to the reader; false on a read error.
template <class R>
bool feed_sectors(int fd, const Volume& v, std::uint64_t offset, std::uint64_t sectors, R& reader,
                  bool& over) {
    std::array<std::uint8_t, kMaxSector> block{};
    std::span<const std::uint8_t> sector(block.data(), v.bytes_per_sector);
    for (std::uint64_t i = 0; i < sectors && !over; ++i) {
        if (!read_at(fd, block.data(), v.bytes_per_sector, offset + i * v.bytes_per_sector))
            return false;
        over = !reader.feed(sector);
    }
    return true;
}

// Reads the root directory to its end or until `visit` returns false;
// false when it cannot be read so far. `free_slot`, when given, tells
// whether an entry read could take a new file.
template <class Visit>
bool read_root(int fd, const Volume& v, FatTable& fat, Visit visit, bool* free_slot = nullptr) {
    Reader<Visit> reader(std::move(visit));
    bool over = false;
    auto done = [&](bool ok) {
        if (free_slot != nullptr) *free_slot = reader.free_slot();
        return ok;
    };
    if (v.fat_bits != 32) {
        std::uint64_t sectors =
            (std::uint64_t{v.root_entries} * kEntryBytes + v.bytes_per_sector - 1) /
            v.bytes_per_sector;
        return done(feed_sectors(fd, v, root_offset(v), sectors, reader, over));
    }
    bool read_ok = true;
    const std::uint64_t most = (kMaxDirectoryBytes + v.cluster_bytes() - 1) / v.cluster_bytes();
    Walk w = walk_chain(fat, v, v.root_cluster, most, [&](std::uint32_t c, std::uint32_t) {
        read_ok = feed_sectors(fd, v, cluster_offset(v, c), v.sectors_per_cluster, reader, over);
        return read_ok && !over;
    });
    return done(read_ok && (w == Walk::End || w == Walk::Stopped));
}

// Whether mtools takes the entry for `name83`: by its short name or by its
// long name, in any case.
bool takes_name(const Seen& seen, const std::array<char, 11>& want, std::string_view name83) {
    const bool short_match = std::equal(
        want.begin(), want.end(), seen.raw.begin(),
        [](char w, std::uint8_t b) { return w == base::ascii_upper(static_cast<char>(b)); });
    return short_match || seen.long_name.matches(seen.raw, name83);
}

// The first entry that mtools takes for `name83`.
std::optional<Entry> find_entry(int fd, const Volume& v, FatTable& fat,
                                const std::array<char, 11>& want, std::string_view name83,
                                bool& ok) {
    std::optional<Entry> found;
    ok = read_root(fd, v, fat, [&](const Seen& seen) {
        if (!takes_name(seen, want, name83)) return true;
        found = seen.as_entry();
        // The high half of the first cluster belongs to FAT32 only.
        if (v.fat_bits != 32) found->first_cluster &= 0xFFFF;
        return false;
    });
    return ok ? found : std::nullopt;
}

}  // namespace

std::optional<Volume> parse_boot_sector(std::span<const std::uint8_t> s) {
    if (s.size() < kBootBytes) return std::nullopt;
    Volume v;
    v.bytes_per_sector = le16(s, 11);
    v.sectors_per_cluster = s[13];
    v.reserved_sectors = le16(s, 14);
    v.fat_count = s[16];
    v.root_entries = le16(s, 17);
    v.media = s[21];
    std::uint32_t fat16 = le16(s, 22);
    v.fat_sectors = fat16 != 0 ? fat16 : le32(s, 36);
    std::uint32_t total16 = le16(s, 19);
    v.total_sectors = total16 != 0 ? total16 : le32(s, 32);

    if (v.reserved_sectors == 0 || v.fat_count == 0) return std::nullopt;
    if (v.media != 0xF0 && v.media < 0xF8) return std::nullopt;
    if (!std::has_single_bit(v.bytes_per_sector) || v.bytes_per_sector < 512 ||
        v.bytes_per_sector > kMaxSector)
        return std::nullopt;
    if (!std::has_single_bit(v.sectors_per_cluster)) return std::nullopt;
    if (v.fat_sectors == 0 || v.total_sectors == 0) return std::nullopt;

    bool fat32 = fat16 == 0;
    if (fat32) v.root_entries = 0;
    if (!fat32 && v.root_entries == 0) return std::nullopt;
    std::uint64_t root_sectors =
        (std::uint64_t{v.root_entries} * kEntryBytes + v.bytes_per_sector - 1) / v.bytes_per_sector;
    std::uint64_t meta =
        v.reserved_sectors + std::uint64_t{v.fat_count} * v.fat_sectors + root_sectors;
    if (meta >= v.total_sectors) return std::nullopt;
    std::uint64_t clusters = (v.total_sectors - meta) / v.sectors_per_cluster;
    if (clusters == 0) return std::nullopt;
    v.clusters = static_cast<std::uint32_t>(clusters);
    v.fat_bits = fat32 ? 32 : clusters <= kFat12MaxClusters ? 12 : 16;
    if (!fat32 && clusters > kFat16MaxClusters) return std::nullopt;

    std::uint64_t fat_bits_total = std::uint64_t{v.fat_sectors} * v.bytes_per_sector * 8;
    if (fat_bits_total / static_cast<std::uint64_t>(v.fat_bits) < clusters + 2) return std::nullopt;
    if (fat32) {
        v.root_cluster = le32(s, 44);
        v.fsinfo_sector = le16(s, 48);
        if (is_end_or_bad(v, v.root_cluster)) return std::nullopt;
    }
    return v;
}

std::optional<std::array<char, 11>> short_name(std::string_view name83) {
    std::size_t dot = name83.find('.');
    std::string_view base = name83.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? "" : name83.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
    if (ext.find('.') != std::string_view::npos) return std::nullopt;
    std::array<char, 11> out;
    out.fill(' ');
    std::copy(base.begin(), base.end(), out.begin());
    std::copy(ext.begin(), ext.end(), out.begin() + 8);
    return out;
}

bool readable(int fd) {
    std::array<std::uint8_t, kMaxSector> buf{};
    if (!read_at(fd, buf.data(), kBootBytes, 0)) return false;
    auto v = parse_boot_sector(std::span<const std::uint8_t>(buf.data(), kBootBytes));
    if (!v) return false;
    std::uint8_t first_fat_byte = 0;
    if (!read_at(fd, &first_fat_byte, 1, fat_offset(*v)) || first_fat_byte != v->media)
        return false;
    return read_at(fd, buf.data(), v->bytes_per_sector, v->bytes_per_sector);
}

std::optional<Entry> find_in_root(int fd, std::string_view name83, bool& ok) {
    ok = false;
    auto want = short_name(name83);
    auto v = read_volume(fd);
    if (!want || !v) return std::nullopt;
    FatTable fat(fd, *v);
    return find_entry(fd, *v, fat, *want, name83, ok);
}

std::optional<std::vector<std::string>> root_names(int fd) {
    auto v = read_volume(fd);
    if (!v) return std::nullopt;
    FatTable fat(fd, *v);
    std::vector<std::string> names;
    bool ok = read_root(fd, *v, fat, [&](const Seen& seen) {
        names.push_back(stored_name(seen.raw));
        return true;
    });
    if (!ok) return std::nullopt;
    return names;
}

std::optional<Space> space_for(int fd, std::string_view name83, std::uint64_t size) {
    auto want = short_name(name83);
    auto v = read_volume(fd);
    if (!want || !v) return std::nullopt;
    FatTable fat(fd, *v);
    bool ok = false;
    Space space;
    space.existing = find_entry(fd, *v, fat, *want, name83, ok);
    if (!ok) return std::nullopt;
    // A temporary beside the old file takes an entry of its own.
    if (!read_root(
            fd, *v, fat, [](const Seen&) { return true; }, &space.free_entry))
        return std::nullopt;
    space.cluster_bytes = v->cluster_bytes();
    space.needed = (size + space.cluster_bytes - 1) / space.cluster_bytes;

    // What deleting the old file gives back: its chain as the FAT holds it,
    // whatever its size field says; a chain that loops is damage.
    if (space.existing && !space.existing->is_directory() && space.existing->first_cluster != 0) {
        Walk w = walk_chain(fat, *v, space.existing->first_cluster, v->clusters,
                            [&](std::uint32_t, std::uint32_t next) {
                                if (next == 0 || space.freed >= space.needed) return false;
                                ++space.freed;
                                return true;
                            });
        if (w == Walk::Loop || w == Walk::TooLong || w == Walk::Unreadable) return std::nullopt;
    }
    for (std::uint32_t n = 2; n < v->clusters + 2 && space.free_clusters < space.needed; ++n) {
        auto e = fat.entry(n);
        if (!e) return std::nullopt;
        if (*e == 0) ++space.free_clusters;
    }
    space.fsinfo_free = fsinfo_free(fd, *v);
    return space;
}

bool fits(const Space& space) {
    if (space.free_clusters + space.freed < space.needed) return false;
    return !space.fsinfo_free || *space.fsinfo_free + space.freed >= space.needed;
}

bool fits_beside(const Space& space) {
    if (!space.free_entry || space.free_clusters < space.needed) return false;
    return !space.fsinfo_free || *space.fsinfo_free >= space.needed;
}

std::optional<std::size_t> find_among(std::size_t count, const SlotAt& slot,
                                      std::string_view name83) {
    auto want = short_name(name83);
    if (!want) return std::nullopt;
    std::optional<std::size_t> found;
    std::size_t at = 0;
    Reader reader([&](const Seen& seen) {
        if (!takes_name(seen, *want, name83)) return true;
        found = at;
        return false;
    });
    for (; at < count; ++at)
        if (!reader.feed(slot(at))) break;
    return found;
}

}  // namespace dos::fat
