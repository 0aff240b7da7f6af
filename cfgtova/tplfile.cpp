#include "cfgtova/tplfile.h"
