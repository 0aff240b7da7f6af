// Stored screen images onto a screen buffer, and saved copies of the display.
#include "cfgtova/screens.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cfgscns/cfgscns.h"
#include "cfgscns/palette.h"
#include "pc/machine.h"
#include "pfwin/pfwin.h"

namespace {

using cfgscns::kImages;
constexpr int kScreenBytes = pc::kDisplayBytes;

// Saved screens live here, not on the heap, so a save cannot fail. The
// program nests three deep at most (the DOS screen, the form under the Make
// a Disk box, the screen under the error box); the rest is headroom.
constexpr int kSaveDepth = 8;
std::array<SavedScreen, kSaveDepth> g_saved;
std::array<bool, kSaveDepth> g_inuse{};

std::size_t cell(int x, int y) {
    return static_cast<std::size_t>((y * pc::kColumns + x) * 2);
}

const std::uint8_t* image(int scnnum) {
    return SCNTBL.data() + static_cast<std::size_t>(scnnum) * kScreenBytes;
}

}  // namespace

void INISCN(int scnnum, std::uint8_t* where) {
    if (scnnum < 0 || scnnum >= kImages || where == nullptr) return;
    std::memcpy(where, image(scnnum), kScreenBytes);
}

void PUTSCN(int scnnum, std::uint8_t* where, int ulx, int uly, int lrx, int lry) {
    if (scnnum < 0 || scnnum >= kImages || where == nullptr) return;
    if (ulx < 0 || uly < 0 || lrx >= pc::kColumns || lry >= pc::kRows || ulx > lrx || uly > lry)
        return;
    const std::uint8_t* src = image(scnnum);
    const auto width = static_cast<std::size_t>((lrx - ulx + 1) * 2);
    for (int y = uly; y <= lry; ++y) std::memcpy(where + cell(ulx, y), src + cell(ulx, y), width);

    // No shadow at all once it would reach the last column or leave the screen.
    if (lry + 1 > pc::kLastRow || lrx + 1 > pc::kLastColumn - 1) return;
    for (int x = ulx + 1; x <= lrx + 1; ++x)
        where[cell(x, lry + 1) + 1] = cfgscns::palette::kShadow;
    for (int y = uly + 1; y <= lry + 1; ++y)
        where[cell(lrx + 1, y) + 1] = cfgscns::palette::kShadow;
}

SavedScreen* SAVSCN(SavedScreen* what, int save) {
    std::uint8_t* display = pfwin::FRZSEG();
    if (save != 0) {
        const auto free = std::find(g_inuse.begin(), g_inuse.end(), false);
        // Deeper than any caller goes: nothing to hand back, and the matching
        // restore of a null copy only places the cursor.
        if (free == g_inuse.end()) return nullptr;
        *free = true;
        SavedScreen& slot = g_saved[static_cast<std::size_t>(free - g_inuse.begin())];
        std::memcpy(slot.cells.data(), display, kScreenBytes);
        return &slot;
    }
    if (what != nullptr) {
        std::memcpy(display, what->cells.data(), kScreenBytes);
        for (std::size_t i = 0; i < g_saved.size(); ++i)
            if (&g_saved[i] == what) g_inuse[i] = false;
    }
    pfwin::LOCATE(0, pc::kLastRow);
    return nullptr;
}

void reset_screens() {
    g_inuse.fill(false);
}
