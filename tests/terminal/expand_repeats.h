// libvterm 0.1.4 leaves a repeat (REP, CSI n b) that ends one column short
// of the edge waiting to wrap, so the next glyph lands a line lower. What
// reads our output through libvterm hands it the glyphs the repeats stand
// for instead; the repeat's own meaning (the last glyph, n more times) is
// the standard's, so nothing of the renderer's reading is taken over.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace vtest {

class RepeatExpander {
  public:
    // Pre: `bytes` ends on a whole sequence (one frame, or the modes).
    std::string operator()(std::string_view bytes) {
        std::string out;
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                std::size_t end = i + 2;
                while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) < 0x40 ||
                                              static_cast<unsigned char>(bytes[end]) > 0x7e))
                    ++end;
                if (end == bytes.size()) {
                    out.append(bytes.substr(i));
                    break;
                }
                const std::string params(bytes.substr(i + 2, end - i - 2));
                if (bytes[end] == 'b' &&
                    params.find_first_not_of("0123456789") == std::string::npos) {
                    const int n = params.empty() ? 1 : std::atoi(params.c_str());
                    for (int k = 0; k < n; ++k) out += last_glyph_;
                } else {
                    out.append(bytes.substr(i, end + 1 - i));
                }
                i = end + 1;
                continue;
            }
            if (c == 0x1b) {
                // ESC, its intermediates and its final byte.
                std::size_t end = i + 1;
                while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
                       static_cast<unsigned char>(bytes[end]) <= 0x2f)
                    ++end;
                out.append(bytes.substr(i, end + 1 - i));
                i = end + 1;
                continue;
            }
            const int n = base::utf8::sequence_length(c);
            const std::size_t len = n == 0 ? 1 : static_cast<std::size_t>(n);
            if (c >= 0x20 && c != 0x7f) last_glyph_ = std::string(bytes.substr(i, len));
            out.append(bytes.substr(i, len));
            i += len;
        }
        return out;
    }

  private:
    std::string last_glyph_;
};

}  // namespace vtest
