#include "dos/fatimage.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <vector>

namespace dos::fat {
namespace {

constexpr std::size_t kBootBytes = 512;
constexpr std::uint32_t kMaxSector = 4096;
constexpr int kFat12MaxClusters = 4084;
constexpr int kFat16MaxClusters = 65524;
constexpr std::size_t kEntryBytes = 32;

std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | std::uint32_t{b[at + 1]} << 8;
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

bool read_at(int fd, std::uint8_t* out, std::size_t n, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

std::optional<Volume> read_volume(int fd) {
    std::array<std::uint8_t, kBootBytes> boot{};
    if (!read_at(fd, boot.data(), boot.size(), 0)) return std::nullopt;
    return parse_boot_sector(boot);
}

std::uint64_t fat_offset(const Volume& v) {
    return std::uint64_t{v.reserved_sectors} * v.bytes_per_sector;
}
std::uint64_t root_offset(const Volume& v) {
    return fat_offset(v) + std::uint64_t{v.fat_count} * v.fat_sectors * v.bytes_per_sector;
}
std::uint64_t cluster_offset(const Volume& v, std::uint32_t cluster) {
    std::uint64_t root_bytes = std::uint64_t{v.root_entries} * kEntryBytes;
    std::uint64_t root_sectors = (root_bytes + v.bytes_per_sector - 1) / v.bytes_per_sector;
    return root_offset(v) + root_sectors * v.bytes_per_sector + (cluster - 2) * v.cluster_bytes();
}

// The size of the image or device; what a boot sector claims beyond it
// cannot be read.
std::uint64_t medium_bytes(int fd) {
    off_t end = ::lseek(fd, 0, SEEK_END);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

std::optional<std::vector<std::uint8_t>> read_fat(int fd, const Volume& v) {
    const std::uint64_t bytes = std::uint64_t{v.fat_sectors} * v.bytes_per_sector;
    if (fat_offset(v) + bytes > medium_bytes(fd)) return std::nullopt;
    std::vector<std::uint8_t> fat(bytes);
    if (!read_at(fd, fat.data(), fat.size(), fat_offset(v))) return std::nullopt;
    return fat;
}

// The FAT's capacity was checked against the cluster count, so every entry
// from 2 to clusters + 1 lies inside `fat`.
std::uint32_t fat_entry(std::span<const std::uint8_t> fat, int bits, std::uint32_t n) {
    switch (bits) {
        case 12: {
            std::uint32_t pair = le16(fat, n + n / 2);
            return (n & 1) != 0 ? pair >> 4 : pair & 0xFFF;
        }
        case 16: return le16(fat, std::size_t{n} * 2);
        default: return le32(fat, std::size_t{n} * 4) & 0x0FFFFFFF;
    }
}

bool is_end_or_bad(const Volume& v, std::uint32_t next) {
    return next < 2 || next >= v.clusters + 2;
}

// Pre: `dir` holds whole 32-byte entries. Sets `ended` at the end marker.
std::optional<Entry> scan_entries(std::span<const std::uint8_t> dir,
                                  const std::array<char, 11>& want, bool& ended) {
    for (std::size_t at = 0; at + kEntryBytes <= dir.size(); at += kEntryBytes) {
        auto e = dir.subspan(at, kEntryBytes);
        if (e[0] == 0) {
            ended = true;
            return std::nullopt;
        }
        std::uint8_t attr = e[11];
        if (e[0] == 0xE5 || attr == 0x0F || (attr & 0x18) != 0) continue;
        if (!std::equal(want.begin(), want.end(), e.begin(),
                        [](char w, std::uint8_t b) { return static_cast<std::uint8_t>(w) == b; }))
            continue;
        return Entry{le16(e, 20) << 16 | le16(e, 26), le32(e, 28)};
    }
    return std::nullopt;
}

std::optional<Entry> find_entry(int fd, const Volume& v, std::span<const std::uint8_t> fat,
                                const std::array<char, 11>& want, bool& ok) {
    ok = true;
    bool ended = false;
    if (v.fat_bits != 32) {
        std::vector<std::uint8_t> dir(std::size_t{v.root_entries} * kEntryBytes);
        if (!read_at(fd, dir.data(), dir.size(), root_offset(v))) {
            ok = false;
            return std::nullopt;
        }
        auto found = scan_entries(dir, want, ended);
        // The high half of the first cluster belongs to FAT32 only.
        if (found) found->first_cluster &= 0xFFFF;
        return found;
    }
    std::vector<std::uint8_t> cluster(v.cluster_bytes());
    std::uint32_t c = v.root_cluster;
    for (std::uint32_t steps = 0; steps < v.clusters && !is_end_or_bad(v, c); ++steps) {
        if (!read_at(fd, cluster.data(), cluster.size(), cluster_offset(v, c))) {
            ok = false;
            return std::nullopt;
        }
        auto found = scan_entries(cluster, want, ended);
        if (found || ended) return found;
        c = fat_entry(fat, v.fat_bits, c);
    }
    return std::nullopt;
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

std::optional<Entry> find_in_root(int fd, std::string_view name83) {
    auto want = short_name(name83);
    auto v = read_volume(fd);
    if (!want || !v) return std::nullopt;
    std::vector<std::uint8_t> fat;
    if (v->fat_bits == 32) {
        auto loaded = read_fat(fd, *v);
        if (!loaded) return std::nullopt;
        fat = std::move(*loaded);
    }
    bool ok = false;
    return find_entry(fd, *v, fat, *want, ok);
}

std::optional<Space> space_for(int fd, std::string_view name83) {
    auto want = short_name(name83);
    auto v = read_volume(fd);
    if (!want || !v) return std::nullopt;
    auto fat = read_fat(fd, *v);
    if (!fat) return std::nullopt;
    Space space;
    space.cluster_bytes = v->cluster_bytes();
    for (std::uint32_t n = 2; n < v->clusters + 2; ++n)
        if (fat_entry(*fat, v->fat_bits, n) == 0) ++space.free_clusters;
    bool ok = false;
    space.existing = find_entry(fd, *v, *fat, *want, ok);
    if (!ok) return std::nullopt;
    return space;
}

bool fits(const Space& space, std::uint64_t size) {
    auto clusters_of = [&](std::uint64_t bytes) {
        return (bytes + space.cluster_bytes - 1) / space.cluster_bytes;
    };
    std::uint64_t freed = space.existing ? clusters_of(space.existing->size) : 0;
    return clusters_of(size) <= space.free_clusters + freed;
}

}  // namespace dos::fat
