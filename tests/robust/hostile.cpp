#include "tests/robust/hostile.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <set>

namespace robust {
namespace {

using std::string_literals::operator""s;

constexpr const char* kLabels[] = {
    "   BBS Name: ", "Dial Number: ", " City,State: ", "      Local: ",
    "  Same Area: ", "  Long Dist: ", "    User-ID: ", "   Password: ",
    "Show Logon?: ", "Dial Prefix: ", "Init String: ",
};

// The first values.size() lines of a template file, CR LF after each.
std::string lines(std::initializer_list<std::string> values) {
    std::string out;
    std::size_t i = 0;
    for (const std::string& v : values) out += kLabels[i++] + v + "\r\n";
    return out;
}

std::string bytes_from(int first, int last) {
    std::string s;
    for (int b = first; b <= last; ++b) s += static_cast<char>(b);
    return s;
}

std::string junk(std::size_t n, std::uint32_t seed) {
    std::string s(n, '\0');
    for (char& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 23);
    }
    return s;
}

// Letters and digits over and over: a piece read from the middle shows
// where it came from.
std::string cycle(std::size_t n) {
    constexpr char kAlnum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += kAlnum[i % 36];
    return s;
}

// Every field filled to its reader's bound with `c`.
std::vector<FieldValue> all_fields_of(char c) {
    return {{Field::bbsname, std::string(39, c)}, {Field::number, std::string(29, c)},
            {Field::cityst, std::string(39, c)},  {Field::local, std::string(29, c)},
            {Field::area, std::string(29, c)},    {Field::ld, std::string(29, c)},
            {Field::userid, std::string(9, c)},   {Field::password, std::string(9, c)},
            {Field::prefix, std::string(3, c)},   {Field::init, std::string(79, c)}};
}

std::vector<HostileFile> make_files() {
    std::vector<HostileFile> files;

    const std::string escape_values[] = {
        "Evil\x1b[2JBoard\x1b[31mRed",
        "?",
        "\x1b]0;HACKED\x07"
        "City",
        "\x1b[?1049l\x1b[6n",
        "\x1b"
        "c\x1b[?25l",
        "\x1b[s\x1b[u\x1b[K",
        "\x1b[1;1H",
        "\x1b[44m",
        "No",
        "\x1b[J",
        "AT\x1b]2;TITLE\x1b\\\x1bP$q\x1b\\\x1b[5;10HZ",
    };
    files.push_back({"ESCAPES", "ANSI, OSC and DCS sequences in every field",
                     lines({escape_values[0], escape_values[1], escape_values[2], escape_values[3],
                            escape_values[4], escape_values[5], escape_values[6], escape_values[7],
                            escape_values[8], escape_values[9], escape_values[10]}),
                     std::vector<FieldValue>{{Field::bbsname, escape_values[0]},
                                             {Field::number, "?"},
                                             {Field::cityst, escape_values[2]},
                                             {Field::local, escape_values[3]},
                                             {Field::area, escape_values[4]},
                                             {Field::ld, escape_values[5]},
                                             {Field::userid, escape_values[6]},
                                             {Field::password, escape_values[7]},
                                             {Field::prefix, escape_values[9]},
                                             {Field::init, escape_values[10]}},
                     0});

    const std::string controls[] = {
        "\x7f\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0b\x0c\x0e\x0f",
        bytes_from(0x10, 0x19) + bytes_from(0x1b, 0x1f),  // 0x1A ends the file
        "FF\x0c"
        "BEL\x07"
        "BS\x08\x08",
        "TAB\tVT\x0b",
        "\x1c\x1d\x1e",
        "\x08\x08\x08\x08",
        "\x07\x07",
        "\x0c\x0c\x0c",
        "\x1b\x7f\x1b",
    };
    // As DOS text mode reads it, the file ends at its first Ctrl-Z (0x1A).
    files.push_back({"CONTROLS", "code page 437 control bytes 0x01-0x1F and 0x7F",
                     lines({controls[0], "?", controls[1], controls[2], controls[3], controls[4],
                            controls[5], controls[6], "\x0eNo", controls[7],
                            controls[8] + "\x1a\x1a"
                                          "AT&F"}) +
                         "   BBS Name: after the end\r\n",
                     std::vector<FieldValue>{{Field::bbsname, controls[0]},
                                             {Field::cityst, controls[1]},
                                             {Field::local, controls[2]},
                                             {Field::area, controls[3]},
                                             {Field::ld, controls[4]},
                                             {Field::userid, controls[5]},
                                             {Field::password, controls[6]},
                                             {Field::prefix, controls[7]},
                                             {Field::init, controls[8]}},
                     1});

    // A lone CR ends a value but not its line, as in DOS text mode.
    files.push_back({"LONECR", "CR alone inside values",
                     lines({"Before\rAfter", "\r?", "\rHidden", "555\r1212"}),
                     std::vector<FieldValue>{{Field::bbsname, "Before"},
                                             {Field::number, ""},
                                             {Field::cityst, ""},
                                             {Field::local, "555"}},
                     1});
    files.push_back({"MACEOL", "CR line ends only: one line",
                     "   BBS Name: Mac\rDial Number: 555\r City,State: Here\r",
                     std::vector<FieldValue>{{Field::bbsname, "Mac"}}, 1});

    // Read in pieces of 127 characters, each taken as the next line.
    files.push_back({"MEGALINE", "a first line of a megabyte of ESC bytes",
                     kLabels[0] + std::string(1 << 20, '\x1b') + "\r\n" + lines({"Old", "?"}),
                     all_fields_of('\x1b'), 1});

    const std::string unended = kLabels[0] + cycle(300);
    files.push_back({"NOEOL", "300 bytes and no line end at all", unended,
                     std::vector<FieldValue>{{Field::bbsname, unended.substr(13, 39)},
                                             {Field::number, unended.substr(127 + 13, 29)},
                                             {Field::cityst, unended.substr(254 + 13, 39)}},
                     1});

    // The label is never looked at, so NULs there are harmless; in a value
    // a NUL ends it.
    files.push_back({"NULS", "NUL bytes in labels and values",
                     lines({"Before\0After"s, "?\0\x1b[2J"s}) + std::string(13, '\0') +
                         "City\0Hidden\r\n"s + kLabels[3] + "\0Hidden\r\n"s,
                     std::vector<FieldValue>{
                         {Field::bbsname, "Before"}, {Field::cityst, "City"}, {Field::local, ""}},
                     1});

    files.push_back(
        {"ALLFF", "2000 bytes of 0xFF", std::string(2000, '\xff'), all_fields_of('\xff'), 1});

    files.push_back({"JUNK", "8 KiB of binary junk", junk(8192, 7), std::nullopt, 1});

    std::string short_lines;
    for (int i = 0; i < 11; ++i) short_lines += "x\r\n";
    files.push_back({"SHORT", "eleven lines too short to reach the values", short_lines,
                     std::vector<FieldValue>{{Field::bbsname, ""},
                                             {Field::number, ""},
                                             {Field::cityst, ""},
                                             {Field::local, ""},
                                             {Field::area, ""},
                                             {Field::ld, ""},
                                             {Field::userid, ""},
                                             {Field::password, ""},
                                             {Field::prefix, ""},
                                             {Field::init, ""}},
                     1});

    // UTF-8 from another machine and the 8-bit CSI (0x9B) and OSC (0x9D)
    // of terminals that take C1 controls.
    const std::string high[] = {
        "Caf\xc3\xa9 \xe2\x98\xba \xc3\x9cn\xc3\xaf"
        "c\xc3\xb6"
        "d\xc3\xa9",
        bytes_from(0x80, 0x94),
        bytes_from(0xb0, 0xc4),
        bytes_from(0xc5, 0xd9),
        bytes_from(0xda, 0xee),
        bytes_from(0xef, 0xf7),
        bytes_from(0xf8, 0xfe) + "\x9b\x9d",
        "\x9b\x9b\x9b",
        "\x9b"
        "2J\x9d"
        "0;x\x07\xfe",
    };
    files.push_back({"HIGH", "UTF-8 text, box drawing and C1 control bytes",
                     lines({high[0], "?", high[1], high[2], high[3], high[4], high[5], high[6],
                            "\xffNo", high[7], high[8]}),
                     std::vector<FieldValue>{{Field::bbsname, high[0]},
                                             {Field::cityst, high[1]},
                                             {Field::local, high[2]},
                                             {Field::area, high[3]},
                                             {Field::ld, high[4]},
                                             {Field::userid, high[5]},
                                             {Field::password, high[6]},
                                             {Field::prefix, high[7]},
                                             {Field::init, high[8]}},
                     1});

    files.push_back({"EMPTY", "an empty file", "", std::vector<FieldValue>{}, 1});
    return files;
}

// Where the control sequence starting at `i` ends (one past its last byte).
std::size_t sequence_end(const std::string& s, std::size_t i) {
    const auto at = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const auto csi_end = [&](std::size_t k) {
        while (k < s.size() && at(k) >= 0x20 && at(k) <= 0x3f) ++k;
        return std::min(k + 1, s.size());
    };
    const auto string_end = [&](std::size_t k) {
        for (; k < s.size(); ++k) {
            if (at(k) == 0x07 || at(k) == 0x9c) return k + 1;
            if (at(k) == 0x1b && k + 1 < s.size() && s[k + 1] == '\\') return k + 2;
        }
        return s.size();
    };
    if (at(i) == 0x9b) return csi_end(i + 1);
    if (at(i) == 0x9d) return string_end(i + 1);
    if (i + 1 >= s.size()) return s.size();
    if (s[i + 1] == '[') return csi_end(i + 2);
    if (s[i + 1] == ']' || s[i + 1] == 'P') return string_end(i + 2);
    return i + 2;
}

}  // namespace

const std::vector<HostileFile>& hostile_files() {
    static const std::vector<HostileFile> files = make_files();
    return files;
}

std::vector<std::string> escape_sequences_in_context(const std::string& bytes) {
    std::set<std::string> found;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b != 0x1b && b != 0x9b && b != 0x9d) continue;
        const std::size_t from = i == 0 ? 0 : i - 1;
        const std::size_t to = std::min(sequence_end(bytes, i) + 1, bytes.size());
        found.insert(bytes.substr(from, to - from));
    }
    return {found.begin(), found.end()};
}

const char* field_name(Field f) {
    constexpr const char* kNames[] = {"bbsname", "number", "cityst",   "local",  "area",
                                      "ld",      "userid", "password", "prefix", "init"};
    return kNames[static_cast<int>(f)];
}

}  // namespace robust
