// Program entry: the command line (--help and --version only), the PC and
// the terminal host, the utility's own main program, and the terminal given
// back.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cfgtova/mainloop.h"
#include "cfgtova/mouse.h"
#include "hosts/terminal/host.h"
#include "main/usage.h"
#include "pc/machine.h"

namespace {

constexpr int kUsageError = 2;

void print(std::FILE* to, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), to);
}

}  // namespace

int main(int argc, char** argv) {
    // First of all, so that no signal can leave a raw terminal behind.
    hosts::term::install_signal_handlers();

    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        print(stdout, cfgtova::usage_text());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        print(stdout, cfgtova::version_text());
        return 0;
    }
    if (argc > 1) {
        print(stderr, cfgtova::usage_text());
        return kUsageError;
    }

    // Only the character set matters (UTF-8 or not), so only it is loaded.
    std::setlocale(LC_CTYPE, "");
    // The one PC of the run, installed until main returns; the host goes
    // first, detaching itself. On the heap: a display buffer beside the
    // stack frames slows every cell the console writes.
    const auto machine = std::make_unique<pc::Machine>();
    std::string error;
    std::unique_ptr<hosts::term::TerminalHost> host = hosts::term::TerminalHost::open(error);
    if (!host) {
        std::fprintf(stderr, "cfgtova: %s\n", error.c_str());
        return kUsageError;
    }
    pc::attach_host(host.get());
    cfgtova::use_mouse();
    int status = 1;
    try {
        status = MAIN();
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
