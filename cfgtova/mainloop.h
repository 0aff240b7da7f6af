// The program's start-up, key loop and exit.
#pragma once

// What the form starts with: the reset's answers, or the template already
// read into TEMPLATE before the screen opened (cfgtova NAME), whose name
// CURTMP holds as a load leaves it.
enum class Begin { Reset, Loaded };

// Start-up, the key loop until F10, exit; returns the exit status 0.
int MAIN(Begin begin = Begin::Reset);
// Everything of the program's own as it is when the program starts: the
// globals and tables, the saved screens' slots, the console and the keyboard
// module. A process runs MAIN once and never needs it; the tests and the
// benchmarks start each run of theirs from it.
void reset_program();
// The start-up steps before the first key, and the exit steps after F10.
void start_up(Begin begin = Begin::Reset);
void shut_down();
// One key of the key loop: the command table, then the current editor.
void dispatch_key(int key);
// Whether the command table takes `key` (Enter, the arrows that move, the
// function keys), so that no editor is ever given it.
bool is_command_key(int key);
// One pass of the key loop: waits until KBHIT reports a key, reads it with
// GETCHC and gives it to dispatch_key; returns the key.
int main_loop_step();
