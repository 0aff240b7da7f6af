#include "main/usage.h"

// usage_text.h is made by the build from the manual page's usage block, so
// --help and the page say the same. CFGTOVA_VERSION is the project version.
#include "usage_text.h"

namespace cfgtova {

std::string_view usage_text() {
    static const std::string text =
        std::string(
            "Usage: cfgtova [NAME]\n"
            "       cfgtova [--set KEY=VALUE]... [--password-stdin] [--print] [--save NAME]\n"
            "               [--write-cfg] [--make-disk A|B [--format-image[=SIZE]]] [NAME]\n"
            "       cfgtova --help | --version\n\n") +
        kUsageText;
    return text;
}

std::string_view version_text() {
    return "cfgtova " CFGTOVA_VERSION "\n";
}

}  // namespace cfgtova
