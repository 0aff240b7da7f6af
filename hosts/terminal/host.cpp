#include "hosts/terminal/host.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "base/ascii.h"
#include "pc/bioskeys.h"
#include "pc/controlkeys.h"

namespace hosts::term {
namespace {

// xterm: save the "Alt sends ESC" mode, set it, and restore it at exit.
constexpr std::string_view kAltAsEscOn = "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view kAltAsEscOff = "\x1b[?1036r";

bool is_xterm(const std::string& name) {
    return name.rfind("xterm", 0) == 0;
}

std::string enter_sequence(const TermCaps& caps) {
    std::string s = caps.smcup;
    if (is_xterm(caps.name)) s += kAltAsEscOn;
    // PuTTY's keypad in application mode sends / * - as ESC O Q-S, the
    // codes of F2-F4. Entries without rmkx (linux) still know DECKPNM.
    const bool ansi = caps.move(0, 0).rfind("\x1b[", 0) == 0;
    s += !caps.rmkx.empty() ? caps.rmkx : ansi ? std::string("\x1b>") : std::string();
    return s;
}

std::string leave_sequence(const TermCaps& caps, bool utf8) {
    std::string s = caps.sgr0;
    if (!utf8) s += caps.rmacs;
    s += caps.cnorm;
    if (is_xterm(caps.name)) s += kAltAsEscOff;
    // The Linux console has no alternate screen: leave it clean instead.
    s += caps.rmcup.empty() ? caps.clear : caps.rmcup;
    return s;
}

// Ctrl-L, as in every full-screen program: the screen is drawn anew
// whatever is on it, and the key goes no further.
constexpr pc::BiosKey kRepaintKey = pc::keys::ascii(pc::control::kRepaint);

constexpr Repeats kEveryRepeat{true, true};

// Clicks and the wheel (1000), reported in the SGR form (1006), which
// gives every column and row exactly; no motion reports.
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";
constexpr std::string_view kX10Report = "\x1b[M";

// Where the probe draws and what it repeats: a glyph and then `kTimes` - 1
// repeats of it, from the first column of (0-based) rows 2 and 3.
constexpr int kAsciiRow = 2;
constexpr int kOthersRow = 3;
constexpr int kTimes = 3;

void write_to(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    // A stop in the middle gave the terminal back: the rest is not for it.
    while (n > 0 && terminal_taken()) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // a terminal that has gone shows up at the next read
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// UTF-8 as the C library spells it in any case, with or without the dash.
bool is_utf8_codeset(std::string_view codeset) {
    std::string letters;
    for (char c : codeset)
        if (c != '-' && c != '_') letters += base::ascii_lower(c);
    return letters == "utf8";
}

// The locale LC_CTYPE takes from the environment, as the C library looks.
std::string_view locale_name() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* v = std::getenv(name); v != nullptr && *v != 0) return v;
    return "C";
}

// The locale's own glyphs for the characters its set has.
NarrowGlyphs users_glyphs() {
    std::setlocale(LC_CTYPE, "");
    return locale_glyphs();
}

}  // namespace

std::optional<bool> utf8_by_name(std::string_view locale) {
    if (locale == "C" || locale == "POSIX") return false;
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view codeset = locale.substr(dot + 1);
    return is_utf8_codeset(codeset.substr(0, codeset.find('@')));
}

bool locale_is_utf8() {
    if (const std::optional<bool> named = utf8_by_name(locale_name())) return *named;
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && is_utf8_codeset(codeset);
}

RepeatProbe::RepeatProbe(const TermCaps& caps, bool utf8) {
    const std::string& rep = caps.rep(kTimes);
    if (rep.empty() || caps.u7.empty()) return;
    question_ = caps.move(kAsciiRow, 0) + "-" + rep + caps.u7;
    ascii_waiting_ = true;
    const char line = caps.acs['q'];
    if (utf8) {
        question_ += caps.move(kOthersRow, 0) + "\u2500" + rep + caps.u7;
    } else if (line != 0) {
        question_ +=
            caps.move(kOthersRow, 0) + caps.enacs + caps.smacs + line + rep + caps.rmacs + caps.u7;
    }
    others_waiting_ = utf8 || line != 0;
}

bool RepeatProbe::take(KeyDecoder::Position answer, Repeats& repeats) {
    // Counted from 1: the column after the glyphs, or after the first alone.
    const int right = kTimes + 1, dropped = 2;
    if (answer.row == kAsciiRow + 1 && ascii_waiting_) {
        ascii_waiting_ = false;
        repeats.ascii = answer.col == right;
        dropped_ = answer.col == dropped;
        return true;
    }
    if (answer.row == kOthersRow + 1 && others_waiting_) {
        others_waiting_ = false;
        repeats.others = answer.col == right;
        return true;
    }
    return false;
}

void RepeatProbe::silence(Repeats& repeats) {
    if (ascii_waiting_) repeats.ascii = true;
    ascii_waiting_ = others_waiting_ = false;
}

MouseReports mouse_reports(const TermCaps& caps, const char* setting) {
    if (setting != nullptr) {
        for (std::string_view off : {"0", "off", "no", "false"})
            if (base::same_ignoring_case(setting, off)) return MouseReports::None;
    }
    if (!caps.kmous.starts_with("\x1b[")) return MouseReports::None;
    const bool key_like_x10 = std::any_of(caps.keys.begin(), caps.keys.end(), [](const auto& k) {
        return k.first.starts_with(kX10Report);
    });
    if (!key_like_x10) return MouseReports::SgrAndX10;
    return caps.kmous.starts_with("\x1b[<") ? MouseReports::Sgr : MouseReports::None;
}

std::string mouse_on_sequence(MouseReports mouse) {
    return mouse != MouseReports::None ? std::string(kMouseOn) : std::string();
}

std::string mouse_off_sequence(MouseReports mouse) {
    return mouse != MouseReports::None ? std::string(kMouseOff) : std::string();
}

int esc_delay_from(const char* escdelay) {
    if (escdelay == nullptr || *escdelay == 0) return kDefaultEscDelayMs;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(escdelay, &end, 10);
    if (errno != 0 || *end != 0 || v < 0) return kDefaultEscDelayMs;
    return v > 10000 ? 10000 : static_cast<int>(v);
}

bool no_color_from(const char* no_color) {
    return no_color != nullptr && *no_color != 0;
}

std::unique_ptr<TerminalHost> TerminalHost::open(std::string& error, int spare_row) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        error = "standard input and output must be a terminal";
        return nullptr;
    }
    const char* term = std::getenv("TERM");
    std::optional<TermCaps> caps = load_caps(term != nullptr ? term : "", error);
    if (!caps) return nullptr;
    // Inside screen (it marks its windows) the terminal is screen's whatever
    // TERM says, and screen erases in the default colours unless told
    // otherwise. Which repeats it draws the probe shows.
    if (std::getenv("STY") != nullptr) caps->bce = false;
    if (no_color_from(std::getenv("NO_COLOR"))) caps->colors = 0;
    // A wait ends when it says: a timer here may otherwise fire up to 50 us
    // late, which the first frame's short wait would feel. Waiting for a key
    // sets no timer at all.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    const bool utf8 = locale_is_utf8();
    const MouseReports mouse = mouse_reports(*caps, std::getenv("CFGTOVA_MOUSE"));
    // Raw mode and the question about repeats first, so that the terminal's
    // answer overlaps the rest of start-up: the host made, the locale's
    // glyphs, the screens, the first frame. The signal handlers replay these
    // modes too: mouse reporting ends on every way out and comes back after
    // a stop, as the others do.
    if (!enter_terminal(STDIN_FILENO, STDOUT_FILENO,
                        enter_sequence(*caps) + mouse_on_sequence(mouse),
                        mouse_off_sequence(mouse) + leave_sequence(*caps, utf8))) {
        error = "cannot set up the terminal";
        return nullptr;
    }
    RepeatProbe probe(*caps, utf8);
    const bool asked = terminal_taken();
    if (asked) write_to(STDOUT_FILENO, probe.question());
    const auto asked_at = std::chrono::steady_clock::now();
    std::unique_ptr<TerminalHost> host(new TerminalHost(
        std::move(*caps), utf8, mouse, esc_delay_from(std::getenv("ESCDELAY")), std::move(probe)));
    if (asked) host->probe_asked(asked_at);
    host->renderer_.set_spare_row(spare_row);
    host->update_size();
    if (!utf8) host->renderer_.set_narrow_glyphs(users_glyphs());
    return host;
}

TerminalHost::TerminalHost(TermCaps&& caps, bool utf8, MouseReports mouse, int esc_delay_ms,
                           RepeatProbe&& probe)
    : caps_(std::move(caps)),
      renderer_(caps_, utf8),
      decoder_(esc_delay_ms, utf8 ? KeyDecoder::Charset::Utf8 : KeyDecoder::Charset::Latin1),
      in_fd_(STDIN_FILENO),
      out_fd_(STDOUT_FILENO),
      mouse_(mouse),
      decoder_told_(std::chrono::steady_clock::now()),
      probe_(std::move(probe)) {
    for (const auto& [seq, key] : caps_.keys) decoder_.add_sequence(seq, key);
    if (mouse_ == MouseReports::SgrAndX10) decoder_.accept_x10_mouse();
    // No glyph is repeated before the terminal has shown how it draws one.
    if (probe_.waiting()) renderer_.set_repeats(Repeats{false, false});
}

// Once, and only into a terminal that is ours: started in the background,
// the program asks when it is brought to the foreground.
void TerminalHost::ask_repeats() {
    if (probe_asked_ || !terminal_taken()) return;
    write_out(probe_.question());
    probe_asked(std::chrono::steady_clock::now());
}

void TerminalHost::probe_asked(std::chrono::steady_clock::time_point at) {
    probe_asked_ = true;
    probe_asked_at_ = at;
    decoder_.await_positions(probe_.answers(), kAnswerPatienceMs);
}

TerminalHost::~TerminalHost() {
    close();
}

void TerminalHost::close() {
    restore_terminal();
}

void TerminalHost::update_size() {
    winsize ws{};
    int rows = 0, cols = 0;
    if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
    }
    if (rows <= 0 || cols <= 0) {
        rows = caps_.claimed_rows > 0 ? caps_.claimed_rows : 24;
        cols = caps_.claimed_columns > 0 ? caps_.claimed_columns : 80;
    }
    renderer_.resize(rows, cols);
}

void TerminalHost::write_out(const std::string& bytes) {
    write_to(out_fd_, bytes);
}

TerminalState TerminalHost::take_back() {
    const TerminalState state = take_terminal();
    if (state == TerminalState::Retaken) {
        update_size();  // and the screen is unknown
        ask_repeats();
    }
    return state;
}

void TerminalHost::present() {
    if (take_back() == TerminalState::NotOurs) return;
    if (draft_.empty() || renderer_.repeats() != kEveryRepeat) {
        drop_draft();
        write_out(renderer_.frame(pc::display(), pc::cursor()));
    } else {
        write_out(std::exchange(draft_, {}));
    }
    presented_ = true;
}

// Only while the display stays as it was: within one wait for a key.
void TerminalHost::draft_first_frame() {
    if (presented_ || !draft_.empty() || !probe_.waiting() || !terminal_taken()) return;
    const Repeats now = renderer_.repeats();
    const auto start = std::chrono::steady_clock::now();
    renderer_.set_repeats(kEveryRepeat);
    draft_ = renderer_.frame(pc::display(), pc::cursor());
    renderer_.set_repeats(now);
    draw_time_ = std::chrono::steady_clock::now() - start;
}

void TerminalHost::drop_draft() {
    if (draft_.empty()) return;
    draft_.clear();
    renderer_.invalidate();  // it holds what the draft drew
}

void TerminalHost::bell(std::uint16_t) {
    if (take_back() == TerminalState::NotOurs) return;
    write_out(caps_.bel.empty() ? "\a" : caps_.bel);
}

// The probe's answers, whenever they come, and its silence; true when the
// screen must be drawn anew (a repeat or an erase it showed already is one
// the terminal does not draw right, which only an answer after the
// patience can show).
bool TerminalHost::take_answers() {
    Repeats repeats = renderer_.repeats();
    for (const KeyDecoder::Position& p : decoder_.take_positions()) probe_.take(p, repeats);
    if (probe_.waiting() && std::chrono::steady_clock::now() - probe_asked_at_ >=
                                std::chrono::milliseconds(kAnswerPatienceMs))
        probe_.silence(repeats);
    bool repaint = renderer_.repeats().ascii && !repeats.ascii;
    if (probe_.dropped() && caps_.bce) {
        // Not the terminal TERM names, then: nor is its erase trusted to
        // fill in the current colour (GNU screen's does not).
        caps_.bce = false;
        repaint = true;
    }
    renderer_.set_repeats(repeats);
    if (!repaint || !presented_) return false;
    renderer_.invalidate();
    return true;
}

// The first frame waits for the probe's answers what is left of the
// budget, so that it is out when the budget is over; no other waits.
std::chrono::microseconds TerminalHost::first_frame_wait() const {
    using std::chrono::microseconds;
    if (presented_ || !probe_.waiting()) return microseconds(0);
    const auto left =
        probe_asked_at_ + kProbeBudget - draw_time_ - std::chrono::steady_clock::now();
    return std::max(microseconds(0), std::chrono::duration_cast<microseconds>(left));
}

// The order of events while the program waits for a key, one round a
// pass: the terminal ours (else stopped until it is), the first frame drawn
// ahead, a sleep until something comes, the frame out when nothing did,
// then the time that passed, the signals' news, a byte (or the rest of a
// sequence that has come), Ctrl-L, the probe's answers, and back to the
// program once it has something to do.
void TerminalHost::wait_for_input() {
    Waiting w;
    for (;;) {
        if (!terminal_ours(w)) continue;
        if (!w.presented) draft_first_frame();
        const Woken woken = sleep(w);
        if (woken.for_nothing && !w.presented) {
            present();
            w.presented = true;
            continue;
        }
        w.keys.clear();
        pass_time(w);
        // Gone on after a stop, perhaps in the background: the terminal is
        // looked at again before it is read.
        const bool continued = woken.by_signal && take_signals(w);
        if (woken.by_input && !continued) read_bytes(w);
        take_repaint_key(w);
        if (take_answers()) w.repaint = true;
        if (hand_over(w) || w.repaint) {
            drop_draft();
            return;
        }
    }
}

// In the background the terminal is the shell's: no read, no frame.
bool TerminalHost::terminal_ours(Waiting& w) {
    const TerminalState state = take_back();
    if (state == TerminalState::NotOurs) wait_for_foreground();
    if (state == TerminalState::Retaken) w.presented = false;
    return state != TerminalState::NotOurs;
}

// Input already there goes first and the frame waits for a pause, so a
// burst of keys (a paste, a held key) costs one frame at its end. No
// timeout while idle: no wake-ups at all until something happens.
TerminalHost::Woken TerminalHost::sleep(const Waiting& w) {
    using std::chrono::microseconds;
    const microseconds timeout = !w.presented ? first_frame_wait()
                                 : decoder_.pending()
                                     ? microseconds(std::max(1, decoder_.time_left()) * 1000)
                                     : microseconds(-1);
    const auto us = timeout.count();
    const timespec ts{us / 1000000, us % 1000000 * 1000};
    pollfd fds[2] = {{in_fd_, POLLIN, 0}, {signal_pipe(), POLLIN, 0}};
    const int n = ::ppoll(fds, 2, us < 0 ? nullptr : &ts, nullptr);
    if (n < 0 && errno != EINTR) throw pc::NoInput{};
    return Woken{n == 0, n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0,
                 n > 0 && (fds[1].revents & POLLIN) != 0};
}

// The key decoder is told the whole milliseconds since it was last told
// (an Esc held that long is the key); the rest counts next time.
void TerminalHost::pass_time(Waiting& w) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - decoder_told_);
    decoder_told_ += waited;
    decoder_.elapse(static_cast<int>(std::min<long long>(waited.count(), 1 << 30)), w.keys);
}

// A resize or a stop and continue: the screen is drawn anew. True after a
// continue.
bool TerminalHost::take_signals(Waiting& w) {
    const SignalEvents ev = take_signal_events();
    if (ev.resized) update_size();
    w.repaint = w.repaint || ev.resized || ev.continued;
    return ev.continued;
}

// A byte a read, and back to the program once a key is complete: what is
// typed behind the key that ends the program stays in the terminal for the
// shell. The rest of a sequence that is already here (an answer to the
// probe, a function key) is read in the same pass, still a byte a read.
void TerminalHost::read_bytes(Waiting& w) {
    int here = 1;
    for (int i = 0; i < here; ++i) {
        char byte = 0;
        const ssize_t got = ::read(in_fd_, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            throw pc::NoInput{};  // the terminal has gone: end now, never spin on it
        if (got < 0) return;
        decoder_.feed(std::string_view(&byte, 1), w.keys);
        if (!decoder_.pending()) return;
        if (i == 0 && ::ioctl(in_fd_, FIONREAD, &here) == 0) ++here;
    }
}

void TerminalHost::take_repaint_key(Waiting& w) {
    if (std::erase(w.keys, kRepaintKey) == 0) return;
    renderer_.invalidate();
    w.repaint = true;
}

// Keys and clicks to the PC; true when there are any. While only the
// too-small message shows, the operator cannot see what a key would do, so
// it does nothing. The display starts in the terminal's top-left cell, its
// rows as drawn; clicks outside it, while only the message shows, or not
// asked for (a terminal left reporting by another program) are dropped.
bool TerminalHost::hand_over(Waiting& w) {
    const int before = pc::queued_keys();
    if (renderer_.shown_rows() > 0)
        for (pc::BiosKey k : w.keys) pc::push_key(k);
    bool any = pc::queued_keys() > before;
    for (pc::Click c : decoder_.take_clicks()) {
        if (mouse_ == MouseReports::None || c.col >= pc::kColumns ||
            c.row >= renderer_.shown_rows())
            continue;
        c.row = renderer_.display_row(c.row);
        pc::push_click(c);
        any = true;
    }
    return any;
}

}  // namespace hosts::term
