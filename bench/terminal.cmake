# The program on a terminal, through a pseudo-terminal: bytes per frame,
# typed character and move; CPU and wake-ups while waiting; start-up time;
# peak memory. A plain program printing figures:
#   build/bench/terminal_bench build/cfgtova [idle seconds]
# or `cmake --build build --target run_terminal_bench`.
add_executable(terminal_bench terminal_bench.cpp)
cfgtova_warnings(terminal_bench)
add_custom_target(run_terminal_bench
  COMMAND terminal_bench $<TARGET_FILE:cfgtova>
  DEPENDS terminal_bench cfgtova
  USES_TERMINAL)
