// The eleven lines, each a label of 13 characters and the value of one field:
//
//        BBS Name: <bbsname>
//     Dial Number: <number>        "?": the user chooses the number
//      City,State: <cityst>
//           Local: <local>
//       Same Area: <area>
//       Long Dist: <ld>
//         User-ID: <userid>        "?": no account supplied
//        Password: <password>
//     Show Logon?: Yes | No
//     Dial Prefix: <prefix>        "?": ask the user
//     Init String: <init>
//
// Lines end in CR LF, since the dialer reads TOVA.CFG under DOS. Values are
// code page 437 bytes as they stand, without quoting, so none holds a line end.
#include "cfgtova/tplfile.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "cfgtova/model.h"
#include "cfgtova/reset.h"
#include "dos/files.h"

namespace {

constexpr int kLines = 11;
constexpr int kLabelLength = 13;
constexpr int kShowLogonLine = 8;  // the one line that carries an integer

constexpr std::array<std::string_view, kLines> kLabels{
    "   BBS Name: ", "Dial Number: ", " City,State: ", "      Local: ",
    "  Same Area: ", "  Long Dist: ", "    User-ID: ", "   Password: ",
    "Show Logon?: ", "Dial Prefix: ", "Init String: ",
};
static_assert(std::ranges::all_of(kLabels,
                                  [](std::string_view l) { return l.size() == kLabelLength; }));

// The character field of line `line`; empty for the Show Logon line.
std::span<char> field_of(template_& t, int line) {
    switch (line) {
        case 0: return t.bbsname;
        case 1: return t.number;
        case 2: return t.cityst;
        case 3: return t.local;
        case 4: return t.area;
        case 5: return t.ld;
        case 6: return t.userid;
        case 7: return t.password;
        case 9: return t.prefix;
        case 10: return t.init;
        default: return {};
    }
}

bool put_all(std::FILE* f, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// The value of one line as it stands, bounded by its field in case a field
// was ever left without its terminating zero.
std::string_view value_of(template_& t, int line) {
    if (line == kShowLogonLine) return t.showlogon ? "Yes" : "No";
    const std::span<char> field = field_of(t, line);
    return {field.data(), ::strnlen(field.data(), field.size())};
}

// DOS text mode ends a file at its first Ctrl-Z, which editors and COPY CON
// leave at the end. It is put back unread, so every later read ends there.
int text_getc(std::FILE* f) {
    const int c = std::getc(f);
    if (c != kCtrlZ) return c;
    std::ungetc(c, f);
    return EOF;
}

// One read of DOS text-mode fgets(linbuf, 128, f): CR LF comes in as LF, a
// lone CR stays, and a read stops after LF or 127 characters. Returns the
// number of characters read, 0 at end of file; linbuf is zero-terminated
// after them. NULs are data here, so callers go by the count, not strlen.
int read_line(std::span<char, 128> linbuf, std::FILE* f) {
    int n = 0;
    while (n < static_cast<int>(linbuf.size()) - 1) {
        int c = text_getc(f);
        if (c == EOF) break;
        if (c == '\r') {
            const int next = text_getc(f);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, f);
        }
        linbuf[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    linbuf[n] = '\0';
    return n;
}

// The yes/no answers as the loaded fields say; a field the file lacked
// keeps the reset's value, which agrees with the reset's answer.
void answers_from_fields(const template_& t) {
    TMPQUES[option::kAskNumber].yesno = asks_user(t.number) ? 1 : 0;
    TMPQUES[option::kSupplyAccount].yesno = asks_user(t.userid) ? 0 : 1;
    TMPQUES[option::kShowLogon].yesno = t.showlogon;
    TMPQUES[option::kAskPrefix].yesno = asks_user(t.prefix) ? 1 : 0;
    TMPQUES[option::kUseAtz].yesno = std::strcmp(t.init, kAtz) == 0 ? 1 : 0;
}

}  // namespace

void STCU2S(char* dest, const char* source, int max) {
    for (int i = 0; i < max; ++i) {
        const char c = source[i];
        if (c == '\0' || c == '\r' || c == '\n') return;
        dest[i] = c;
    }
}

int WRITMP(const char* tmpnam) {
    return cfgtova::write_template(tmpnam);
}

int cfgtova::write_template(const char* tmpnam, dos::Failure* why, base::Fd* keep) {
    dos::Failure ignored;
    dos::Failure& failure = why != nullptr ? *why : ignored;
    char filnam[14];
    // A longer name would not fit CURTMP; none of ours is.
    if (std::strlen(tmpnam) >= sizeof filnam) {
        failure = dos::system_failure(ENAMETOOLONG, tmpnam);
        return 0;
    }
    std::strcpy(filnam, tmpnam);

    dos::files::WriteOptions options;
    options.new_mode = 0600;
    dos::files::Replacement out(filnam, AT_FDCWD, options);
    if (!out.ok()) {
        failure = out.failure();
        return 0;
    }
    for (int line = 0; line < kLines; ++line) {
        if (!put_all(out.stream(), kLabels[line]) ||
            !put_all(out.stream(), value_of(*TMPPTR, line)) || !put_all(out.stream(), "\r\n")) {
            failure = dos::system_failure(errno, filnam);
            return 0;
        }
    }
    if (dos::Status s = out.commit(); !s) {
        failure = s.failure();
        return 0;
    }
    if (keep != nullptr) *keep = out.take_file();
    std::strcpy(CURTMP, filnam);
    return 1;
}

int LOATMP(const char* tmpnam) {
    char filnam[14];
    // The bare name must leave room for the extension, here and when Load
    // appends it to CURTMP.
    if (std::strlen(tmpnam) > static_cast<std::size_t>(kMaxTemplateName)) return 0;
    std::strcpy(filnam, tmpnam);
    std::strcat(filnam, kTemplateExtension);
    std::FILE* f = dos::files::open_read(filnam);
    if (f == nullptr) return 0;

    RSTTMP();
    std::strcpy(CURTMP, tmpnam);
    template_& t = *TMPPTR;
    std::array<char, 128> linbuf;
    for (int loastt = 0; loastt < kLines; ++loastt) {
        const int n = read_line(linbuf, f);
        if (n == 0) break;
        // A line too short to reach the value position has an empty value.
        const char* linptr = n >= kLabelLength ? linbuf.data() + kLabelLength : "";
        if (loastt == kShowLogonLine) {
            t.showlogon = (linptr[0] == 'N' || linptr[0] == 'n') ? 0 : 1;
            continue;
        }
        // Emptied first, so that nothing of the reset's values remains.
        const std::span<char> field = field_of(t, loastt);
        std::ranges::fill(field, '\0');
        STCU2S(field.data(), linptr, static_cast<int>(field.size()) - 1);
    }
    std::fclose(f);
    answers_from_fields(t);
    return 1;
}
