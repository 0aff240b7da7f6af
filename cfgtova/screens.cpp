#include "cfgtova/screens.h"
