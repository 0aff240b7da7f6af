// Buffered formatting and the numbered error pop-up.
#include "cfgtova/popups.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "cfgscns/cfgscns.h"
#include "cfgscns/palette.h"
#include "cfgtova/model.h"
#include "cfgtova/mouse.h"
#include "cfgtova/screens.h"
#include "getch/getch.h"
#include "pc/machine.h"

namespace {

// Index of the buffer SPR handed out last; SPR steps it before use, so the first call writes
// buffer 1 and the fourth buffer 0.
int cycle = 0;
std::array<std::array<char, 40>, 4> result{};

// Each row a format with at most one %c, the drive's letter.
struct ErrLines {
    std::array<const char*, 4> rows;  // rows 7-10; nullptr leaves a row empty
};
// The error number is the index here, for both POPERR and error_line, so the order of the entries
// must not change.
constexpr std::array<ErrLines, 3> kErrors{{
    {{"I tried to write \"TOVA.CFG\"", "to disk, but I couldn't.", nullptr, nullptr}},
    {{"I tried to copy \"TOVA.EXE\"", "from the current directory", "of your hard drive to %c:,",
      "but I couldn't."}},
    {{"I tried to copy \"TOVA.CFG\"", "from the current directory", "of your hard drive to %c:,",
      "but I couldn't."}},
}};

}  // namespace

// The result stays intact through three more calls; the fourth overwrites it, so a caller must
// neither keep it nor free it.
const char* SPR(const char* ctlstg, ...) {
    cycle = (cycle + 1) % 4;
    std::array<char, 40>& out = result[static_cast<std::size_t>(cycle)];
    std::va_list args;
    va_start(args, ctlstg);
    // A result too long for its 40 bytes is cut, never written past them.
    std::vsnprintf(out.data(), out.size(), ctlstg, args);
    va_end(args);
    return out.data();
}

// A number outside the table still draws the box, without text, and waits for a key.
void POPERR(int errno_) {
    SavedScreen* tmpscn = SAVSCN(nullptr, 1);
    constexpr cfgscns::Box box = cfgscns::kErrorBox;
    PUTSCN(cfgscns::kErrorImage, pfwin::FRZSEG(), box.left, box.top, box.right, box.bottom);
    pfwin::SETATR(cfgscns::palette::kErrorText);
    if (errno_ >= 0 && errno_ < static_cast<int>(kErrors.size())) {
        // DRVERR counts drives from 0 for A, so 2 gives C.
        const char drive = static_cast<char>('A' + DRVERR);
        int row = 7;
        for (const char* line : kErrors[static_cast<std::size_t>(errno_)].rows) {
            if (line != nullptr) PRINTFAT(26, row, line, drive);
            // Empty rows count too, which keeps each text on its own screen row.
            ++row;
        }
    }
    pfwin::LOCATE(0, pc::kHiddenRow);
    const cfgtova::ClickTargets any_key(cfgtova::kAnyKey);
    getch::GETCHC();
    // This also frees the slot taken by the first SAVSCN; without it each error would use one up.
    SAVSCN(tmpscn, 0);
}

namespace cfgtova {

std::string error_line(int number, char drive) {
    if (number < 0 || number >= static_cast<int>(kErrors.size())) return {};
    std::string line;
    for (const char* row : kErrors[static_cast<std::size_t>(number)].rows) {
        if (row == nullptr) continue;
        if (!line.empty()) line += ' ';
        std::string_view text(row);
        // With drive B, "to %c:," becomes "to B" here, and ":," is left for the append below.
        if (const std::size_t at = text.find("%c"); at != std::string_view::npos) {
            line.append(text.substr(0, at)).append(1, drive);
            text.remove_prefix(at + 2);
        }
        line.append(text);
    }
    return line;
}

}  // namespace cfgtova
