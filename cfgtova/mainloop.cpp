#include "cfgtova/mainloop.h"
