// Other programs from a test: run without a shell or through one, waited
// for by polling, and looked at in /proc.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Set where the tests, and so the program they run, are built with the
// address sanitizer, whose shadow memory no address-space limit leaves room for.
#if defined(__SANITIZE_ADDRESS__)
#define CFGTOVA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CFGTOVA_ASAN 1
#endif
#endif

namespace support {

// Runs a program with arguments (no shell), its input and errors on
// /dev/null; its standard output, nullopt when it fails.
std::optional<std::string> run(const std::vector<std::string>& args);
// Runs a command line with sh; its standard output, whatever the status.
std::string shell(const std::string& command);
// `s` as one word for sh.
std::string sh_quoted(const std::string& s);

// Compiles locale `name`, a language and a character set ("en_US.ISO-8859-15"),
// with localedef into folder `dir`, for programs run with LOCPATH=dir and
// LC_ALL=name; false where localedef or the locale sources are missing.
bool make_locale(const std::string& name, const std::string& dir);

// Polls `ok` every 20 ms for up to `seconds`; true once it holds.
bool eventually(const std::function<bool()>& ok, double seconds = 10);

// The state letter of /proc/<pid>/stat ('R', 'S', 'T', 'Z', ...), 0 once
// the process is gone.
char process_state(pid_t pid);
// Neither gone nor a zombie.
bool process_alive(pid_t pid);

// The unprivileged user and group that tests run as where rights matter.
inline constexpr uid_t kNobody = 65534;

// Runs `body` in a forked child as user and group kNobody with no
// supplementary groups, as `setpriv --reuid=65534 --regid=65534
// --clear-groups` would; its result (0 to 254), or -1 when the child could
// not change user or did not exit. nullopt when the test is not root. The
// child ends with _exit: no gtest assertion made there counts.
std::optional<int> as_nobody(const std::function<int()>& body);

}  // namespace support
