#include "cfgtova/navigate.h"
