#include "cfgtova/reset.h"
