#include "virtualpc/drives.h"
