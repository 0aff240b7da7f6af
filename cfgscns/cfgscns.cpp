#include "cfgscns/cfgscns.h"
const std::array<std::uint8_t, 12000> SCNTBL{};
