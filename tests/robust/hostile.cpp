/*
 * Builds a fixed set of template files as byte strings and finds the terminal control sequences in
 * such bytes. Some files are put together by lines(), which sets a label before each value; others
 * are written out by hand or come from small generators. hostile_files() builds the set on its
 * first call and hands out the same one afterwards. escape_sequences_in_context() looks for the
 * bytes that start a sequence and asks sequence_end() where each one ends.
 */
#include "tests/robust/hostile.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <set>

namespace robust {
namespace {

using std::string_literals::operator""s;

// Each label is 13 characters wide, so a value starts at offset 13 of its line. Values are matched
// to labels by position, so the order counts.
constexpr const char* kLabels[] = {
    "   BBS Name: ", "Dial Number: ", " City,State: ", "      Local: ",
    "  Same Area: ", "  Long Dist: ", "    User-ID: ", "   Password: ",
    "Show Logon?: ", "Dial Prefix: ", "Init String: ",
};

// The first values.size() lines of a template file, CR LF after each.
std::string lines(std::initializer_list<std::string> values) {
    std::string out;
    std::size_t i = 0;
    // Joins by length, so a NUL inside a value stays in the line. There must be no more values
    // than labels.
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
        // Takes bits 23 to 30 of the state, because the low bits of such a generator repeat after
        // a few steps. The same seed gives the same bytes on each run.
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

std::vector<HostileFile> make_files() {
    std::vector<HostileFile> files;

    // Literals are split where a hex digit follows an escape: in "\x07City" the C would be read as
    // part of the number.
    files.push_back({"ESCAPES", "ANSI, OSC and DCS sequences in every field",
                     lines({"Evil\x1b[2JBoard\x1b[31mRed", "?",
                            "\x1b]0;HACKED\x07"
                            "City",
                            "\x1b[?1049l\x1b[6n",
                            "\x1b"
                            "c\x1b[?25l",
                            "\x1b[s\x1b[u\x1b[K", "\x1b[1;1H", "\x1b[44m", "No", "\x1b[J",
                            "AT\x1b]2;TITLE\x1b\\\x1bP$q\x1b\\\x1b[5;10HZ"})});

    // As DOS text mode reads it, the file ends at its first Ctrl-Z (0x1A).
    files.push_back({"CONTROLS", "code page 437 control bytes 0x01-0x1F and 0x7F",
                     lines({"\x7f\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0b\x0c\x0e\x0f", "?",
                            bytes_from(0x10, 0x19) + bytes_from(0x1b, 0x1f),
                            "FF\x0c"
                            "BEL\x07"
                            "BS\x08\x08",
                            "TAB\tVT\x0b", "\x1c\x1d\x1e", "\x08\x08\x08\x08", "\x07\x07", "\x0eNo",
                            "\x0c\x0c\x0c",
                            "\x1b\x7f\x1b\x1a\x1a"
                            "AT&F"}) +
                         "   BBS Name: after the end\r\n"});

    // A lone CR ends a value but not its line, as in DOS text mode.
    files.push_back({"LONECR", "CR alone inside values",
                     lines({"Before\rAfter", "\r?", "\rHidden", "555\r1212"})});
    // Written out by hand, as lines() would add an LF to each value. Without one, the later labels
    // are still part of the first line.
    files.push_back({"MACEOL", "CR line ends only: one line",
                     "   BBS Name: Mac\rDial Number: 555\r City,State: Here\r"});

    // Read in pieces of 127 characters, each taken as the next line.
    files.push_back({"MEGALINE", "a first line of a megabyte of ESC bytes",
                     kLabels[0] + std::string(1 << 20, '\x1b') + "\r\n" + lines({"Old", "?"})});

    // A first piece of 127 characters holds the 13 of the label and 114 of the value, so the
    // second starts at 114 mod 36 = 6, the character "6".
    files.push_back({"NOEOL", "300 bytes and no line end at all", kLabels[0] + cycle(300)});

    // NULs in a label and in values.
    files.push_back({"NULS", "NUL bytes in labels and values",
                     lines({"Before\0After"s, "?\0\x1b[2J"s}) + std::string(13, '\0') +
                         "City\0Hidden\r\n"s + kLabels[3] + "\0Hidden\r\n"s});

    // Where char is signed, 0xFF becomes -1, the usual value of EOF.
    files.push_back({"ALLFF", "2000 bytes of 0xFF", std::string(2000, '\xff')});

    files.push_back({"JUNK", "8 KiB of binary junk", junk(8192, 7), true});

    std::string short_lines;
    for (int i = 0; i < 11; ++i) short_lines += "x\r\n";
    files.push_back({"SHORT", "eleven lines too short to reach the values", short_lines});

    // UTF-8 from another machine and the 8-bit CSI (0x9B) and OSC (0x9D)
    // of terminals that take C1 controls.
    files.push_back({"HIGH", "UTF-8 text, box drawing and C1 control bytes",
                     lines({"Caf\xc3\xa9 \xe2\x98\xba \xc3\x9cn\xc3\xaf"
                            "c\xc3\xb6"
                            "d\xc3\xa9",
                            "?", bytes_from(0x80, 0x94), bytes_from(0xb0, 0xc4),
                            bytes_from(0xc5, 0xd9), bytes_from(0xda, 0xee), bytes_from(0xef, 0xf7),
                            bytes_from(0xf8, 0xfe) + "\x9b\x9d", "\xffNo", "\x9b\x9b\x9b",
                            "\x9b"
                            "2J\x9d"
                            "0;x\x07\xfe"})});

    files.push_back({"EMPTY", "an empty file", ""});
    return files;
}

// Where the control sequence starting at `i` ends (one past its last byte).
std::size_t sequence_end(const std::string& s, std::size_t i) {
    const auto at = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // Skips parameter and intermediate bytes, then takes one final byte: for ESC [ 2 J at 0 the
    // result is 4. A sequence cut short ends with the data.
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
    // Steps by one byte and not past the sequence, so an ESC inside a string sequence gets an
    // entry of its own.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b != 0x1b && b != 0x9b && b != 0x9d) continue;
        const std::size_t from = i == 0 ? 0 : i - 1;
        // In "Evil", ESC, "[2JBoard" the ESC is at 4 and the sequence ends at 8, so bytes 3 to 8
        // are kept: "l", the sequence and "B". At either end of the data the missing neighbour is
        // left out.
        const std::size_t to = std::min(sequence_end(bytes, i) + 1, bytes.size());
        // The set drops repeats, so the megabyte of ESC bytes leaves only a few entries.
        found.insert(bytes.substr(from, to - from));
    }
    return {found.begin(), found.end()};
}

const char* field_name(Field f) {
    // Indexed by the enum's value, so the names must stay in the order of Field.
    constexpr const char* kNames[] = {"bbsname", "number", "cityst",   "local",  "area",
                                      "ld",      "userid", "password", "prefix", "init"};
    return kNames[static_cast<int>(f)];
}

}  // namespace robust
