// The 8.3 names a file takes on a drive.
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "dos/drives.h"

namespace dos::drives {
namespace {

constexpr std::string_view kDosPunctuation = "!#$%&'()-@^_`{}~";

}  // namespace

// Refuses a name that does not fit instead of shortening it, so two long names can't end up as
// one.
std::optional<std::string> dos_name(std::string_view name) {
    std::string out;
    std::size_t dot = std::string_view::npos;
    for (char c : name) {
        c = base::ascii_upper(c);
        bool plain = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     kDosPunctuation.find(c) != std::string_view::npos;
        // Only the first dot gets in here; a second one is not in the plain set either, so "A.B.C"
        // is refused.
        if (c == '.' && dot == std::string_view::npos) {
            dot = out.size();
        } else if (!plain) {
            return std::nullopt;
        }
        out += c;
    }
    std::size_t base = dot == std::string_view::npos ? out.size() : dot;
    // For "TOVA.CFG" dot is 4 and the size 8, giving base 4 and ext 3.
    std::size_t ext = dot == std::string_view::npos ? 0 : out.size() - dot - 1;
    if (base == 0 || base > 8 || ext > 3) return std::nullopt;
    if (dot != std::string_view::npos && ext == 0) out.pop_back();  // "NAME." is NAME
    return out;
}

}  // namespace dos::drives
