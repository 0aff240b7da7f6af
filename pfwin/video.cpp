// Display buffer access. The machine has one colour text display and no
// multitasker: the first FRZSEG records the colour segment, the DoubleDOS
// check that CKDDOS asks for never finds one, and freeze and release have
// nothing to stop.
#include "pc/machine.h"
#include "pfwin/engine.h"

namespace pfwin {

namespace {
constexpr std::uint16_t kColourSegment = 0xB800;
}

std::uint8_t* FRZSEG() {
    ConsoleState& cs = detail::g_state;
    if (cs.frzdone == 0) {
        cs.frzdone = 1;
        cs.vidseg = kColourSegment;
    }
    return pc::display().data();
}

void UNFREZ() {}

void CKDDOS(int flag) {
    detail::g_state.ddoschk = static_cast<std::uint8_t>(flag & 0xFF);
}

}  // namespace pfwin
