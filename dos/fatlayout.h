// The layout of a FAT volume and the reads beneath the FAT reader
// (fatimage.cpp) and its few writes (fatedit.cpp): where the FATs, the root
// and the clusters lie, the first FAT read a sector at a time, and a chain
// followed in constant memory.
#pragma once

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dos/fatimage.h"

namespace dos::fat::layout {

inline constexpr std::size_t kBootBytes = 512;
inline constexpr std::uint32_t kMaxSector = 4096;
inline constexpr std::size_t kEntryBytes = 32;
// A FAT directory holds at most 65,536 entries: a longer root chain is
// damaged or hostile, whatever the FAT says.
inline constexpr std::uint64_t kMaxDirectoryBytes = 65536 * kEntryBytes;

inline constexpr std::uint32_t kFsInfoLead = 0x41615252;
inline constexpr std::uint32_t kFsInfoStruct = 0x61417272;

inline std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | std::uint32_t{b[at + 1]} << 8;
}
inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

inline bool read_at(int fd, std::uint8_t* out, std::size_t n, std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - n) return false;
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

// "NAME.EXT" of a directory entry's 11-byte short name, as stored.
inline std::string stored_name(std::span<const std::uint8_t> raw) {
    const auto part = [&](std::size_t from, std::size_t n) {
        const std::string_view s(reinterpret_cast<const char*>(raw.data()) + from, n);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    std::string out(part(0, 8));
    if (const std::string_view ext = part(8, 3); !ext.empty()) out.append(".").append(ext);
    return out;
}

inline std::optional<Volume> read_volume(int fd) {
    std::array<std::uint8_t, kBootBytes> boot{};
    if (!read_at(fd, boot.data(), boot.size(), 0)) return std::nullopt;
    return parse_boot_sector(boot);
}

inline std::uint64_t fat_offset(const Volume& v) {
    return std::uint64_t{v.reserved_sectors} * v.bytes_per_sector;
}
inline std::uint64_t root_offset(const Volume& v) {
    return fat_offset(v) + std::uint64_t{v.fat_count} * v.fat_sectors * v.bytes_per_sector;
}
inline std::uint64_t cluster_offset(const Volume& v, std::uint32_t cluster) {
    std::uint64_t root_bytes = std::uint64_t{v.root_entries} * kEntryBytes;
    std::uint64_t root_sectors = (root_bytes + v.bytes_per_sector - 1) / v.bytes_per_sector;
    return root_offset(v) + root_sectors * v.bytes_per_sector +
           std::uint64_t{cluster - 2} * v.cluster_bytes();
}

inline bool is_end_or_bad(const Volume& v, std::uint32_t next) {
    return next < 2 || next >= v.clusters + 2;
}

// The first FAT, read one sector at a time as entries are asked for.
class FatTable {
  public:
    FatTable(int fd, const Volume& v) : fd_(fd), v_(v) {}

    // Entry `n` (2 to clusters + 1, which the FAT's capacity was checked to
    // hold); nullopt when its sector cannot be read.
    std::optional<std::uint32_t> entry(std::uint32_t n) {
        switch (v_.fat_bits) {
            case 12: {
                std::uint64_t at = std::uint64_t{n} + n / 2;
                auto lo = byte(at), hi = byte(at + 1);
                if (!lo || !hi) return std::nullopt;
                std::uint32_t pair = *lo | std::uint32_t{*hi} << 8;
                return (n & 1) != 0 ? pair >> 4 : pair & 0xFFF;
            }
            case 16: return bytes(std::uint64_t{n} * 2, 2);
            default: {
                auto e = bytes(std::uint64_t{n} * 4, 4);
                if (e) *e &= 0x0FFFFFFF;
                return e;
            }
        }
    }

  private:
    std::optional<std::uint32_t> bytes(std::uint64_t at, int n) {
        std::uint32_t out = 0;
        for (int i = n - 1; i >= 0; --i) {
            auto b = byte(at + static_cast<std::uint64_t>(i));
            if (!b) return std::nullopt;
            out = out << 8 | *b;
        }
        return out;
    }
    std::optional<std::uint8_t> byte(std::uint64_t at) {
        std::uint64_t sector = at / v_.bytes_per_sector;
        if (sector != sector_) {
            if (!read_at(fd_, block_.data(), v_.bytes_per_sector,
                         fat_offset(v_) + sector * v_.bytes_per_sector))
                return std::nullopt;
            sector_ = sector;
        }
        return block_[at % v_.bytes_per_sector];
    }

    int fd_;
    const Volume& v_;
    // Aligned for reads with O_DIRECT.
    alignas(kMaxSector) std::array<std::uint8_t, kMaxSector> block_{};
    std::uint64_t sector_ = std::numeric_limits<std::uint64_t>::max();
};

enum class Walk { End, Stopped, Loop, TooLong, Unreadable };

// Follows the chain from `start`, calling visit(cluster, next) for each
// cluster until it returns false. Brent's cycle detection: a loop is found
// within twice its length past its start, in constant memory.
template <class Visit>
Walk walk_chain(FatTable& fat, const Volume& v, std::uint32_t start, std::uint64_t max_clusters,
                Visit visit) {
    std::uint32_t tortoise = start, hare = start;
    std::uint64_t power = 1, lambda = 0;
    for (std::uint64_t steps = 0; !is_end_or_bad(v, hare); ++steps) {
        if (steps >= max_clusters) return Walk::TooLong;
        auto next = fat.entry(hare);
        if (!next) return Walk::Unreadable;
        if (!visit(hare, *next)) return Walk::Stopped;
        hare = *next;
        if (hare == tortoise) return Walk::Loop;
        if (++lambda == power) {
            tortoise = hare;
            power *= 2;
            lambda = 0;
        }
    }
    return Walk::End;
}

// The free count mtools takes from a valid FSInfo sector instead of the FAT.
inline std::optional<std::uint32_t> fsinfo_free(int fd, const Volume& v) {
    if (v.fat_bits != 32 || v.fsinfo_sector == 0 || v.fsinfo_sector >= v.reserved_sectors)
        return std::nullopt;
    std::array<std::uint8_t, kBootBytes> s{};
    if (!read_at(fd, s.data(), s.size(), std::uint64_t{v.fsinfo_sector} * v.bytes_per_sector))
        return std::nullopt;
    if (le32(s, 0) != kFsInfoLead || le32(s, 484) != kFsInfoStruct) return std::nullopt;
    // mcopy believes even 0; only the trail signature goes unchecked.
    std::uint32_t count = le32(s, 488);
    if (count == kUnknownFree) return std::nullopt;
    return count;
}

}  // namespace dos::fat::layout
