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
// Whether standard output was open: where it was closed, a command whose
// product is its output has failed, as a write to it would have.
bool open_standard_descriptors() {
    bool out_open = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) out_open = false;
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd) {
            ::dup2(null_fd, fd);
            ::close(null_fd);
        }
    }
    return out_open;
}

int output_failed(int error) {
    std::fprintf(stderr, "cfgtova: standard output: %s\n", std::strerror(error));
    return kOutputFailed;
}

int print_out(std::string_view text, bool out_open) {
    if (!out_open) return output_failed(EBADF);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
    return output_failed(errno);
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

// The longest first line --password-stdin reads, without its line end: far
// more than any answer holds, and little enough that no input, however
// long or endless, costs memory.
constexpr std::size_t kLongestLine = 4096;

// The first line of standard input without its line end (LF or CR LF),
// read no further than kLongestLine bytes and the line end; nullopt and the
// reason when the input ends before any character or the line is longer.
std::optional<std::string> first_line(std::string& error) {
    std::string line;
    int c = 0;
    // One byte more for the CR of a CR LF, one more to see the line is longer.
    while (line.size() < kLongestLine + 2 && (c = std::getchar()) != EOF && c != '\n')
        line += static_cast<char>(c);
    if (c == EOF && line.empty()) {
        error = "no password on standard input";
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kLongestLine) {
        error = "the first line of standard input is longer than " + std::to_string(kLongestLine) +
                " bytes";
        return std::nullopt;
    }
    return line;
}

int run_script(const cfgtova::CommandLine& line, bool out_open) {
    // Before anything is judged or written: the printout has nowhere to go.
    if (line.request.print && !out_open) return output_failed(EBADF);
    cfgtova::script::Request request = line.request;
    request.charset = locale_charset();
    if (line.password_stdin) {
        std::string error;
        request.password = first_line(error);
        if (!request.password) {
            std::fprintf(stderr, "cfgtova: --password-stdin: %s\n", error.c_str());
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
    const bool out_open = open_standard_descriptors();
    // First of all, so that no signal can leave a raw terminal behind.
    hosts::term::install_signal_handlers();

    std::string error;
    const std::optional<cfgtova::CommandLine> line = cfgtova::parse_command_line(argc, argv, error);
    if (!line) return usage_error(error);
    if (line->help) return print_out(cfgtova::usage_text(), out_open);
    if (line->version) return print_out(cfgtova::version_text(), out_open);

    // The one PC of the run, installed until main returns; a host goes
    // first, detaching itself. On the heap: a display buffer beside the
    // stack frames slows every cell the console writes.
    const auto machine = std::make_unique<pc::Machine>();
    if (cfgtova::scripted(*line)) return run_script(*line, out_open);
    return run_form(line->request.name);
}
