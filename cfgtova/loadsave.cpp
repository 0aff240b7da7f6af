#include "cfgtova/loadsave.h"
