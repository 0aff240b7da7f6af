// The three kinds of drive target, behind the drive service (drives.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace dos::drives::detail {

// Pre: `name83` is an upper-case 8.3 name.
bool put_in_directory(const std::string& dir, const std::string& name83,
                      std::span<const std::uint8_t> data);
bool put_with_mtools(const std::string& path, const std::string& name83,
                     std::span<const std::uint8_t> data);
std::FILE* read_with_mtools(const std::string& path, const std::string& name83);

// In a forked child: every signal back to its default action and unblocked,
// so that none of the program's handlers (the terminal's restore) runs there.
void default_signals_in_child();

// Block devices that are mounted, and the whole disks their partitions
// belong to.
std::vector<dev_t> mounted_devices();

}  // namespace dos::drives::detail
