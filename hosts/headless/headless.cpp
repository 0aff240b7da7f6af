/*
 * Stands in for a real screen and keyboard: input comes from a script queued in advance, and the
 * display buffer is rendered as text. Each wait for input moves one queued event into the
 * machine's own queue.
 */
#include "hosts/headless/headless.h"

#include <cstdio>

#include "base/utf8.h"
#include "pc/bioskeys.h"
#include "pc/cp437.h"

namespace hosts {

HeadlessHost::HeadlessHost() {
    pc::attach_host(this);
}

void HeadlessHost::feed(std::initializer_list<pc::BiosKey> keys) {
    for (pc::BiosKey k : keys) script_.push_back(k);
}

void HeadlessHost::type(std::string_view text) {
    // Bytes are queued one by one, not decoded as UTF-8; the cast keeps those above 127 from
    // turning negative.
    for (char c : text) script_.push_back(pc::keys::ascii(static_cast<std::uint8_t>(c)));
}

void HeadlessHost::wait_for_input() {
    ++waits_;
    // Running out of script throws instead of blocking, and that last wait is already counted.
    if (script_.empty()) throw pc::NoInput{};
    if (const auto* key = std::get_if<pc::BiosKey>(&script_.front()))
        pc::push_key(*key);
    else
        pc::push_click(std::get<pc::Click>(script_.front()));
    script_.pop_front();
}

void HeadlessHost::bell(std::uint16_t divisor) {
    ++bells_;
    last_divisor_ = divisor;
}

std::string row_text(const pc::DisplayBuffer& buf, int row, int from, int to) {
    std::string out;
    // Column `to` is included. A glyph may take several bytes, so the string's length is not its
    // column count.
    for (int col = from; col <= to; ++col)
        out += base::utf8::encode(pc::cp437::glyph(char_at(buf, col, row))).view();
    return out;
}

std::string dump_text(const pc::DisplayBuffer& buf) {
    std::string out;
    for (int row = 0; row < pc::kRows; ++row) out += row_text(buf, row) + "\n";
    return out;
}

std::string dump_screen(const pc::DisplayBuffer& buf) {
    std::string out;
    char hex[3];
    for (int row = 0; row < pc::kRows; ++row) {
        out += row_text(buf, row);
        out += " | ";
        for (int col = 0; col < pc::kColumns; ++col) {
            std::snprintf(hex, sizeof hex, "%02X", attr_at(buf, col, row));
            out += hex;
        }
        out += "\n";
    }
    return out;
}

}  // namespace hosts
