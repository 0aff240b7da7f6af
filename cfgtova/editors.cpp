#include "cfgtova/editors.h"
