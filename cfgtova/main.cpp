// Program entry (placeholder: no terminal host yet).
#include "cfgtova/mainloop.h"
int main() { return 0; }
