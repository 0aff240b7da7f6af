// Files and folders for tests: whole files read and written, bytes that
// show a shift or a cut, and scratch folders removed with all they hold.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

namespace fs = std::filesystem;

// The whole file; empty when it cannot be read.
std::string read_file(const fs::path& p);
void write_file(const fs::path& p, std::string_view bytes);

// Bytes that differ from offset to offset, so a shifted or cut copy shows.
std::string pattern(std::size_t n, unsigned seed = 1);

// A whole-file open-file-description write lock on `p`, as another writer
// (another copy of the program) holds one while it works; the descriptor
// holds it until closed. -1 when the file cannot be opened or locked.
int hold_lock(const fs::path& p);

// Names in `d`, sorted; a temporary left behind shows here.
std::vector<std::string> entries(const fs::path& d);

// A fresh folder below `base`; empty when none could be made.
fs::path make_temp_dir(const fs::path& base = "/tmp");
// Removes `d` with everything in it, read-only files and folders included.
void remove_tree(const fs::path& d);

// A fresh folder, removed with everything in it at the end.
class TempDir {
  public:
    explicit TempDir(const fs::path& base = "/tmp") : dir_(make_temp_dir(base)) {}
    ~TempDir() { remove_tree(dir_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return dir_; }

  private:
    fs::path dir_;
};

// A TempDir that is the current directory while it lives.
class CurrentTempDir : public TempDir {
  public:
    CurrentTempDir();
    ~CurrentTempDir();

  private:
    fs::path old_;
};

// One line of the figures the test command prints at its end
// (tests/figures.sh), in the file `name` of the figures folder; nothing
// where the running test has failed.
void write_figure(const std::string& name, const std::string& line);

// A fresh folder for each test, also the current directory. SetUp and
// TearDown may run again within a test for a second fresh folder.
class InTempDir : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override { here_.reset(); }

    std::vector<std::string> entries() const { return support::entries(dir_); }
    static std::vector<std::string> entries(const fs::path& d) { return support::entries(d); }

    fs::path dir_;

  private:
    std::optional<CurrentTempDir> here_;
};

}  // namespace support
