// Placeholder until the tables land.
#include "cfgtova/model.h"
template_ TEMPLATE{};
template_* TMPPTR = nullptr;
std::array<tmpopt, NUMOPTS> TMPOPTS{};
std::array<tmpque, NUMOPTS> TMPQUES{};
const std::array<const char*, NUMOPTS> TMPHELP{};
int CUROPT = 0;
int OPTIDX = 0;
int DRVERR = 0;
savedscn* DOSSCN = nullptr;
int DONE = 0;
char CURTMP[14] = {};
void RESET_GLOBALS() {}
