#include "virtualpc/dosfiles.h"
