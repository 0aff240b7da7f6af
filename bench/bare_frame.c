/* The least a terminal program does for its first frame, the peer of
 * cfgtova's start-up in terminal_bench: the terminal's capabilities from
 * terminfo (setupterm), then the frame, given as the first argument, in one
 * write. It then waits, so that its memory can be read, until a signal
 * ends it. */
#include <curses.h>
#include <string.h>
#include <term.h>
#include <unistd.h>

int main(int argc, char** argv) {
    int status = 0;
    if (setupterm(NULL, STDOUT_FILENO, &status) != OK) return 2;
    const char* frame = argc > 1 ? argv[1] : "";
    if (write(STDOUT_FILENO, frame, strlen(frame)) < 0) return 1;
    pause();
    return 0;
}
