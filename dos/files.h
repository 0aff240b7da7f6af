// DOS file names on a Linux file system: every file the utility opens lives
// in one directory (the current one), and letter case in names is ignored
// as DOS ignores it. Writes replace a file only once the new one is whole.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace dos::files {

// The entry of `dir` whose name equals `name` ignoring ASCII letter case; an
// exact match wins over others. nullopt when there is none.
std::optional<std::string> resolve(std::string_view name, const std::string& dir = ".");

// Opens the file for reading in binary mode (bytes as they are); nullptr
// when it is missing, is not a regular file or cannot be opened. Text-mode
// line ends are the reader's business.
std::FILE* open_read(std::string_view name, const std::string& dir = ".");

// A new version of a file, written to a temporary file in the same directory
// and renamed over the old one (whatever the letter case of its name) by
// commit(). Until then the old file is untouched; a Replacement destroyed
// without a successful commit leaves no trace. An existing file of that
// name in any letter case is replaced in one atomic rename and keeps its
// spelling and its permissions; a new file gets `name` as given. The
// temporary (".NAME.tmp-XXXXXX") can never be taken for a DOS name.
//
// Naming::ShortName is for a floppy's folder, which may be a FAT mount
// without long names: the temporary is itself an 8.3 name ("~TV12345.TMP"),
// and the file takes `name` exactly, other spellings of it being removed.
class Replacement {
  public:
    enum class Naming { KeepExisting, ShortName };
    explicit Replacement(std::string_view name, std::string dir = ".",
                         Naming naming = Naming::KeepExisting);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // The temporary file opened; write through stream().
    bool ok() const { return stream_ != nullptr; }
    std::FILE* stream() { return stream_; }

    // Flushes, syncs and closes the temporary file, puts it in place and
    // syncs the directory. false on any failure up to the rename, with the
    // temporary removed and the old file whole; false after the rename only
    // when the directory sync fails, the new content then being in place.
    // Once only: a second call is false.
    bool commit();

  private:
    std::string dir_;
    std::string name_;
    std::string temp_path_;
    Naming naming_;
    std::FILE* stream_ = nullptr;
    bool done_ = false;
};

}  // namespace dos::files
