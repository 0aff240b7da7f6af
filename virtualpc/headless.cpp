/*
 * Stands in for a screen and keyboard: scripted keys queue up, and each wait for input hands over
 * one, or throws NoInput when none is left. Bells and waits are counted. The free functions turn a
 * display buffer into UTF-8 text.
 */
#include "virtualpc/headless.h"

#include <cstdio>

#include "virtualpc/bioskeys.h"
#include "virtualpc/cp437.h"

namespace vpc {

HeadlessHost::HeadlessHost() {
    clear_keys();
    attach_host(this);
}

HeadlessHost::~HeadlessHost() {
    // A host attached later stays attached when this one goes.
    if (host() == this) attach_host(nullptr);
}

void HeadlessHost::feed(std::initializer_list<BiosKey> keys) {
    for (BiosKey k : keys) script_.push_back(k);
}

void HeadlessHost::type(std::string_view text) {
    // The cast keeps bytes above 7F from turning negative where char is signed.
    for (char c : text) script_.push_back(keys::ascii(static_cast<std::uint8_t>(c)));
}

void HeadlessHost::wait_for_input() {
    ++waits_;
    // The failed wait has already been counted.
    if (script_.empty()) throw NoInput{};
    push_key(script_.front());
    script_.pop_front();
}

void HeadlessHost::bell(std::uint16_t divisor) {
    ++bells_;
    last_divisor_ = divisor;
}

std::string row_text(const DisplayBuffer& buf, int row, int from, int to) {
    std::string out;
    for (int col = from; col <= to; ++col) out += cp437::utf8(cp437::glyph(char_at(buf, col, row)));
    return out;
}

std::string dump_text(const DisplayBuffer& buf) {
    std::string out;
    for (int row = 0; row < kRows; ++row) out += row_text(buf, row) + "\n";
    return out;
}

std::string dump_screen(const DisplayBuffer& buf) {
    std::string out;
    // Two digits and the terminating null.
    char hex[3];
    for (int row = 0; row < kRows; ++row) {
        out += row_text(buf, row);
        out += " | ";
        for (int col = 0; col < kColumns; ++col) {
            std::snprintf(hex, sizeof hex, "%02X", attr_at(buf, col, row));
            out += hex;
        }
        out += "\n";
    }
    return out;
}

}  // namespace vpc
