#include "cfgtova/popups.h"
