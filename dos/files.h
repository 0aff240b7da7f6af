// DOS file names on a Linux file system: every file the utility opens lives
// in one directory (the current one), and letter case in names is ignored
// as DOS ignores it. Writes replace a file only once the new one is whole,
// wherever a new file can be made beside the old one and be all it was.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/fd.h"

namespace dos::files {

// The entry of `dir` that the DOS name `name` stands for, whatever letter
// case `name` is written in: the upper-case spelling when it exists, else
// the byte-wise smallest of the spellings that equal it ignoring ASCII case.
// Only a regular file, or a link to one, is the file: a folder or a
// dangling link of the name is never it. In a folder that may be searched
// but not read, the upper-case spelling and then `name` as given are tried.
// Reading, writing and copying all go by this, so one name is one file.
// nullopt when there is none.
std::optional<std::string> resolve(std::string_view name, const std::string& dir = ".");

// Opens the file for reading in binary mode (bytes as they are); nullptr
// when it is missing, is not a regular file or cannot be opened. Text-mode
// line ends are the reader's business.
std::FILE* open_read(std::string_view name, const std::string& dir = ".");

// A new version of the file `name` (resolved as above) in `dir`, in place
// only once commit() succeeds. Where the new file can keep all the old one
// had (owner, group, mode, no other name), it is a temporary beside the
// file renamed over it; where it cannot, the old contents are copied beside
// the file and the file is written in place, the copy put back should the
// write fail. Where no temporary can be made or (given `size`) the disk
// holds the new version only once the old is gone, the file is written as
// DOS writes it. Destroyed without a commit, it leaves no temporary, and
// the old contents unless the file was written as DOS writes it. ok() is
// false where this user may not write the file, it is no regular file, or
// it is reached through a link of another user's that leads to a file of
// someone else. What the file keeps: README, Files.
//
// A temporary is ours while its writer holds a lock on it: one left by a
// writer that ended (of our form, beside the file written, this user's, its
// lock free) is removed before the next write there. Terminating signals
// wait while a file is written in place over a copy of its old contents.
//
// Naming::ShortName is for a floppy's folder, maybe FAT without long names:
// an 8.3 temporary, the file named `name` exactly with other spellings
// removed, and a write in place without a kept copy that fails, or that a
// signal ends, removes what it began.
class Replacement {
  public:
    enum class Naming { KeepExisting, ShortName };
    explicit Replacement(std::string_view name, std::string dir = ".",
                         Naming naming = Naming::KeepExisting,
                         std::optional<std::uintmax_t> size = std::nullopt);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // The new version may be written through stream().
    bool ok() const { return stream_ != nullptr; }
    std::FILE* stream() { return stream_; }
    // True when stream() writes the file itself, not a temporary.
    bool in_place() const { return in_place_; }

    // Flushes, syncs and closes the new version and, for a temporary, puts
    // it in place and syncs the directory. false on any failure up to the
    // rename, with the temporary removed and the old file whole; false after
    // the rename only when the directory sync fails, the new content then
    // being in place. Written in place, false when any write, the flush or
    // the sync failed, the old contents then back where a copy was kept.
    // Once only: a second call is false.
    bool commit();

  private:
    bool open_existing(const std::string& entry);
    bool make_temporary();
    bool new_file_keeps_all();
    bool keep_copy();
    void write_in_place();
    void drop_copy();
    void forget_temporary();
    void abandon();
    void hold_signals();
    void release_signals();

    std::string dir_;
    std::string name_;
    Naming naming_;
    std::optional<std::uintmax_t> size_;
    std::string entry_;     // the entry of dir_ that holds the file, or empty
    std::string put_dir_;   // where the file's bytes are: a link's target folder
    std::string put_name_;  // and name there
    bool through_link_ = false;
    base::Fd old_fd_;  // the old file, opened for writing (and reading where it may be)
    struct stat old_ {};
    std::string temp_path_;
    base::Fd temp_fd_;        // the temporary, holding its lock until it is renamed or removed
    bool kept_copy_ = false;  // the temporary holds the old contents
    base::Fd file_fd_;        // the file, while written in place over a kept copy
    bool in_place_ = false;
    std::FILE* stream_ = nullptr;
    bool done_ = false;
    bool holding_signals_ = false;
    sigset_t saved_signals_{};
};

// The 8.3 temporaries of ours on a disk reached other than as a folder (a
// FAT image written through mtools), named as on a floppy's folder: this
// process's name in slot `slot` (below kShortTemporarySlots), and whether
// `name` is of that form. A copy holds the disk for itself, so every one of
// that form on it then is a leftover.
inline constexpr unsigned kShortTemporarySlots = 14;
std::string short_temporary_name(unsigned slot);
bool is_short_temporary(std::string_view name);

}  // namespace dos::files
