#include "cfgtova/model.h"
