#include "cfgtova/rules.h"
