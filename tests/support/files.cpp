/*
 * Gives tests their scratch files and folders, and the bytes and locks to use in them. A folder
 * from make_temp_dir belongs to a TempDir, whose destructor hands it to remove_tree;
 * CurrentTempDir also moves the whole process into it, and InTempDir holds one of those per test.
 */
#include "tests/support/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace support {

int hold_lock(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    struct flock l {};
    // l_len stays zero, which stretches the lock to the end of the file however far it grows.
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &l) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

std::string read_file(const fs::path& p) {
    // A file in /proc of a process that has just ended fails as it is read.
    try {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

void write_file(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        // The low byte of x repeats every 256 steps; the top byte does not, so a copy shifted by
        // 256 still shows.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

std::vector<std::string> entries(const fs::path& d) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

fs::path make_temp_dir(const fs::path& base) {
    std::string name = (base / "cfgtova-test-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) return {};
    return name;
}

void remove_tree(const fs::path& d) {
    if (d.empty()) return;
    std::error_code ec;
    // Tests lock files and folders to make writes fail; unlock them first.
    fs::permissions(d, fs::perms::owner_all, fs::perm_options::add, ec);
    // A folder is unlocked in the loop body before the iterator steps into it. Links are passed
    // over because fs::permissions would follow them out of the tree.
    for (const auto& e : fs::recursive_directory_iterator(d, ec))
        if (!e.is_symlink(ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(d, ec);
}

CurrentTempDir::CurrentTempDir() : old_(fs::current_path()) {
    if (!path().empty()) fs::current_path(path());
}

// Runs before ~TempDir, so the process has left the folder when it is removed.
CurrentTempDir::~CurrentTempDir() {
    std::error_code ec;
    fs::current_path(old_, ec);
}

void InTempDir::SetUp() {
    here_.emplace();
    dir_ = here_->path();
    ASSERT_FALSE(dir_.empty()) << "no scratch folder";
}

void write_figure(const std::string& name, const std::string& line) {
    if (!::testing::Test::HasFailure())
        std::ofstream(std::string(CFGTOVA_FIGURES_DIR) + "/" + name) << line << "\n";
}

}  // namespace support
