// The mtools programs the drive service runs, each opened along a path it
// trusts and executed from that descriptor, with a deadline.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/fd.h"
#include "dos/status.h"

namespace dos::drives::detail {

// In a forked child: every signal back to its default action and unblocked,
// so that none of the program's handlers (the terminal's restore) runs there.
void default_signals_in_child();

// Runs `run(arg)` in a new process that shares our memory until it execs
// or exits (we wait meanwhile, as for vfork), so starting it copies
// nothing; it runs on a stack of its own with every signal held, so none of
// our handlers runs in it. Its pid, or -1 with errno set.
// Pre: `run` makes system calls only, and is not instrumented.
pid_t start_sharing_memory(int (*run)(void*), void* arg);

// What a tool gets besides /dev/null: each descriptor, or -1 for none.
struct ToolFds {
    int source = -1;  // named kSourcePath on the tool's command line
    int image = -1;   // named kImagePath
};
inline constexpr const char* kSourcePath = "/dev/fd/3";
// mtools reads "@@offset" and other forms in an image name: it is given the
// image we opened under a name of ours, which also pins the file we checked.
inline constexpr const char* kImagePath = "/dev/fd/4";

// Opens the absolute `path` as O_PATH, one part at a time without following
// a link by name: each folder, each link and the file itself must belong to
// root or to this user, and no folder and not the file may be writable by
// group or others; a link is followed by what readlinkat reads from it.
// The file must be a regular file someone may execute.
Status open_trusted(const std::string& path, base::Fd& out);

// Runs the mtools program `tool` from the first of the system's tool
// folders that holds it, opened by open_trusted and executed from that
// descriptor (a tool there that fails the checks is refused, not passed
// over), directly, with `args`, the descriptors of `fds`, an environment of
// ours and a session of its own without the terminal. Fails unless it
// exits with status 0 before its deadline; the cause is its first line on
// standard error where it gave one.
Status run_tool(const char* tool, std::vector<std::string> args, ToolFds fds);

}  // namespace dos::drives::detail
