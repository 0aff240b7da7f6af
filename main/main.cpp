// Program entry: the command line, then either the commands run from a
// script, which touch no terminal, or the terminal host, the utility's own
// main program, and the terminal given back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cfgscns/cfgscns.h"
#include "cfgtova/mainloop.h"
#include "cfgtova/mouse.h"
#include "cfgtova/script.h"
#include "hosts/terminal/host.h"
#include "main/options.h"
#include "main/usage.h"
#include "pc/machine.h"

namespace {

using cfgtova::script::kOutputFailed;
using cfgtova::script::kRefused;

// With 0, 1 or 2 closed, the first file opened would take its place and
// receive what is meant for the missing stream: each is /dev/null instead.
void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd) {
            ::dup2(null_fd, fd);
            ::close(null_fd);
        }
    }
}

int print_out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
    std::fprintf(stderr, "cfgtova: standard output: %s\n", std::strerror(errno));
    return kOutputFailed;
}

int usage_error(const std::string& what) {
    std::fprintf(stderr, "cfgtova: %s\nTry 'cfgtova --help' for more information.\n", what.c_str());
    return kRefused;
}

// Text is read as the terminal host reads keys: UTF-8 in a UTF-8 locale.
cfgtova::script::Charset locale_charset() {
    return hosts::term::locale_is_utf8() ? cfgtova::script::Charset::Utf8
                                         : cfgtova::script::Charset::Latin1;
}

// The first line of standard input without its line end (LF or CR LF);
// nullopt when the input ends before any character.
std::optional<std::string> first_line() {
    std::string line;
    int c = 0;
    while ((c = std::getchar()) != EOF && c != '\n') line += static_cast<char>(c);
    if (c == EOF && line.empty()) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int run_script(const cfgtova::CommandLine& line) {
    cfgtova::script::Request request = line.request;
    request.charset = locale_charset();
    if (line.password_stdin) {
        request.password = first_line();
        if (!request.password) {
            std::fputs("cfgtova: --password-stdin: no password on standard input\n", stderr);
            return kRefused;
        }
    }
    return cfgtova::script::run(request, stdout, stderr);
}

int run_form(const std::optional<std::string>& name) {
    // Before the screen opens, so that the error is read where it is written.
    if (name && !cfgtova::script::load(*name, stderr)) return kRefused;
    std::string error;
    std::unique_ptr<hosts::term::TerminalHost> host =
        hosts::term::TerminalHost::open(error, cfgscns::kSpareRow);
    if (!host) {
        std::fprintf(stderr, "cfgtova: %s\n", error.c_str());
        return kRefused;
    }
    pc::attach_host(host.get());
    cfgtova::use_mouse();
    int status = 1;
    try {
        status = MAIN(name ? Begin::Loaded : Begin::Reset);
    } catch (const pc::NoInput&) {
        // The terminal went away (end of input): nothing more can be shown.
        pc::attach_host(nullptr);
        host->close();
        std::fputs("cfgtova: the terminal went away\n", stderr);
        return 1;
    }
    pc::attach_host(nullptr);
    host->close();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    open_standard_descriptors();
    // First of all, so that no signal can leave a raw terminal behind.
    hosts::term::install_signal_handlers();

    std::string error;
    const std::optional<cfgtova::CommandLine> line = cfgtova::parse_command_line(argc, argv, error);
    if (!line) return usage_error(error);
    if (line->help) return print_out(cfgtova::usage_text());
    if (line->version) return print_out(cfgtova::version_text());

    // The one PC of the run, installed until main returns; a host goes
    // first, detaching itself. On the heap: a display buffer beside the
    // stack frames slows every cell the console writes.
    const auto machine = std::make_unique<pc::Machine>();
    if (cfgtova::scripted(*line)) return run_script(*line);
    return run_form(line->request.name);
}
