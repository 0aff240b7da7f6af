#include "pfwin/pfwin.h"
