// Values from outside as messages show them: no byte that a terminal could
// take for a control goes out, and a long value is cut.
#include "base/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, ControlsAreEscapedAndLongValuesCut) {
    const struct {
        std::string value;
        std::size_t max;
        std::string want;
    } cases[] = {
        {"xterm-256color", 64, "xterm-256color"},
        {"", 64, ""},
        {"\x1b]2;X\x07", 64, "\\e]2;X\\a"},
        {"a\tb\nc\rd\be", 64, "a\\tb\\nc\\rd\\be"},
        {std::string("\0\x01\x1f\x7f", 4), 64, "\\x00\\x01\\x1f\\x7f"},
        {"\xc2\x9b"
         "2J \xe9",
         64, "\\xc2\\x9b2J \\xe9"},  // C1 CSI as UTF-8, a Latin-1 byte
        {"back\\slash", 64, "back\\\\slash"},
        {std::string(64, 'a'), 64, std::string(64, 'a')},
        {std::string(65, 'a'), 64, std::string(61, 'a') + "..."},
        {std::string(100000, 'a'), 64, std::string(61, 'a') + "..."},
        // An escape is never cut in two.
        {std::string(60, 'a') + "\x1b\x1b\x1b", 64, std::string(60, 'a') + "..."},
        {std::string(60, 'a') + "\x1b" + "bc", 64, std::string(60, 'a') + "\\ebc"},
        {std::string(100, '\x1b'), 10, "\\e\\e\\e..."},
    };
    for (const auto& c : cases) {
        const std::string got = base::printable(c.value, c.max);
        EXPECT_EQ(got, c.want) << c.value.size() << " bytes";
        EXPECT_LE(got.size(), c.max);
    }
}

}  // namespace
