#include "dos/dirlist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "base/ascii.h"

namespace dos::dirlist {
namespace {

// The stem of an 8.3 name.
constexpr std::size_t kMaxStem = 8;

// NAME upper-cased when `file` is NAME + extension and the rule takes NAME;
// empty otherwise.
std::string stem_of(std::string_view file, std::string_view extension, NameRule rule) {
    if (file.size() <= extension.size() || file.size() > kMaxStem + extension.size()) return {};
    if (!base::same_ignoring_case(file.substr(file.size() - extension.size()), extension))
        return {};
    std::string stem(file.substr(0, file.size() - extension.size()));
    for (std::size_t i = 0; i < stem.size(); ++i) {
        stem[i] = base::ascii_upper(stem[i]);
        if (!rule(static_cast<unsigned char>(stem[i]), static_cast<int>(i))) return {};
    }
    return stem;
}

}  // namespace

std::vector<std::string> names(std::string_view extension, NameRule rule, const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return out;
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + '/';
    while (const dirent* e = ::readdir(d)) {
        std::string stem = stem_of(e->d_name, extension, rule);
        if (stem.empty()) continue;
        // stat follows a link: a link counts only when it ends at a regular file.
        struct stat st {};
        if (::stat((prefix + e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out.push_back(std::move(stem));
    }
    ::closedir(d);
    // Upper case throughout, so byte order is order with case ignored.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace dos::dirlist
