/*
 * Edits a FAT volume in place through a file descriptor and reads files back from it. The root
 * directory is loaded as slots that remember their offsets; a caller changes their raw bytes in
 * memory, and nothing reaches the medium until the slots are handed to the writer. Freeing takes
 * two steps: the chain is first gathered as runs, then those runs are cleared in the FAT copies,
 * because clearing destroys the links that lead along the chain. No state is kept between calls,
 * so loaded slots go stale once the directory changes on the medium.
 */
#include "dos/fatedit.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>

#include "dos/fatlayout.h"
#include "dos/faults.h"

namespace dos::fat {
namespace {

using namespace layout;

// Reads at most this much at a time from the medium.
constexpr std::size_t kReadBlock = 65536;
// aligned_alloc wants a size that is a multiple of the alignment: kReadBlock is 16 times this.
constexpr std::size_t kMemoryAlign = 4096;

// Repeats pwrite until all n bytes are out: a short write goes on from where it stopped, an
// interrupted one is retried, and a write of nothing counts as failure. The test hook runs first,
// even for an offset refused below.
bool write_at(int fd, const std::uint8_t* bytes, std::size_t n, std::uint64_t offset) {
    if (faults::at_medium != nullptr) faults::at_medium(faults::Medium::Write, fd, offset);
    // Subtracting n from the limit, not adding it to offset, keeps the check itself from
    // overflowing.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - n) return false;
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(fd, bytes + done, n - done, static_cast<off_t>(offset + done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// Stores the low byte first, as FAT does, whatever the host's byte order.
void put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One copy of the FAT, changed an entry at a time through a buffer of the
// sector (or, for a FAT12 entry across two, the two sectors) that holds it.
// A change to another sector writes the buffered one first.
class FatPatch {
  public:
    // The FAT copies lie back to back, so copy k starts k whole FATs after the first. The Volume
    // is held by reference and must outlive the patch.
    FatPatch(int fd, const Volume& v, std::uint32_t copy)
        : fd_(fd),
          v_(v),
          base_(fat_offset(v) + std::uint64_t{copy} * v.fat_sectors * v.bytes_per_sector) {}

    // Clears entry n in the buffer only; it reaches the medium when an entry outside the buffered
    // sectors is asked for, or at flush().
    bool set_free(std::uint32_t n) {
        // A FAT12 entry takes a byte and a half. With 512-byte sectors, entry 341 starts at byte
        // 341 + 170 = 511 and ends in byte 512, so first is 0, last is 1 and two sectors are
        // loaded.
        const std::uint64_t at = v_.fat_bits == 12   ? std::uint64_t{n} + n / 2
                                 : v_.fat_bits == 16 ? std::uint64_t{n} * 2
                                                     : std::uint64_t{n} * 4;
        const std::uint64_t len = v_.fat_bits == 12 ? 2 : v_.fat_bits / 8;
        const std::uint64_t first = at / v_.bytes_per_sector;
        const std::uint64_t last = (at + len - 1) / v_.bytes_per_sector;
        if (count_ == 0 || first < lo_ || last >= lo_ + count_) {
            if (!flush()) return false;
            lo_ = first;
            count_ = last - first + 1;
            if (!read_at(fd_, buf_.data(), span_bytes(), base_ + lo_ * v_.bytes_per_sector))
                return false;
        }
        std::uint8_t* e = buf_.data() + (at - lo_ * v_.bytes_per_sector);
        switch (v_.fat_bits) {
            case 12:
                // Neighbouring FAT12 entries share a byte, and the neighbour's half must survive:
                // entry 2 covers byte 3 and the low half of byte 4, entry 3 the high half of byte
                // 4 and byte 5.
                if ((n & 1) == 0) {
                    e[0] = 0;
                    e[1] &= 0xF0;
                } else {
                    e[0] &= 0x0F;
                    e[1] = 0;
                }
                break;
            case 16: e[0] = e[1] = 0; break;
            default:  // the top four bits are reserved: kept as they are
                e[0] = e[1] = e[2] = 0;
                e[3] &= 0xF0;
        }
        dirty_ = true;
        return true;
    }

    // Must be called after the last set_free(), since no destructor writes the buffer. The dirty
    // mark goes before the write, so a failed write is reported once and not tried again.
    bool flush() {
        if (!dirty_) return true;
        dirty_ = false;
        return write_at(fd_, buf_.data(), span_bytes(), base_ + lo_ * v_.bytes_per_sector);
    }

  private:
    std::size_t span_bytes() const {
        return static_cast<std::size_t>(count_) * v_.bytes_per_sector;
    }

    int fd_;
    const Volume& v_;
    std::uint64_t base_;
    std::array<std::uint8_t, 2 * kMaxSector> buf_{};
    std::uint64_t lo_ = 0, count_ = 0;
    bool dirty_ = false;
};

// Bytes 20 and 21 hold the cluster's high half on FAT32 only; on FAT12 and FAT16 they are ignored.
std::uint32_t entry_first_cluster(const Volume& v, const std::array<std::uint8_t, 32>& raw) {
    const std::uint32_t lo = le16(raw, 26);
    return v.fat_bits == 32 ? le16(raw, 20) << 16 | lo : lo;
}

struct AlignedFree {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

}  // namespace

std::string Slot::name() const {
    return stored_name(raw);
}

Entry Slot::as_entry(const Volume& v) const {
    return Entry{entry_first_cluster(v, raw), le32(raw, 28), raw[11]};
}

void Slot::set_name(const std::array<char, 11>& short11) {
    std::copy(short11.begin(), short11.end(), raw.begin());
}

// Filling the end marker moves the directory's end to the next slot, which must therefore already
// read as an end, or old bytes there would be taken for entries. The last slot loaded is refused
// when it is a marker, as what follows it is not known.
bool Root::takes_entry(std::size_t slot) const {
    if (slots[slot].raw[0] == kDeleted) return true;
    return slots[slot].is_end() && slot + 1 < slots.size() && slots[slot + 1].is_end();
}

// Slots are fed one by one in order, so long-name pieces are met before their short entry; the
// index returned is the short entry's.
std::optional<std::size_t> find_slot(const Root& root, std::string_view name83) {
    return find_among(
        root.slots.size(),
        [&](std::size_t i) { return std::span<const std::uint8_t, 32>(root.slots[i].raw); },
        name83);
}

std::optional<Root> read_root_slots(int fd) {
    auto v = read_volume(fd);
    if (!v) return std::nullopt;
    Root root{*v, {}};
    std::array<std::uint8_t, kMaxSector> block{};
    bool ended = false;
    // Reads one sector's slots; false on a read error.
    auto sector_at = [&](std::uint64_t offset) {
        if (!read_at(fd, block.data(), v->bytes_per_sector, offset)) return false;
        for (std::size_t at = 0; at < v->bytes_per_sector; at += kSlotBytes) {
            Slot s;
            s.offset = offset + at;
            std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(at), kSlotBytes, s.raw.begin());
            // The loop goes on past the marker to the end of the sector, which gives takes_entry()
            // the slots after it to look at.
            ended = ended || s.is_end();
            root.slots.push_back(s);
        }
        return true;
    };
    if (v->fat_bits != 32) {
        // Rounded up to whole sectors: 224 entries of 32 bytes are 7168 bytes, 14 sectors of 512.
        const std::uint64_t sectors =
            (std::uint64_t{v->root_entries} * kEntryBytes + v->bytes_per_sector - 1) /
            v->bytes_per_sector;
        for (std::uint64_t i = 0; i < sectors && !ended; ++i)
            if (!sector_at(root_offset(*v) + i * v->bytes_per_sector)) return std::nullopt;
        return root;
    }
    FatTable fat(fd, *v);
    bool read_ok = true;
    const std::uint64_t most = (kMaxDirectoryBytes + v->cluster_bytes() - 1) / v->cluster_bytes();
    const Walk w = walk_chain(fat, *v, v->root_cluster, most, [&](std::uint32_t c, std::uint32_t) {
        for (std::uint32_t i = 0; i < v->sectors_per_cluster && !ended && read_ok; ++i)
            read_ok = sector_at(cluster_offset(*v, c) + std::uint64_t{i} * v->bytes_per_sector);
        return read_ok && !ended;
    });
    // A walk stopped by a read error also ends as Stopped, so read_ok tells it from one stopped at
    // the end marker.
    if (!read_ok || (w != Walk::End && w != Walk::Stopped)) return std::nullopt;
    return root;
}

// Reads the sector, lays the slots over it and writes it back, so the other entries in it are
// kept. A slot outside the first one's sector fails the call before anything is written.
bool write_slots(int fd, const Volume& v, std::span<const Slot> slots) {
    if (slots.empty()) return true;
    const std::uint64_t sector = slots[0].offset / v.bytes_per_sector * v.bytes_per_sector;
    std::array<std::uint8_t, kMaxSector> block{};
    if (!read_at(fd, block.data(), v.bytes_per_sector, sector)) return false;
    for (const Slot& s : slots) {
        if (s.offset < sector || s.offset + kSlotBytes > sector + v.bytes_per_sector) return false;
        std::copy(s.raw.begin(), s.raw.end(),
                  block.begin() + static_cast<std::ptrdiff_t>(s.offset - sector));
    }
    return write_at(fd, block.data(), v.bytes_per_sector, sector);
}

// Clusters 5, 6, 7, 9 become the runs {5, 3} and {9, 1}. The order is the chain's, which
// free_chain() relies on.
std::optional<std::vector<Run>> chain_runs(int fd, const Volume& v, std::uint32_t first) {
    std::vector<Run> runs;
    FatTable fat(fd, v);
    const std::uint64_t most = kMaxFileBytes / v.cluster_bytes() + 1;
    const Walk w = walk_chain(fat, v, first, most, [&](std::uint32_t c, std::uint32_t) {
        if (!runs.empty() && runs.back().first + runs.back().count == c)
            ++runs.back().count;
        else
            runs.push_back({c, 1});
        return true;
    });
    if (w != Walk::End) return std::nullopt;
    return runs;
}

bool free_chain(int fd, const Volume& v, std::span<const Run> runs) {
    // A volume with a single FAT skips this loop.
    for (std::uint32_t copy = 1; copy < v.fat_count; ++copy) {
        FatPatch fat(fd, v, copy);
        for (const Run& r : runs)
            for (std::uint32_t i = 0; i < r.count; ++i)
                if (!fat.set_free(r.first + i)) return false;
        if (!fat.flush()) return false;
    }
    FatPatch first(fd, v, 0);
    // Runs and the clusters within them go backwards: {5, 3}, {9, 1} frees 9, 7, 6, 5. Going
    // forwards could lose the way to the clusters still to be freed if the program died midway.
    for (auto r = runs.rbegin(); r != runs.rend(); ++r)
        for (std::uint32_t i = r->count; i-- > 0;)
            if (!first.set_free(r->first + i)) return false;
    return first.flush();
}

std::optional<std::uint32_t> free_count(int fd, const Volume& v) {
    return fsinfo_free(fd, v);
}

bool set_free_count(int fd, const Volume& v, std::uint32_t count) {
    // With no FSInfo sector inside the reserved area there is nothing to update, which counts as
    // success; so does a sector without the expected signatures below. False means a failed read
    // or write.
    if (v.fat_bits != 32 || v.fsinfo_sector == 0 || v.fsinfo_sector >= v.reserved_sectors)
        return true;
    const std::uint64_t at = std::uint64_t{v.fsinfo_sector} * v.bytes_per_sector;
    std::array<std::uint8_t, kMaxSector> s{};
    if (!read_at(fd, s.data(), v.bytes_per_sector, at)) return false;
    if (le32(s, 0) != kFsInfoLead || le32(s, 484) != kFsInfoStruct) return true;
    put32(&s[488], count);
    return write_at(fd, s.data(), v.bytes_per_sector, at);
}

bool read_file(int fd, const Volume& v, const Entry& e,
               const std::function<bool(std::span<const std::uint8_t>)>& sink) {
    if (e.size == 0) return true;
    const std::unique_ptr<std::uint8_t, AlignedFree> buf(
        static_cast<std::uint8_t*>(std::aligned_alloc(kMemoryAlign, kReadBlock)));
    if (!buf) return false;
    std::uint64_t left = e.size;
    bool ok = true;
    // Reads `count` clusters from `from` in blocks, handing on what the file holds of them.
    auto read_run = [&](std::uint32_t from, std::uint32_t count) {
        std::uint64_t at = cluster_offset(v, from);
        std::uint64_t run = std::uint64_t{count} * v.cluster_bytes();
        while (run > 0 && left > 0) {
            // The length is not cut to the file's size, so reads stay whole sectors. A 5000-byte
            // file in three 2048-byte clusters reads 6144 bytes and hands on 5000.
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(run, kReadBlock));
            if (!read_at(fd, buf.get(), n, at)) return false;
            const std::size_t used = static_cast<std::size_t>(std::min<std::uint64_t>(n, left));
            if (!sink(std::span<const std::uint8_t>(buf.get(), used))) return false;
            left -= used;
            at += n;
            run -= n;
        }
        return true;
    };
    FatTable fat(fd, v);
    Run pending;
    const std::uint64_t needed = (left + v.cluster_bytes() - 1) / v.cluster_bytes();
    std::uint64_t seen = 0;
    // Clusters joined into one read: 32 of 2048 bytes. A cluster larger than the block gives 1,
    // and read_run() splits it.
    const std::uint64_t per_block = std::max<std::uint64_t>(1, kReadBlock / v.cluster_bytes());
    const Walk w =
        walk_chain(fat, v, e.first_cluster, v.clusters, [&](std::uint32_t c, std::uint32_t) {
            // The gathered run is read once the next cluster does not continue it or the block is
            // full; this cluster then starts a new run.
            if (pending.count > 0 &&
                (pending.first + pending.count != c || pending.count >= per_block)) {
                ok = read_run(pending.first, pending.count);
                pending.count = 0;
            }
            if (pending.count == 0) pending.first = c;
            ++pending.count;
            // Stops at the last cluster the size calls for, so a longer chain is not followed
            // further.
            return ok && ++seen < needed;
        });
    // The last run has no later cluster to trigger its read. It is skipped if the walk failed; a
    // chain that ended early leaves left above 0 and returns false.
    if (ok && pending.count > 0 && (w == Walk::End || w == Walk::Stopped))
        ok = read_run(pending.first, pending.count);
    return ok && left == 0;
}

// Data clusters are numbered from 2 to clusters + 1; a first cluster outside that range also gives
// 0.
std::uint64_t data_offset(const Volume& v, const Entry& e) {
    return e.first_cluster >= 2 && e.first_cluster < v.clusters + 2
               ? cluster_offset(v, e.first_cluster)
               : 0;
}

}  // namespace dos::fat
