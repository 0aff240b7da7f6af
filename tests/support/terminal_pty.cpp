// The in-process backend: an emulator fed by the test, or by a program on a
// pseudo-terminal of the test's own.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "tests/support/emulator.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

namespace support {

// A null pty_ marks a terminal fed by the test alone. master is -1 until openpty succeeds and
// again after hang_up(), so methods test it before using the descriptor. Once exit is set the pid
// has been reaped and must not be waited for or killed again.
struct VtTerminal::Pty {
    TempDir scratch;  // the program's standard error, and cwd() unless given
    pid_t pid = -1;
    int master = -1;
    std::string tty;
    termios before{};  // the terminal's modes before the program
    std::optional<Exit> exit;
};

namespace {

// The locale's characters are UTF-8.
bool utf8_locale(const std::string& locale) {
    std::string l;
    // Lowered so that "en_US.UTF-8" and "C.utf8" both match; the cast keeps bytes above 0x7F from
    // reaching tolower as negative values, which it does not accept.
    for (char c : locale) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return l.find("utf-8") != std::string::npos || l.find("utf8") != std::string::npos;
}

// A description that cannot be loaded gives default capabilities; the error text is dropped.
hosts::term::TermCaps caps_of(const std::string& term) {
    std::string error;
    return hosts::term::load_caps(term, error).value_or(hosts::term::TermCaps{});
}

// Lists each differing flag word and control character as old and new number, such as "lflag 11 ->
// 3; " when the bit worth 8 was cleared. Equal settings give an empty string, which
// modes_changed() relies on.
std::string termios_changes(const termios& a, const termios& b) {
    std::string out;
    const auto flags = [&out](const char* name, tcflag_t x, tcflag_t y) {
        if (x != y)
            out += std::string(name) + " " + std::to_string(x) + " -> " + std::to_string(y) + "; ";
    };
    flags("iflag", a.c_iflag, b.c_iflag);
    flags("oflag", a.c_oflag, b.c_oflag);
    flags("cflag", a.c_cflag, b.c_cflag);
    flags("lflag", a.c_lflag, b.c_lflag);
    for (int i = 0; i < NCCS; ++i)
        if (a.c_cc[i] != b.c_cc[i])
            out += "c_cc[" + std::to_string(i) + "] " + std::to_string(a.c_cc[i]) + " -> " +
                   std::to_string(b.c_cc[i]) + "; ";
    return out;
}

}  // namespace

// Leaves pty_ null, so read_output(), send() and hang_up() do nothing and the screen changes only
// through feed().
VtTerminal::VtTerminal(const hosts::term::TermCaps& caps, int rows, int cols, bool utf8)
    : screen_(make_emulator(caps, rows, cols, utf8)), rows_(rows), cols_(cols) {}

// Forks a child that makes the pseudo-terminal its controlling terminal and becomes the program,
// while the parent keeps only the master side. The child leaves with _exit on failure, 126 for
// setup and 127 for exec, so that the test's own exit handlers and buffered output do not run
// twice.
VtTerminal::VtTerminal(Program program)
    : screen_(make_emulator(caps_of(program.term), program.rows, program.cols,
                            utf8_locale(program.locale))),
      rows_(program.rows),
      cols_(program.cols),
      answers_(program.answers),
      pty_(std::make_unique<Pty>()) {
    cwd_ = program.cwd.empty() ? pty_->scratch.path() / "cwd" : program.cwd;
    // The child's chdir needs the directory, so it is made before the fork.
    std::filesystem::create_directories(cwd_);
    const std::string err = (pty_->scratch.path() / "stderr").string();
    // Handed to openpty so that the program finds the right size from its first query.
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    int slave = -1;
    // On failure master and pid stay -1, and the other methods then behave as if there were no
    // program: wait_exit() gives nullopt, reads and writes are skipped.
    if (::openpty(&pty_->master, &slave, nullptr, nullptr, &ws) != 0) return;
    ::tcgetattr(slave, &pty_->before);
    // Asked while the slave is still open here; the parent closes it after the fork.
    pty_->tty = ::ttyname(slave);
    pty_->pid = ::fork();
    if (pty_->pid == 0) {
        ::close(pty_->master);
        // Starts a new session with the slave as its controlling terminal and as descriptors 0, 1
        // and 2. Without that, closing the master would send the program no SIGHUP.
        if (::login_tty(slave) != 0) ::_exit(126);
        // An ignored signal and a blocked one both stay so across exec, so the program starts with
        // this setting.
        if (program.hangup == Hangup::Ignored) ::signal(SIGHUP, SIG_IGN);
        if (program.hangup == Hangup::Blocked) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGHUP);
            ::sigprocmask(SIG_BLOCK, &set, nullptr);
        }
        if (::chdir(cwd_.c_str()) != 0) ::_exit(126);
        if (!program.stderr_on_screen) {
            // Has to follow login_tty, which points descriptor 2 at the terminal.
            const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(126);
            ::close(fd);
        }
        ::setenv("TERM", program.term.c_str(), 1);
        ::setenv("LC_ALL", program.locale.c_str(), 1);
        // putenv keeps the pointer instead of copying, and program outlives the exec. Coming after
        // TERM and LC_ALL, these entries can override both.
        for (std::string& e : program.env) ::putenv(e.data());
        std::vector<char*> argv;
        for (std::string& a : program.argv) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(slave);
}

// Hanging up comes first, then SIGKILL ends a program that ignores or blocks SIGHUP, and waitpid
// leaves no zombie. A program already reaped by wait_exit() is skipped, since its pid may belong
// to another process by then.
VtTerminal::~VtTerminal() {
    if (!pty_) return;
    hang_up();
    if (pty_->pid > 0 && !pty_->exit) {
        ::kill(pty_->pid, SIGKILL);
        ::waitpid(pty_->pid, nullptr, 0);
    }
}

// The bytes may be cut anywhere, even inside an escape sequence: track() keeps the unfinished part
// in sequence_ for the next call.
void VtTerminal::feed(std::string_view bytes) {
    output_.append(bytes);
    screen_->feed(bytes);
    track(bytes);
}

// The modes and the title from the sequences that set them; what they do
// on the screen is the emulator's.
void VtTerminal::track(std::string_view bytes) {
    for (const char ch : bytes) {
        // ESC starts a new sequence and drops an unfinished one, except within ESC ], where it may
        // be the first half of the closing ESC \.
        if (ch == '\x1b' && (sequence_.size() < 2 || sequence_[1] != ']')) {
            sequence_.assign(1, ch);
            continue;
        }
        // An empty sequence_ means plain text, which changes no mode.
        if (sequence_.empty()) continue;
        sequence_ += ch;
        const auto b = static_cast<unsigned char>(ch);
        if (sequence_.size() == 2) {
            if (ch == '=' || ch == '>') modes_.keypad_application = ch == '=';
            // Only ESC [ and ESC ] go on past their second byte here.
            if (ch != '[' && ch != ']') sequence_.clear();
        } else if (sequence_[1] == '[' && b >= 0x40 && b <= 0x7e) {
            if (sequence_[2] == '?' && (ch == 'h' || ch == 'l')) {
                const bool on = ch == 'h';
                // Cuts off the three bytes ESC [ ? and the final letter. For ESC [ ? 1000;1006 h
                // that leaves 9 of 13 bytes, "1000;1006"; the loop takes 1000 up to the semicolon
                // at 4, then 1006 from 5, and stops when from is 10.
                const std::string_view params(sequence_.data() + 3, sequence_.size() - 4);
                for (std::size_t from = 0; from <= params.size();) {
                    const std::size_t semi = std::min(params.find(';', from), params.size());
                    const int mode =
                        std::atoi(std::string(params.substr(from, semi - from)).c_str());
                    if (mode == 47 || mode == 1047 || mode == 1049) modes_.alternate_screen = on;
                    if (mode == 1000) modes_.mouse_clicks = on;
                    if (mode == 1002) mouse_drags_ = on;
                    if (mode == 1003) mouse_moves_ = on;
                    if (mode == 1006) modes_.mouse_sgr = on;
                    from = semi + 1;
                }
                // Derived afresh each time, so switching one kind of mouse reporting off leaves
                // this true while another is on.
                modes_.mouse_any = modes_.mouse_clicks || mouse_drags_ || mouse_moves_;
            }
            sequence_.clear();
        } else if (sequence_[1] == ']' &&
                   (ch == '\x07' || (ch == '\\' && sequence_[sequence_.size() - 2] == '\x1b'))) {
            const std::size_t semi = sequence_.find(';');
            const std::size_t end = sequence_.size() - (ch == '\x07' ? 1 : 2);
            const std::string kind = sequence_.substr(2, semi - 2);
            if (semi != std::string::npos && (kind == "0" || kind == "2"))
                title_ = sequence_.substr(semi + 1, end - semi - 1);
            sequence_.clear();
        } else if (sequence_.size() > 4096) {
            // Keeps a sequence that is never closed from swallowing all later output.
            sequence_.clear();
        }
    }
}

// Takes what the program has written so far without waiting, as poll has a zero timeout. The
// getters that call it first thus show the current state.
void VtTerminal::read_output() {
    if (!pty_ || pty_->master < 0) return;
    char buf[8192];
    pollfd p{pty_->master, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
        const ssize_t n = ::read(pty_->master, buf, sizeof buf);
        // Linux reports an error rather than end of file once the slave side has no more users.
        if (n <= 0) break;
        feed(std::string_view(buf, static_cast<std::size_t>(n)));
        // Answered within the loop, so a program that asks the terminal something can go on. They
        // are taken even when answers_ is false, but then not sent.
        const std::string answers = take_answers();
        if (answers_ && !answers.empty()) send(answers);
    }
}

std::string VtTerminal::take_answers() {
    return screen_->take_answers();
}

Cell VtTerminal::at(int row, int col) const {
    return screen_->at(row, col);
}

// Like at(), this does not read from the program first; it shows only what has already been fed.
std::string VtTerminal::row_text(int row) const {
    std::string out;
    for (int c = 0; c < cols_; ++c) out += screen_->at(row, c).glyph;
    return out;
}

int VtTerminal::scrolls() const {
    return screen_->scrolls();
}

const std::string& VtTerminal::unknown() const {
    return screen_->unknown();
}

std::string VtTerminal::acs_shown(char letter) const {
    return screen_->acs_shown(letter);
}

void VtTerminal::send(std::string_view bytes) {
    if (pty_ && pty_->master >= 0) (void)::write(pty_->master, bytes.data(), bytes.size());
}

Grid VtTerminal::cells() {
    read_output();
    Grid grid(static_cast<std::size_t>(rows_));
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c) grid[static_cast<std::size_t>(r)].push_back(at(r, c));
    return grid;
}

Cursor VtTerminal::cursor() {
    read_output();
    return screen_->cursor();
}

Modes VtTerminal::modes() {
    read_output();
    return modes_;
}

std::string VtTerminal::title() {
    read_output();
    return title_;
}

std::string VtTerminal::output() {
    read_output();
    return output_;
}

void VtTerminal::resize(int cols, int rows) {
    // Output already waiting was written for the old size, so it is drawn before the screen
    // changes.
    read_output();
    rows_ = rows;
    cols_ = cols;
    screen_->resize(rows, cols);
    if (pty_ && pty_->master >= 0) {
        // Setting a new size on the master makes the kernel send SIGWINCH to the terminal's
        // foreground processes.
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ::ioctl(pty_->master, TIOCSWINSZ, &ws);
    }
}

// Keeps the last output, then closes the master, on which the kernel sends SIGHUP to the session.
// A second call does nothing.
void VtTerminal::hang_up() {
    if (!pty_ || pty_->master < 0) return;
    read_output();
    ::close(pty_->master);
    pty_->master = -1;
}

std::string VtTerminal::tty() {
    return pty_ ? pty_->tty : std::string();
}

pid_t VtTerminal::pid() {
    return pty_ ? pty_->pid : -1;
}

std::optional<Exit> VtTerminal::wait_exit(double seconds) {
    if (!pty_ || pty_->pid <= 0) return std::nullopt;
    // The result is kept, because a child can be reaped only once.
    if (pty_->exit) return pty_->exit;
    int status = 0;
    rusage usage{};
    // Reading on lets a program that writes as it ends go on to its end.
    if (!eventually(
            [&] {
                read_output();
                // With WNOHANG wait4 returns 0 while the program runs, so the polling goes on.
                return ::wait4(pty_->pid, &status, WNOHANG, &usage) == pty_->pid;
            },
            seconds))
        return std::nullopt;
    // Fetches what was written between the last read and the end.
    read_output();
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A death by signal is told as a shell tells it: SIGHUP, number 1, gives 129.
    pty_->exit = Exit{WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status), cpu};
    return pty_->exit;
}

std::string VtTerminal::stderr_text() {
    return pty_ ? read_file(pty_->scratch.path() / "stderr") : std::string();
}

std::string VtTerminal::modes_changed() {
    if (!pty_) return {};
    if (!wait_exit()) return "the program never ended";
    // The parent holds no slave descriptor, so the modes can be read only through the master,
    // which hang_up() closes.
    if (pty_->master < 0) return "the terminal is gone";
    termios after{};
    ::tcgetattr(pty_->master, &after);
    const std::string changes = termios_changes(pty_->before, after);
    return changes.empty() ? "" : "the terminal's modes differ: " + changes;
}

}  // namespace support
