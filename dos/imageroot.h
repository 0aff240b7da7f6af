// The root directory of a held image or device as a copy onto it changes
// it in-process, after mcopy has written the new file under a temporary
// name: the new file given its name over the old one, the old one's
// clusters freed, and what a killed copy left behind cleared.
//
// The new file is written as "~TVppppp.TMP" (the temporary form of
// files.h); the old file, once the new one has the name, is renamed the
// same but ".OLD" until its clusters are free. With the disk held, either
// form on it is left by a copy that was killed:
// - a ".TMP" whose clusters a file of another name also holds (the new
//   file, already under its name) is dropped; any other is deleted with
//   its clusters, the old file still whole under the name;
// - an ".OLD" is the replaced file: every entry of another name holding its
//   clusters (the old file's entry, not yet deleted) goes, then it and its
//   clusters.
// Every step is one sector's write, so a kill between two leaves a state
// that these two rules finish.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "dos/fatedit.h"

namespace dos::drives::detail {

std::string new_temporary_name();

class RootEdit {
  public:
    // nullopt when the root cannot be read (errno says why, 0 for a
    // volume that is no FAT one).
    static std::optional<RootEdit> read(int fd);

    const fat::Root& root() const { return root_; }
    const fat::Volume& volume() const { return root_.volume; }

    // Each false on a failed write or read, errno then saying why.
    // Pre for all: the disk is held and terminating signals wait.
    bool clear_leftovers();
    // The file at `slot` renamed ".OLD", then deleted with its clusters.
    bool retire(std::size_t slot);
    // The new file at `slot` deleted with its clusters.
    bool drop_new(std::size_t slot);
    // The file at `slot` renamed `name11`.
    bool rename(std::size_t slot, const std::array<char, 11>& name11);
    // The new file at `new_slot` takes the name `name11` and the old one at
    // `old_slot` its ".OLD" name in one write of a sector that holds both
    // (one or both copied into free slots of it where they lie apart), then
    // the rest is cleared as after a kill.
    bool switch_over(std::size_t new_slot, std::size_t old_slot,
                     const std::array<char, 11>& name11);

  private:
    RootEdit(int fd, fat::Root root) : fd_(fd), root_(std::move(root)) {}

    bool write(std::initializer_list<std::size_t> slots);
    bool erase(std::size_t slot);
    bool free_clusters(std::uint32_t first);
    bool shared(std::size_t slot) const;
    bool retire_renamed(std::size_t slot);
    std::optional<std::size_t> free_slot(std::uint64_t sector, std::size_t besides) const;

    int fd_;
    fat::Root root_;
};

}  // namespace dos::drives::detail
