// The virtual PC: the one text display buffer, the hardware cursor, the
// keyboard BIOS queue, the mouse's clicks, the speaker and the character
// pause. The console library and the keyboard module stand on this and
// nothing else; a Host (the terminal, or the headless one of the tests)
// presents the display and feeds the queues.
//
// All of a PC's state is one Machine. The functions here act on the one
// installed, so the code above never names it; main installs one for the
// run, and a test gets a fresh one by declaring one.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <stdexcept>

#include "pc/clicks.h"

namespace pc {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kDisplayBytes = kColumns * kRows * 2;
inline constexpr int kLastColumn = kColumns - 1;
inline constexpr int kLastRow = kRows - 1;

// Row-major cells, character byte (code page 437) then attribute byte.
using DisplayBuffer = std::array<std::uint8_t, kDisplayBytes>;

inline DisplayBuffer& display();

struct CursorPos {
    std::uint8_t row = 0;
    std::uint8_t col = 0;
    friend bool operator==(const CursorPos&, const CursorPos&) = default;
};

// The hardware cursor as the video BIOS reads and places it. Any position is
// accepted; one outside the screen shows no cursor.
inline CursorPos cursor();
inline void set_cursor(CursorPos pos);
// The row just below the screen, where programs put the cursor to hide it.
inline constexpr int kHiddenRow = kRows;
// A cell that shows nothing: a blank (NUL, space or 0xFF) on black.
constexpr bool shows_nothing(std::uint8_t ch, std::uint8_t attr) {
    return (ch == 0x00 || ch == 0x20 || ch == 0xFF) && (attr & 0x70) == 0;
}

// A key as the keyboard BIOS reports it: character byte and scan code.
struct BiosKey {
    std::uint8_t ch = 0;
    std::uint8_t scan = 0;
    friend bool operator==(const BiosKey&, const BiosKey&) = default;
};

// INT 16h function 01h. When nothing is queued the host is asked for input
// first: the terminal presents the frame and blocks until bytes or a signal
// arrive, the headless host takes its next scripted key. Nothing is removed.
// Both this and read_key() first let the program's click handler turn
// waiting clicks into keys (pc/clicks.h).
bool key_waiting();

// INT 16h function 00h: removes the next key, waiting for one.
BiosKey read_key();

// Hosts put decoded keys here.
inline void push_key(BiosKey key);
inline int queued_keys();

// The PC speaker: a tone of 1.19 MHz / divisor; the host decides how it
// sounds. A divisor of 0 is silence and never reaches the host.
void ring_bell(std::uint16_t divisor);

// The per-character pause of the output engine; 0 is the longest (65,536
// steps), 1 the shortest. Timed by a clock, not by a busy count.
void pause_chars(std::uint16_t count);

// The display is live now: the host shows what has been drawn. The program
// calls this before blocking work (a drive test, a copy), so the screen
// does not wait for the next key.
void show_display();

// What the machine needs from whatever shows it.
class Host {
  public:
    // Detaches it from every machine that has it, so none keeps a host that
    // is gone.
    virtual ~Host();
    // Called when the queue is empty and a key is wanted: present the frame
    // and push keys or clicks, or return with none (a signal came in), or
    // end the run.
    virtual void wait_for_input() = 0;
    virtual void bell(std::uint16_t divisor) = 0;
    // Shows the display as it is now, without waiting for a key.
    virtual void present() {}
};

// The installed machine's host; nullptr detaches (keys then never arrive: a
// read with an empty queue throws NoInput).
void attach_host(Host* host);
Host* host();

struct NoInput {};

// Everything one PC holds, as it is at power-on: the display all zero bytes,
// the cursor in the top-left corner, both queues empty, no click handler,
// no host. Making one installs it in place of the one installed before,
// which is back when this one goes; machines may go in any order. Only the
// PC's functions use its fields; its owner may look.
class Machine {
  public:
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    DisplayBuffer display{};
    CursorPos cursor{};
    std::deque<BiosKey> keys;
    std::deque<Click> clicks;  // at most kClickQueue
    ClickHandler click_handler = nullptr;
    Host* host = nullptr;

  private:
    friend class Host;
    Machine* previous_;
};

// What the PC's functions, here and in pc/clicks.h, throw while no machine is
// installed (pause_chars holds nothing and never does): a program that
// forgot to install one fails at its first use of the PC.
struct NoMachine : std::logic_error {
    NoMachine() : std::logic_error("no pc::Machine is installed") {}
};

// The console library reads and moves the cursor around every character it
// writes, and every key passes through the queue: these few stay inline, a
// test and a branch before the field.
namespace detail {
extern Machine* g_installed;                // the one global of the PC
[[noreturn, gnu::cold]] void no_machine();  // throws NoMachine
inline Machine& installed() {
    if (g_installed == nullptr) [[unlikely]]
        no_machine();
    return *g_installed;
}
}  // namespace detail

inline DisplayBuffer& display() {
    return detail::installed().display;
}
inline CursorPos cursor() {
    return detail::installed().cursor;
}
inline void set_cursor(CursorPos pos) {
    detail::installed().cursor = pos;
}
inline void push_key(BiosKey key) {
    detail::installed().keys.push_back(key);
}
inline int queued_keys() {
    return static_cast<int>(detail::installed().keys.size());
}

}  // namespace pc
