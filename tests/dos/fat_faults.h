// Faults mkfs.fat never makes, written into an image's sectors: FAT
// entries, directory clusters without an end marker, a sparse giant.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "dos/fatimage.h"

namespace disktest {

namespace fat = dos::fat;

// An image's sectors. Pre for all but ok(): ok().
class RawImage {
  public:
    explicit RawImage(const std::filesystem::path& p) : fd_(::open(p.c_str(), O_RDWR)) {
        std::array<std::uint8_t, 512> boot{};
        if (fd_ >= 0 && ::pread(fd_, boot.data(), boot.size(), 0) == 512)
            v_ = fat::parse_boot_sector(boot);
    }
    ~RawImage() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawImage(const RawImage&) = delete;
    RawImage& operator=(const RawImage&) = delete;

    const fat::Volume& volume() const { return *v_; }
    bool ok() const { return v_.has_value() && !failed_; }
    int fd() const { return fd_; }

    // Each write sets ok() false when it fails.
    void write(std::uint64_t at, const void* bytes, std::size_t n) {
        if (::pwrite(fd_, bytes, n, static_cast<off_t>(at)) != static_cast<ssize_t>(n)) v_.reset();
    }
    void write32(std::uint64_t at, std::uint32_t value) {
        std::array<std::uint8_t, 4> b{
            static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        write(at, b.data(), b.size());
    }
    // FAT32 entry `n` in every copy of the FAT.
    void set_fat(std::uint32_t n, std::uint32_t value) {
        const auto& v = volume();
        for (std::uint32_t copy = 0; copy < v.fat_count; ++copy)
            write32(
                (v.reserved_sectors + std::uint64_t{copy} * v.fat_sectors) * v.bytes_per_sector +
                    std::uint64_t{n} * 4,
                value);
    }
    // A FAT32 cluster filled with deleted entries: no end marker in it.
    void fill_with_deleted(std::uint32_t cluster) {
        const auto& v = volume();
        std::string bytes(v.cluster_bytes(), '\0');
        for (std::size_t at = 0; at < bytes.size(); at += 32) {
            bytes.replace(at, 11, "\xE5OLD    TXT");
            bytes[at + 11] = 0x20;
        }
        std::uint64_t data =
            (v.reserved_sectors + std::uint64_t{v.fat_count} * v.fat_sectors) * v.bytes_per_sector;
        write(data + std::uint64_t{cluster - 2} * v.cluster_bytes(), bytes.data(), bytes.size());
    }

  private:
    int fd_;
    std::optional<fat::Volume> v_;
    bool failed_ = false;
};

// A sparse file of 1 TiB holding 8 KiB, whose FAT32 boot sector claims a FAT
// of 512 GiB: nothing may be sized by what it claims. `loop` gives its root
// directory a chain that loops through clusters full of deleted entries.
inline bool make_sparse_giant(const std::filesystem::path& p, bool loop) {
    std::array<std::uint8_t, 512> b{};
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    b[0] = 0xEB;
    put16(11, 512);
    b[13] = 8;
    put16(14, 32);
    b[16] = 1;
    b[21] = 0xF8;
    put32(32, 0x7FFFFFFF);
    put32(36, 1U << 30);
    put32(44, 2);
    b[510] = 0x55;
    b[511] = 0xAA;
    {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), b.size());
    }
    std::filesystem::resize_file(p, std::uint64_t{1} << 40);
    RawImage raw(p);
    if (!raw.ok()) return false;
    raw.set_fat(0, 0x0FFFFFF8);
    raw.set_fat(1, 0x0FFFFFFF);
    raw.set_fat(2, loop ? 3 : 0x0FFFFFFF);
    if (loop) {
        raw.set_fat(3, 2);
        raw.fill_with_deleted(2);
        raw.fill_with_deleted(3);
    }
    return raw.ok();
}

}  // namespace disktest
