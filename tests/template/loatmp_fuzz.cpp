// Any file content loads: no crash, no access out of bounds, every field
// ends within its size, and the answers agree with what was loaded.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cfgtova/mainloop.h"
#include "cfgtova/model.h"
#include "cfgtova/tplfile.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "loatmp_fuzz: %s\n", what);
        std::abort();
    }
}

template <std::size_t N>
bool ended(const char (&field)[N]) {
    return std::memchr(field, 0, N) != nullptr;
}

// LOATMP reads the current directory. The fuzzer's own corpus and artifact
// paths may be relative, so the scratch directory is current only while an
// input loads.
char scratch[] = "/tmp/loatmp-fuzz-XXXXXX";
int home = -1;

void remove_scratch() {
    if (::chdir(scratch) == 0) ::unlink("FUZZ.TPL");
    ::rmdir(scratch);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home < 0 || ::mkdtemp(scratch) == nullptr) std::abort();
    std::atexit(remove_scratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (::chdir(scratch) != 0) std::abort();
    std::FILE* f = std::fopen("FUZZ.TPL", "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();

    reset_program();
    TMPPTR = &TEMPLATE;
    check(LOATMP("FUZZ") == 1, "an existing file must load");
    const template_& t = TEMPLATE;
    check(ended(t.bbsname) && ended(t.number) && ended(t.cityst) && ended(t.local) &&
              ended(t.area) && ended(t.ld) && ended(t.userid) && ended(t.password) &&
              ended(t.prefix) && ended(t.init),
          "a field runs past its size");
    check(t.showlogon == 0 || t.showlogon == 1, "showlogon is 0 or 1");
    check(TMPQUES[1].yesno == (t.number[0] == '?'), "answer 1");
    check(TMPQUES[7].yesno == (t.userid[0] != '?'), "answer 7");
    check(TMPQUES[10].yesno == t.showlogon, "answer 10");
    check(TMPQUES[11].yesno == (t.prefix[0] == '?'), "answer 11");
    check(TMPQUES[13].yesno == (std::strcmp(t.init, "ATZ") == 0), "answer 13");
    check(std::strcmp(CURTMP, "FUZZ") == 0 && CUROPT == 0 && OPTIDX == 0, "name and position");
    for (const char* field : {t.bbsname, t.number, t.cityst, t.local, t.area, t.ld, t.userid,
                              t.password, t.prefix, t.init})
        check(std::strpbrk(field, "\r\n\x1a") == nullptr, "a line end or Ctrl-Z inside a value");
    if (::fchdir(home) != 0) std::abort();
    return 0;
}
