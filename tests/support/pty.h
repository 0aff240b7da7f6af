// A program on a pseudo-terminal of the test's own, for what tmux hides:
// the bytes themselves, and an end of input with SIGHUP sent, ignored or
// blocked.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

enum class Hangup { Sent, Ignored, Blocked };

struct PtyOptions {
    std::string term = "xterm-256color";
    Hangup hangup = Hangup::Sent;
    std::filesystem::path cwd{};     // empty: the test's own
    std::vector<std::string> env{};  // "NAME=value" each
};

// How a program ended: its wait status and the CPU time it used.
struct PtyExit {
    int status = 0;
    double cpu_seconds = 0;
};

// The program on an 80 x 25 pty in a UTF-8 locale; killed at the end if it
// still runs.
class PtyChild {
  public:
    explicit PtyChild(const std::string& program, PtyOptions options = {});
    ~PtyChild();
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    bool started() const { return pid_ > 0; }
    void write(std::string_view bytes) const;
    // Everything the program writes until it has been quiet for `quiet`.
    std::string read_quiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(300)) const;
    // Sends `keys`, then reads into seen() until the program has shown
    // `text` (10 s at most).
    bool send_until(const std::string& keys, const std::string& text);
    const std::string& seen() const { return seen_; }
    // Closes the master end: the terminal is gone.
    void hang_up();
    // The program's end within `seconds`; nullopt while it still runs.
    std::optional<PtyExit> wait_exit(double seconds);

  private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string seen_;
};

}  // namespace support
