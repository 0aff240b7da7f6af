// The drive service's child processes: the mtools programs it runs and the
// worker that finishes a replacement, each with a deadline.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dos::drives::detail {

// In a forked child: every signal back to its default action and unblocked,
// so that none of the program's handlers (the terminal's restore) runs there.
void default_signals_in_child();

// Where a tool runs: in a session of its own, without the terminal, or in
// the worker's process group, so that the worker's deadline ends it too.
enum class Session { Own, Worker };

// What a tool gets besides /dev/null: each descriptor, or -1 for none.
struct ToolFds {
    int source = -1;  // named kSourcePath on the tool's command line
    int image = -1;   // named kImagePath
    int out = -1;     // standard output; /dev/null when -1
};
inline constexpr const char* kSourcePath = "/dev/fd/3";
// mtools reads "@@offset" and other forms in an image name: it is given the
// image we opened under a name of ours, which also pins the file we checked.
inline constexpr const char* kImagePath = "/dev/fd/4";

// Runs the mtools program `tool` directly (no shell), with `args`, the
// descriptors of `fds` and an environment of ours. True when it exits with
// status 0 before its deadline.
bool run_tool(const char* tool, std::vector<std::string> args, ToolFds fds, Session session);

// Runs `job` in a process of its own, in a session of its own without the
// terminal, as a tool runs: a signal that ends the program meanwhile leaves
// the worker to finish. `job` is handed the session its tools run in.
bool in_worker(const std::function<bool(Session)>& job);

}  // namespace dos::drives::detail
