// A test program that runs the terminal host over a display of its own:
// every glyph (rows 0-3), every attribute (rows 5-8), the codes of the keys
// read (row 10), a field that takes typed characters (row 12), and a marker
// on row 24. Ctrl-G rings the bell; F10 ends with status 0.
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "cfgscns/cfgscns.h"
#include "hosts/terminal/host.h"
#include "pc/bioskeys.h"
#include "pc/machine.h"

namespace {

void put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    auto& d = pc::display();
    const auto i = static_cast<std::size_t>((row * pc::kColumns + col) * 2);
    d[i] = ch;
    d[i + 1] = attr;
}

void text(int row, int col, const std::string& s, std::uint8_t attr) {
    for (char c : s) put(row, col++, static_cast<std::uint8_t>(c), attr);
}

void fill() {
    for (int i = 0; i < pc::kRows * pc::kColumns; ++i)
        put(i / pc::kColumns, i % pc::kColumns, ' ', 0x07);
    for (int b = 0; b < 256; ++b) put(b / 64, b % 64, static_cast<std::uint8_t>(b), 0x07);
    for (int a = 0; a < 256; ++a)
        put(5 + a / 64, a % 64, static_cast<std::uint8_t>('A' + a % 26),
            static_cast<std::uint8_t>(a));
    text(10, 0, "KEYS:", 0x07);
    text(12, 0, "FIELD:", 0x07);
    text(24, 0, "ROW24 the last row", 0x70);
}

}  // namespace

int main() {
    hosts::term::install_signal_handlers();
    std::setlocale(LC_ALL, "");
    const pc::Machine machine;
    std::string error;
    auto host = hosts::term::TerminalHost::open(error, cfgscns::kSpareRow);
    if (!host) {
        std::fprintf(stderr, "termdemo: %s\n", error.c_str());
        return 2;
    }
    pc::attach_host(host.get());
    fill();
    std::string codes;
    int field = 7;
    pc::set_cursor({12, static_cast<std::uint8_t>(field)});
    try {
        for (;;) {
            const pc::BiosKey k = pc::read_key();
            if (k == pc::keys::fkey(10)) break;
            char code[8];
            std::snprintf(code, sizeof code, "%04X ", k.ch != 0 ? k.ch : k.scan * 256);
            codes += code;
            if (codes.size() > 70) codes.erase(0, 5);
            text(10, 6, codes, 0x07);
            if (k.ch == 0x07) {
                pc::ring_bell(0x0700);
            } else if (k.ch == 0x08) {
                if (field > 7) put(12, --field, ' ', 0x1E);
            } else if (k.ch != 0 && field < 79) {
                put(12, field++, k.ch, 0x1E);  // any byte, ESC included, as a glyph
            }
            pc::set_cursor({12, static_cast<std::uint8_t>(field)});
        }
        host->present();
    } catch (const pc::NoInput&) {
        host->close();
        std::fputs("termdemo: the terminal went away\n", stderr);
        return 1;
    }
    host->close();
    return 0;
}
