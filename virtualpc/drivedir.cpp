// A directory as a drive: a mounted floppy, a USB floppy, any folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "virtualpc/drives.h"
#include "virtualpc/drivetargets.h"

namespace vpc::drives {
namespace {

// The temporary file being written, for the signal handler.
std::array<char, PATH_MAX> g_temp_path{};
volatile std::sig_atomic_t g_temp_open = 0;

bool same_ignoring_case(const char* a, const std::string& b) {
    std::size_t n = std::strlen(a);
    if (n != b.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

bool write_all(int fd, std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A temporary name that is itself a valid short name, for FAT mounts
// without long names.
int create_temporary(const std::string& dir, std::string& path) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[16];
        unsigned tag = (static_cast<unsigned>(::getpid()) * 31u + counter++) & 0xFFFFFu;
        std::snprintf(name, sizeof name, "~TV%05X.TMP", tag);
        path = dir + "/" + name;
        if (path.size() >= g_temp_path.size()) return -1;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void forget_temporary() {
    g_temp_open = 0;
}

void remember_temporary(const std::string& path) {
    g_temp_open = 0;
    std::memcpy(g_temp_path.data(), path.c_str(), path.size() + 1);
    g_temp_open = 1;
}

// Other spellings of `name83` in `dir` ("tova.exe" beside the new
// "TOVA.EXE") on a file system that tells case apart. On one that does not
// they are the new file itself, and stay.
void remove_other_spellings(const std::string& dir, const std::string& name83) {
    std::string kept = dir + "/" + name83;
    struct stat new_file {};
    if (::stat(kept.c_str(), &new_file) != 0) return;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = ::readdir(d)) {
        if (name83 == e->d_name || !same_ignoring_case(e->d_name, name83)) continue;
        std::string other = dir + "/" + e->d_name;
        struct stat st {};
        if (::lstat(other.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (st.st_dev == new_file.st_dev && st.st_ino == new_file.st_ino) continue;
        ::unlink(other.c_str());
    }
    ::closedir(d);
}

bool sync_directory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems cannot sync a directory at all; that is no failure.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    return ::close(fd) == 0 && ok;
}

}  // namespace

namespace detail {

bool put_in_directory(const std::string& dir, const std::string& name83,
                      std::span<const std::uint8_t> data) {
    std::string temp;
    int fd = create_temporary(dir, temp);
    if (fd < 0) return false;
    remember_temporary(temp);
    bool ok = write_all(fd, data);
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    std::string final_path = dir + "/" + name83;
    if (ok) ok = ::rename(temp.c_str(), final_path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    forget_temporary();
    if (!ok) return false;
    remove_other_spellings(dir, name83);
    return sync_directory(dir);
}

}  // namespace detail

void remove_temporaries_on_signal() {
    if (g_temp_open != 0) ::unlink(g_temp_path.data());
}

}  // namespace vpc::drives
