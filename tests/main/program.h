// The real program run as a script runs it: arguments, standard input,
// environment, folder, and how it is started (a session of its own, the
// standard descriptors closed); what it wrote and its exit status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace maintest {

struct Start {
    std::vector<std::string> args;
    std::string input;              // standard input, ended there
    std::vector<std::string> env;   // NAME=VALUE set over the test's own
    std::filesystem::path cwd;      // the test's current folder when empty
    std::filesystem::path in_from;  // standard input opened from this file when set
    std::filesystem::path out_to;   // standard output opened onto this file when set
    bool clean_env = false;         // env is the whole environment, as env -i
    bool new_session = false;       // setsid: no controlling terminal at all
    bool closed_fds = false;        // started with 0, 1 and 2 closed
    bool closed_out = false;        // started with 1 closed, as `>&-`
    // The program's address space at most this many bytes; none when 0, and
    // none under the address sanitizer, whose shadow needs terabytes.
    std::uint64_t memory_limit = 0;
};

struct Ran {
    int status = -1;  // the exit status, 128 + N for signal N
    std::string out;
    std::string err;
    long max_rss_kib = 0;  // the most memory it held at once
};

Ran run_program(const Start& start);

}  // namespace maintest
