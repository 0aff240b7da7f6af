// The few writes the drive service makes to a FAT volume itself, after
// mcopy has written a file's clusters: root directory entries renamed,
// copied and deleted where they lie, a cluster chain freed in every FAT, the
// FSInfo free count; and a file read back from its clusters.
//
// Each write is of whole sectors (faults.h's at_medium called before it), one sector at a time (two
// for a FAT12 entry that straddles them), so that a process killed between two writes leaves the
// volume in one of the states the drive service steps through.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/fatimage.h"

namespace dos::fat {

inline constexpr std::size_t kSlotBytes = 32;
inline constexpr std::uint8_t kDeleted = 0xE5;

// One 32-byte slot of the root directory and where it lies on the medium.
struct Slot {
    std::uint64_t offset = 0;
    std::array<std::uint8_t, kSlotBytes> raw{};

    bool is_free() const { return raw[0] == 0 || raw[0] == kDeleted; }
    bool is_end() const { return raw[0] == 0; }
    bool is_piece() const { return !is_free() && (raw[11] & 0x3F) == 0x0F; }
    // A file or a directory: neither free, nor a long-name piece, nor the label.
    bool is_file() const { return !is_free() && !is_piece() && (raw[11] & 0x08) == 0; }
    // "NAME.EXT" as stored.
    std::string name() const;
    Entry as_entry(const Volume& v) const;
    void set_name(const std::array<char, 11>& short11);
};

struct Root {
    Volume volume;
    // Every slot in order up to the end marker, and the rest of the sector
    // that holds it.
    std::vector<Slot> slots;

    std::uint64_t sector_of(std::size_t slot) const {
        return slots[slot].offset / volume.bytes_per_sector;
    }
    // Whether a new entry may go into the slot: a deleted one, or the end
    // marker where the slot after it is one too.
    bool takes_entry(std::size_t slot) const;
};

// Pre for all: `fd` open on an image file or a block device (for writing
// where they write). nullopt or false when a sector cannot be read or
// written, or the root's chain loops or runs past what a directory holds.
std::optional<Root> read_root_slots(int fd);

// The slot of the entry that mtools takes for `name83`, as find_in_root
// finds it.
std::optional<std::size_t> find_slot(const Root& root, std::string_view name83);

// Writes the slots, all of one sector, in one write of that sector.
bool write_slots(int fd, const Volume& v, std::span<const Slot> slots);

// A chain as runs of consecutive clusters.
struct Run {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};
// nullopt also when it loops or is longer than a file can be.
std::optional<std::vector<Run>> chain_runs(int fd, const Volume& v, std::uint32_t first);

// Marks every cluster of the chain free in every FAT: the copies after the
// first, then the first from the chain's end back. Until the last write the
// first FAT leads from the chain's start to every cluster it has not freed,
// so freeing the same chain again after a kill finishes the job.
bool free_chain(int fd, const Volume& v, std::span<const Run> runs);

// The FSInfo free count: the value a FAT32 volume's FSInfo holds, and a new
// one written (kUnknownFree: to be counted). Nothing on FAT12 and FAT16.
std::optional<std::uint32_t> free_count(int fd, const Volume& v);
bool set_free_count(int fd, const Volume& v, std::uint32_t count);

// Reads the file's `size` bytes from its clusters, handing each piece to
// `sink` (which returns false to stop). Reads are aligned to 4 KiB in
// memory and to sectors on the medium, so they work on a descriptor with
// O_DIRECT. false when a read fails, the chain ends before the size or
// loops, or `sink` stops.
bool read_file(int fd, const Volume& v, const Entry& e,
               const std::function<bool(std::span<const std::uint8_t>)>& sink);

// Where a file's data begins on the medium; 0 for an empty file.
std::uint64_t data_offset(const Volume& v, const Entry& e);

}  // namespace dos::fat
