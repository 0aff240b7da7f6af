#include "cfgtova/optdraw.h"
