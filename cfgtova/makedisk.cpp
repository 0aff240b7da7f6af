#include "cfgtova/makedisk.h"
