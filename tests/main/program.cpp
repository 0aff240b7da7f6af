/*
 * Runs the program under test in a forked child and collects its exit status, peak memory and
 * output. Standard input, output and error are memory files, so the child can write any amount
 * before the parent reads, with no pipe to fill up. The argument and environment arrays are built
 * before the fork; the child then only sets up its descriptors and limits and calls execve. A
 * setup step that fails there exits with 126, a failed execve with 127.
 */
#include "tests/main/program.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "tests/support/process.h"

extern char** environ;

namespace maintest {
namespace {

// A file in memory: what the child reads, or what it writes.
int memory_file(const char* name, std::string_view bytes = {}) {
    // Close-on-exec drops this descriptor at execve, while the dup2 copies on 0, 1 and 2 stay
    // open.
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return fd;
    if (!bytes.empty() &&
        ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return -1;
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// The child's writes moved the offset it shares with this descriptor, hence the rewind before
// reading. Closes fd.
std::string contents(int fd) {
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char buf[8192];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

std::vector<std::string> environment(const Start& s) {
    std::vector<std::string> env;
    if (!s.clean_env)
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const std::string& set : s.env) {
        // The name keeps its '=', so setting LC=x replaces LC=y but leaves LC_ALL=y alone.
        const std::string name = set.substr(0, set.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
        env.push_back(set);
    }
    return env;
}

// The pointers lead into the strings themselves, which must outlive the result and not change
// meanwhile.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

Ran run_program(const Start& s) {
    std::vector<std::string> args{CFGTOVA_BINARY};
    args.insert(args.end(), s.args.begin(), s.args.end());
    std::vector<std::string> env = environment(s);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    const int in = memory_file("in", s.input), out = memory_file("out"), err = memory_file("err");
    Ran ran;
    if (in < 0 || out < 0 || err < 0) return ran;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!s.cwd.empty() && ::chdir(s.cwd.c_str()) != 0) ::_exit(126);
        if (s.new_session) ::setsid();
        if (s.closed_fds) {
            ::close(0);
            ::close(1);
            ::close(2);
        } else {
            // Neither open creates a file, and with out_to set ran.out stays empty.
            const int from = s.in_from.empty() ? in : ::open(s.in_from.c_str(), O_RDONLY);
            const int to = s.out_to.empty() ? out : ::open(s.out_to.c_str(), O_WRONLY);
            if (from < 0 || to < 0 || ::dup2(from, 0) < 0 || ::dup2(to, 1) < 0 ||
                ::dup2(err, 2) < 0)
                ::_exit(126);
            if (s.closed_out) ::close(1);
        }
#ifndef CFGTOVA_ASAN
        // Set last, since the limit carries over execve to the program.
        if (s.memory_limit != 0) {
            const rlimit limit{s.memory_limit, s.memory_limit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
        }
#endif
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in);
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        // A child killed by signal 9 gives 137.
        ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ran.max_rss_kib = usage.ru_maxrss;
    }
    ran.out = contents(out);
    ran.err = contents(err);
    return ran;
}

}  // namespace maintest
