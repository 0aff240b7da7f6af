// Other programs from a test: run without a shell or through one, waited
// for by polling, and looked at in /proc.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace support {

// Runs a program with arguments (no shell), its input and errors on
// /dev/null; its standard output, nullopt when it fails.
std::optional<std::string> run(const std::vector<std::string>& args);
// Runs a command line with sh; its standard output, whatever the status.
std::string shell(const std::string& command);
// `s` as one word for sh.
std::string sh_quoted(const std::string& s);

// Polls `ok` every 20 ms for up to `seconds`; true once it holds.
bool eventually(const std::function<bool()>& ok, double seconds = 10);

// The state letter of /proc/<pid>/stat ('R', 'S', 'T', 'Z', ...), 0 once
// the process is gone.
char process_state(pid_t pid);
// Neither gone nor a zombie.
bool process_alive(pid_t pid);

}  // namespace support
