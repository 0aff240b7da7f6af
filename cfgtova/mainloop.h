// The program's start-up, key loop and exit.
#pragma once

// Start-up, the key loop until F10, exit; returns the exit status 0.
int MAIN();
// Everything of the program's own as it is when the program starts: the
// globals and tables, the saved screens' slots, the console and the keyboard
// module. A process runs MAIN once and never needs it; the tests and the
// benchmarks start each run of theirs from it.
void reset_program();
// The start-up steps before the first key, and the exit steps after F10.
void start_up();
void shut_down();
// One key of the key loop: the command table, then the current editor.
void dispatch_key(int key);
// One pass of the key loop: waits until KBHIT reports a key, reads it with
// GETCHC and gives it to dispatch_key; returns the key.
int main_loop_step();
