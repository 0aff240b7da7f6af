// The emulator for every terminal type libvterm models: one written
// elsewhere, so a misreading of a sequence is not shared between the
// terminal host and the emulator that checks it.
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "base/utf8.h"
#include "tests/support/emulator.h"
#include "tests/support/vtscreen.h"

namespace support {
namespace {

// libvterm 0.1.4 leaves a repeat (REP, CSI n b) that ends one column short
// of the edge waiting to wrap, so the next glyph lands a line lower. What
// reads our output through libvterm hands it the glyphs the repeats stand
// for instead; the repeat's own meaning (the last glyph, n more times) is
// the standard's, so nothing of the renderer's reading is taken over.
class RepeatExpander {
  public:
    // `utf8`: bytes above 0x7F form UTF-8 characters; else each is a glyph.
    explicit RepeatExpander(bool utf8) : utf8_(utf8) {}

    // A sequence or character cut at the end of `bytes` waits for the rest.
    std::string operator()(std::string_view more) {
        const std::string bytes = pending_ + std::string(more);
        pending_.clear();
        std::string out;
        std::size_t i = 0;
        const auto byte = [&bytes](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
        while (i < bytes.size()) {
            const unsigned char c = byte(i);
            std::size_t end = i + 1;
            if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                end = i + 2;
                while (end < bytes.size() && (byte(end) < 0x40 || byte(end) > 0x7e)) ++end;
                if (end == bytes.size()) break;
                const std::string params = bytes.substr(i + 2, end - i - 2);
                if (bytes[end] == 'b' &&
                    params.find_first_not_of("0123456789") == std::string::npos) {
                    const int n = params.empty() ? 1 : std::atoi(params.c_str());
                    for (int k = 0; k < n; ++k) out += last_glyph_;
                    i = end + 1;
                    continue;
                }
                ++end;
            } else if (c == 0x1b) {
                // ESC, its intermediates and its final byte.
                while (end < bytes.size() && byte(end) >= 0x20 && byte(end) <= 0x2f) ++end;
                if (end == bytes.size()) break;
                ++end;
            } else {
                const int n = utf8_ ? base::utf8::sequence_length(c) : 1;
                end = i + (n == 0 ? 1 : static_cast<std::size_t>(n));
                if (end > bytes.size()) break;
                if (c >= 0x20 && c != 0x7f) last_glyph_ = bytes.substr(i, end - i);
            }
            out.append(bytes, i, end - i);
            i = end;
        }
        pending_ = bytes.substr(i);
        return out;
    }

  private:
    bool utf8_;
    std::string last_glyph_;
    std::string pending_;
};

int colour(const VTermColor& c) {
    return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1;
}

class Libvterm final : public Emulator {
  public:
    Libvterm(const hosts::term::TermCaps& caps, int rows, int cols, bool utf8)
        : vt_(vterm_new(rows, cols), vterm_free),
          enter_acs_(caps.enacs + caps.smacs),
          utf8_(utf8),
          expand_repeats_(utf8) {
        vterm_set_utf8(vt_.get(), utf8 ? 1 : 0);
        screen_ = vterm_obtain_screen(vt_.get());
        static const VTermScreenCallbacks callbacks = {
            .damage = nullptr,
            .moverect = nullptr,
            .movecursor = nullptr,
            .settermprop = &Libvterm::termprop,
            .bell = nullptr,
            .resize = nullptr,
            .sb_pushline = &Libvterm::pushline,
            .sb_popline = nullptr,
        };
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        static const VTermParserCallbacks unknown = {
            .text = nullptr,
            .control = &Libvterm::unknown_control,
            .escape = nullptr,
            .csi = &Libvterm::unknown_csi,
            .osc = &Libvterm::unknown_string,
            .dcs = &Libvterm::unknown_string,
            .resize = nullptr,
        };
        vterm_screen_set_unrecognised_fallbacks(screen_, &unknown, this);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
        vterm_output_set_callback(vt_.get(), &Libvterm::answer, this);
    }

    void feed(std::string_view bytes) override {
        const std::string plain = expand_repeats_(bytes);
        vterm_input_write(vt_.get(), plain.data(), plain.size());
    }

    Cell at(int row, int col) const override {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
        Cell out;
        if (c.chars[0] != 0) {
            out.glyph.clear();
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
                out.glyph += base::utf8::encode(c.chars[i]).view();
        }
        out.fg = colour(c.fg);
        out.bg = colour(c.bg);
        out.bold = c.attrs.bold != 0;
        out.blink = c.attrs.blink != 0;
        out.reverse = c.attrs.reverse != 0;
        return out;
    }

    Cursor cursor() const override {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &p);
        return {p.row, p.col, visible_};
    }
    int scrolls() const override { return scrolls_; }
    const std::string& unknown() const override { return unknown_; }

    std::string acs_shown(char letter) const override {
        Libvterm scratch(*this);
        scratch.feed(enter_acs_ + letter);
        return scratch.at(0, 0).glyph;
    }

    void resize(int rows, int cols) override { vterm_set_size(vt_.get(), rows, cols); }
    std::string take_answers() override { return std::exchange(answers_, {}); }

  private:
    // A fresh one-line terminal of the same kind, for acs_shown().
    Libvterm(const Libvterm& other)
        : vt_(vterm_new(1, 4), vterm_free),
          enter_acs_(other.enter_acs_),
          utf8_(other.utf8_),
          expand_repeats_(other.utf8_) {
        vterm_set_utf8(vt_.get(), utf8_ ? 1 : 0);
        screen_ = vterm_obtain_screen(vt_.get());
        vterm_screen_reset(screen_, 1);
    }

    static void answer(const char* bytes, std::size_t len, void* user) {
        static_cast<Libvterm*>(user)->answers_.append(bytes, len);
    }
    static int termprop(VTermProp prop, VTermValue* val, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Libvterm*>(user)->visible_ = val->boolean;
        return 1;
    }
    static int pushline(int, const VTermScreenCell*, void* user) {
        ++static_cast<Libvterm*>(user)->scrolls_;
        return 1;
    }
    static int unknown_control(unsigned char control, void* user) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "byte %02X\n", control);
        static_cast<Libvterm*>(user)->unknown_ += buf;
        return 1;
    }
    static int unknown_csi(const char* leader, const long args[], int argcount, const char*,
                           char command, void* user) {
        // The Linux console's cursor shape (in its cnorm and civis); nothing
        // on the screen, and libvterm does not model it.
        if (leader != nullptr && std::string_view(leader) == "?" && command == 'c') return 1;
        std::string s = "CSI ";
        if (leader != nullptr) s += leader;
        for (int i = 0; i < argcount; ++i) {
            if (i > 0) s += ';';
            if (!CSI_ARG_IS_MISSING(args[i])) s += std::to_string(CSI_ARG(args[i]));
        }
        static_cast<Libvterm*>(user)->unknown_ += s + command + "\n";
        return 1;
    }
    static int unknown_string(const char* command, size_t len, void* user) {
        static_cast<Libvterm*>(user)->unknown_ += "string " + std::string(command, len) + "\n";
        return 1;
    }

    std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
    VTermScreen* screen_ = nullptr;
    std::string enter_acs_;
    bool utf8_;
    RepeatExpander expand_repeats_;
    bool visible_ = true;
    int scrolls_ = 0;
    std::string unknown_;
    std::string answers_;
};

}  // namespace

std::unique_ptr<Emulator> make_emulator(const hosts::term::TermCaps& caps, int rows, int cols,
                                        bool utf8) {
    if (caps.am && !caps.xenl)
        return std::make_unique<VtScreen>(rows, cols, caps.am, false, utf8, caps.bce);
    return std::make_unique<Libvterm>(caps, rows, cols, utf8);
}

}  // namespace support
