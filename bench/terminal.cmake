# The program on a terminal, through a pseudo-terminal, beside dialog --form
# when it is installed: bytes per frame, typed character, move and exit; CPU
# and wake-ups while waiting; start-up time; peak memory. Needs libvterm (the
# screen the output builds). A plain program printing figures:
#   build/bench/terminal_bench build/cfgtova [idle seconds]
# or `cmake --build build --target run_terminal_bench`.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM IMPORTED_TARGET vterm)
if(NOT VTERM_FOUND)
  message(STATUS "libvterm not found (Debian libvterm-dev): no terminal benchmark")
  return()
endif()
add_executable(terminal_bench terminal_bench.cpp)
target_link_libraries(terminal_bench PRIVATE PkgConfig::VTERM)
cfgtova_warnings(terminal_bench)
add_custom_target(run_terminal_bench
  COMMAND terminal_bench $<TARGET_FILE:cfgtova> 3
  DEPENDS terminal_bench cfgtova
  USES_TERMINAL)
