// What the writers of files keep beside them, and the locks that tell a
// live writer's from a killed one's: the temporary a new version is
// written in, and the journal that holds a file's old contents while the
// file is written in place. Everything acts on an opened folder.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/fd.h"

namespace dos::files::detail {

// How the names beside a file are made: dot names for the current
// directory; 8.3 names for a floppy's folder, which may be FAT without
// long names.
enum class Naming { KeepExisting, ShortName };

// An open-file-description lock on the whole file: a writer's lasts while
// any descriptor of its description is open, and conflicts with a lock
// taken through any other, in this process too. Waits up to `wait` for
// another holder. True also where the file system keeps no locks.
bool lock_whole(int fd, short type, std::chrono::milliseconds wait = {});

// The temporary a new version of `name` is written in, made exclusively
// in `dir` and locked, its name in `made`. A leftover of a killed writer
// under that name is removed first; a live writer's is waited for until
// `deadline`. Fails where none can be made.
base::Fd create_temporary(int dir, std::string_view name, Naming naming,
                          std::chrono::steady_clock::time_point deadline, std::string& made);

// The name a journal of `name` takes once it is whole; none where an 8.3
// name cannot carry it.
std::optional<std::string> journal_name(std::string_view name, Naming naming);

// Where a journal of `name` was left by a write in place that did not
// finish (its writer's lock free, this user's), the old contents go back
// into the file (or the journal becomes the file again, where the file is
// gone), under the file's write lock, and the journal goes.
void restore_from_journal(int dir, std::string_view name, Naming naming);

// Temporaries a killed writer left in a floppy's folder, 8.3 ones of our
// form, removed where their lock is free.
void remove_short_leftovers(int dir);

// Copies the whole of `from` onto `to` from the start of each, and makes
// `to` that long.
bool copy_all(int from, int to);

// The entry `entry` of `dir` removed when it is a leftover: a regular file
// of this user's with no other name, whose writer's lock nobody holds.
enum class Left { Removed, Held, NotOurs };
Left remove_if_left(int dir, const char* entry);

}  // namespace dos::files::detail
