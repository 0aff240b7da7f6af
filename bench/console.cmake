# The console engine against snprintf plus a plain copy into cells.
add_executable(console_bench console_bench.cpp)
target_link_libraries(console_bench PRIVATE pfwin benchmark::benchmark)
cfgtova_warnings(console_bench)
