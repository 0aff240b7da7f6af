// The three kinds of drive target, behind the drive service (drives.h).
#pragma once

#include <cstdio>
#include <string>

namespace dos::drives::detail {

// Pre: `name83` is an upper-case 8.3 name; `source` is open for reading on
// a regular file, which is copied from its start.
bool put_in_directory(const std::string& dir, const std::string& name83, std::FILE* source);
bool put_with_mtools(const std::string& path, const std::string& name83, std::FILE* source);
std::FILE* read_with_mtools(const std::string& path, const std::string& name83);

// In a forked child: every signal back to its default action and unblocked,
// so that none of the program's handlers (the terminal's restore) runs there.
void default_signals_in_child();

// The mount tables the drive test goes by: what may be mounted (fstab) and
// what is. Tests hand in tables of their own.
struct MountTables {
    const char* fstab = "/etc/fstab";
    const char* mounts = "/proc/self/mounts";
};
bool ready_at(const std::string& path, const MountTables& tables);

}  // namespace dos::drives::detail
