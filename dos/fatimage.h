// Just enough of a FAT file system to test a floppy image or device the way
// the Linux kernel would before mounting it, and to know before mtools
// writes whether a file will fit and may be replaced: mcopy -o deletes the
// old file first and only then finds the disk full, and it overwrites
// read-only files and copies into a directory of the same name, found by
// its short name or by its VFAT long name.
//
// Everything is read with pread as it is needed, a sector at a time, so
// memory and time depend neither on the size of the medium nor on what its
// boot sector claims.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dos::fat {

struct Volume {
    std::uint32_t bytes_per_sector = 0;
    std::uint32_t sectors_per_cluster = 0;
    std::uint32_t reserved_sectors = 0;
    std::uint32_t fat_count = 0;
    std::uint32_t root_entries = 0;  // 0 on FAT32, whose root is a cluster chain
    std::uint32_t total_sectors = 0;
    std::uint32_t fat_sectors = 0;
    std::uint32_t root_cluster = 0;   // FAT32 only
    std::uint32_t fsinfo_sector = 0;  // FAT32 only; 0 when there is none
    std::uint32_t clusters = 0;       // data clusters, numbered from 2
    std::uint8_t media = 0;
    int fat_bits = 0;  // 12, 16 or 32

    std::uint64_t cluster_bytes() const {
        return std::uint64_t{bytes_per_sector} * sectors_per_cluster;
    }
};

// The boot sector (at least its first 512 bytes) as the kernel checks it:
// reserved sectors and FAT count not 0, media byte F0 or F8-FF, bytes per
// sector a power of two from 512 to 4096, sectors per cluster a power of
// two, and a layout whose FAT, root and data area fit in the volume.
std::optional<Volume> parse_boot_sector(std::span<const std::uint8_t> sector);

inline constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFF;  // a 32-bit size field
// An FSInfo free count that says "count the FAT".
inline constexpr std::uint32_t kUnknownFree = 0xFFFFFFFF;
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kDirectory = 0x10;

// A directory entry of the root directory: a file or a subdirectory.
struct Entry {
    std::uint32_t first_cluster = 0;
    std::uint32_t size = 0;
    std::uint8_t attributes = 0;
    bool is_directory() const { return (attributes & kDirectory) != 0; }
    bool is_read_only() const { return (attributes & kReadOnly) != 0; }
    friend bool operator==(const Entry&, const Entry&) = default;
};

// What a copy of a given size onto the volume has to work with.
struct Space {
    std::uint64_t cluster_bytes = 0;
    std::uint64_t needed = 0;  // clusters of the new file
    // Clusters free now and clusters the replaced file's chain frees, each
    // counted only up to `needed`.
    std::uint64_t free_clusters = 0;
    std::uint64_t freed = 0;
    // The free count of the FAT32 FSInfo sector, when mtools will believe it.
    std::optional<std::uint32_t> fsinfo_free;
    std::optional<Entry> existing;  // the entry the copy would replace
    // Whether the root has an entry free (deleted, or past the last) that a
    // new file may take without growing the directory.
    bool free_entry = false;
};

// 11-byte short name ("TOVA    EXE") of an upper-case 8.3 name.
std::optional<std::array<char, 11>> short_name(std::string_view name83);

// Pre: fd is open for reading on an image file or a block device.
// A FAT boot sector, a first FAT byte equal to the media byte, and a
// readable sector 1. Uses the stack only: it runs in a forked child.
bool readable(int fd);

// Pre for the rest: as for readable(). They fail (nullopt, or ok false)
// when a sector cannot be read or the root directory's chain loops or is
// longer than a directory can be.

// The root directory entry (file or directory) that mtools takes for
// `name83`, if any: the first whose short name or complete long name (its
// checksum that of the short name) is `name83` in any case. `ok` false when
// the root directory cannot be read to its end.
std::optional<Entry> find_in_root(int fd, std::string_view name83, bool& ok);

// The short names ("NAME.EXT", as stored) of the root directory's files and
// directories; nullopt when it cannot be read to its end.
std::optional<std::vector<std::string>> root_names(int fd);

// The index of the entry, among `count` root directory slots of 32 bytes
// each `slot(i)` gives in order, that mtools takes for `name83`, as
// find_in_root finds it.
using SlotAt = std::function<std::span<const std::uint8_t, 32>(std::size_t)>;
std::optional<std::size_t> find_among(std::size_t count, const SlotAt& slot,
                                      std::string_view name83);

// What a copy of `size` bytes under `name83` would find; nullopt when the
// volume cannot be read as FAT.
std::optional<Space> space_for(int fd, std::string_view name83, std::uint64_t size);

// Whether the new file fits once the replaced file's clusters are freed,
// by the FAT itself and by the count mtools goes by.
bool fits(const Space& space);
// Whether it fits beside the file it replaces, by both counts, with a free
// root directory entry for it.
bool fits_beside(const Space& space);

}  // namespace dos::fat
