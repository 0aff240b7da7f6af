// DOS file names on a Linux file system: every file the utility opens lives
// in one folder (the current one, or a floppy's), and letter case in names
// is ignored as DOS ignores it. Everything acts on an opened folder and on
// the files it opened there, never on a name looked up again. Writes
// replace a file only once the new one is whole, wherever a new file can be
// made beside the old one and be all it was.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/fd.h"
#include "dos/endingsignals.h"
#include "dos/status.h"
#include "dos/temporaries.h"

namespace dos::files {

// How long a reader or a writer waits for another that holds the file: a
// run that holds TOVA.CFG from its write to the end of its copy.
inline constexpr std::chrono::milliseconds kLockWait = std::chrono::seconds(10);

// The entry of the folder `dir` that the DOS name `name` stands for,
// whatever letter case `name` is written in: the upper-case spelling when
// it is a file, else the byte-wise smallest of the spellings that equal it
// ignoring ASCII case. Only a regular file, or a link to one, is the file:
// a folder or a dangling link of the name is never it. In a folder that may
// be searched but not read, the upper-case spelling and then `name` as
// given are tried. Reading, writing and copying all go by this, so one name
// is one file. nullopt when there is none.
std::optional<std::string> resolve(std::string_view name, int dir = AT_FDCWD);
std::optional<std::string> resolve(std::string_view name, const std::string& dir);

// Whether the file `name` of `dir` stands for is the file `file` (one device
// and inode, after the links): a hard link of it, a link to it, or the file
// itself in its own folder.
bool is_that_file(std::string_view name, int dir, const struct stat& file);

// The folder at `path` opened, every link on the way checked as a link to
// a file is: for lookups and writes relative to it.
Status open_folder(const std::string& path, base::Fd& out);

// Opens the file into `out` for reading (bytes as they are), holding a
// read lock while it is open, so that a writer in place waits for the read
// and the read for the writer; an unfinished write in place is undone
// first. Fails when the file is missing, is no regular file, is reached
// through a link of another user's that leads to a file of someone else,
// or cannot be opened. Text-mode line ends are the reader's business.
Status open_file(std::string_view name, int dir, base::Fd& out);
std::FILE* open_read(std::string_view name, int dir = AT_FDCWD);
std::FILE* open_read(std::string_view name, const std::string& dir);

using Naming = detail::Naming;

struct WriteOptions {
    // Naming::ShortName is for a floppy's folder, maybe FAT without long
    // names: an 8.3 temporary, the file named `name` exactly with other
    // spellings removed.
    Naming naming = Naming::KeepExisting;
    std::optional<std::uintmax_t> size;  // the new version's size, where known
    mode_t new_mode = 0666;              // a new file's mode, less the umask
    // A file the new version is read back from the medium and compared
    // with, from its start, before it counts as written.
    int compare_with = -1;
};

// A new version of the file `name` (resolved as above) in `dir`, in place
// only once commit() succeeds. Where the new file can keep all the old one
// had (owner, group, mode, extended attributes, no other name), it is a
// temporary beside the file renamed over it; where it cannot, the old
// contents are copied beside the file as a journal and the file is written
// in place, the journal put back should the write fail or not finish.
// Where no temporary can be made, the file is written as DOS writes it;
// where (given the size) the disk holds the new version only once the old
// is gone, a file that is its only name goes first and the new one is made
// under a temporary name. Destroyed without a commit, it leaves no
// temporary, and the old contents unless the file was written as DOS
// writes it. ok() is false where this user may not write the file, it is
// no regular file, it is reached through a link of another user's that
// leads to a file of someone else, or another writer holds it for longer
// than kLockWait. What the file keeps: README, Files.
//
// The writer holds the file's write lock from its opening to its end, and
// the temporary's from its making. A temporary or journal is ours while
// its writer holds its lock: one left by a writer that ended (of our form,
// beside the file written, this user's, its lock free) is removed, or put
// back, before the next touch of the file. Terminating signals wait while
// a file is written in place over a journal.
class Replacement {
  public:
    using Naming = files::Naming;
    explicit Replacement(std::string_view name, int dir = AT_FDCWD, WriteOptions options = {});
    Replacement(std::string_view name, const std::string& dir, Naming naming = Naming::KeepExisting,
                std::optional<std::uintmax_t> size = std::nullopt);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // The new version may be written through stream().
    bool ok() const { return stream_ != nullptr; }
    std::FILE* stream() { return stream_; }
    // True when stream() writes the file itself, not a temporary.
    bool in_place() const { return in_place_; }

    // Flushes, syncs and closes the new version, compares it where asked,
    // and, for a temporary, puts it in place and syncs the folder. false on
    // any failure up to the rename, with the temporary removed and the old
    // file whole; false after the rename only when the folder's sync fails,
    // the new content then being in place. Written in place, false when any
    // write, the flush, the sync or the comparison failed, the old contents
    // then back where a journal was kept. Once only: a second call is false.
    Status commit();

    // After a commit: the file now under the name, open for reading where
    // this user may read it, with the write lock still held, until the
    // descriptor goes. What this run wrote, whatever another writes later.
    base::Fd take_file();

    // Why ok() is false.
    const Failure& failure() const { return failure_; }

  private:
    enum class Step { Done, Failed, Again };
    bool finish();
    bool find(std::chrono::steady_clock::time_point deadline);
    Step open_existing(const std::string& entry, std::chrono::steady_clock::time_point deadline);
    bool make_temporary(std::chrono::steady_clock::time_point deadline);
    bool new_file_keeps_all();
    bool keep_copy();
    bool remove_old_first(std::chrono::steady_clock::time_point deadline);
    void write_in_place();
    bool read_back(int fd);
    void drop_copy();
    void forget_temporary();
    void abandon();
    void remove_other_spellings();
    void fail(int error);
    void fail(std::string cause);

    base::Fd dir_;  // the folder named, pinned
    std::string name_;
    WriteOptions options_;
    std::string entry_;      // the entry of dir_ that holds the file, or empty
    base::Fd put_dir_;       // where the file's bytes are: a link's target folder
    std::string file_name_;  // the file's name there
    std::string put_name_;   // and the name the new version takes there
    bool through_link_ = false;
    base::Fd old_fd_;  // the old file, opened for writing (and reading where it may be), locked
    struct stat old_ {};
    std::string temp_name_;   // in put_dir_
    base::Fd temp_fd_;        // the temporary, holding its lock until it is renamed or removed
    bool kept_copy_ = false;  // the temporary is the journal of the old contents
    base::Fd file_fd_;        // the file, while written in place; after a commit, the file
    bool in_place_ = false;
    bool registered_file_ = false;  // the file itself goes should a signal come
    std::FILE* stream_ = nullptr;
    bool done_ = false;
    std::optional<EndingSignalsWait> ending_;  // while written in place over a journal
    Failure failure_;
};

// The whole of the regular file open as `source` (from its start, as a
// stream: however large, it is never held in memory) made the file `name`
// of `dir` by a Replacement with `options`, its size given. Where the file
// the name stands for is `source` itself, it is there already and nothing
// is written.
Status copy_in(std::string_view name, int dir, int source, WriteOptions options = {});

// The 8.3 temporaries of ours on a disk reached other than as a folder (a
// FAT image written through mtools), named as on a floppy's folder: this
// process's name in slot `slot` (below kShortTemporarySlots), and whether
// `name` is of that form. A copy holds the disk for itself, so every one of
// that form on it then is a leftover.
inline constexpr unsigned kShortTemporarySlots = 14;
std::string short_temporary_name(unsigned slot);
bool is_short_temporary(std::string_view name);

}  // namespace dos::files
