// Any byte stream, cut into reads at any points with any time between them,
// gives only keys a PC keyboard BIOS can report, never more keys than
// bytes, and nothing held once the Esc delay (or the patience for awaited
// cursor position answers) has passed; mouse reports give
// clicks on cells of the terminal, at most one for every six bytes (the
// shortest report), and the bytes of a report never count as keys too.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "hosts/terminal/keydecoder.h"
#include "pc/bioskeys.h"

namespace {

bool is_bios_key(pc::BiosKey k) {
    if (k.ch != 0) {
        // A character with its key's scan code, or with 0 as from Alt and
        // the keypad; Alt+Space keeps the space.
        return k.scan == 0 || k.scan == pc::keys::scan_of_ascii(k.ch);
    }
    // Extended keys: Alt+Esc (0x01) up to Alt+Del (0xA3).
    return k.scan >= 0x01 && k.scan <= 0xA3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int delay = in.ConsumeIntegralInRange(0, 100);
    const bool latin1 = in.ConsumeBool();
    hosts::term::KeyDecoder d(delay, latin1 ? hosts::term::KeyDecoder::Charset::Latin1
                                            : hosts::term::KeyDecoder::Charset::Utf8);
    d.add_sequence("\x1b[209z", pc::keys::fkey(5));
    if (in.ConsumeBool()) d.accept_x10_mouse();
    const int patience = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 600) : 0;
    if (patience > 0) d.await_positions(in.ConsumeIntegralInRange(1, 2), patience);
    const int longest = std::max(delay, patience);
    std::vector<pc::BiosKey> keys;
    std::vector<pc::Click> clicks;
    std::size_t fed = 0;
    while (in.remaining_bytes() > 0) {
        const std::string chunk = in.ConsumeRandomLengthString(64);
        fed += chunk.size();
        d.feed(chunk, keys);
        d.elapse(in.ConsumeIntegralInRange(0, 60), keys);
        if (d.pending() && d.time_left() > longest) std::abort();
        for (const pc::Click& c : d.take_clicks()) clicks.push_back(c);
    }
    d.elapse(longest + 1, keys);
    if (d.pending()) std::abort();  // stalled
    if (keys.size() + clicks.size() * 6 > fed) std::abort();
    for (const pc::Click& c : clicks)
        if (c.col < 0 || c.row < 0 || c.button > 2 || c.kind > pc::Click::Kind::WheelDown)
            std::abort();
    for (pc::BiosKey k : keys)
        if (!is_bios_key(k)) std::abort();
    return 0;
}
