# Keys per second through the main loop, headless: typing, moving between
# options, and yes/no answers that switch options in and out of force.
add_executable(mainloop_bench mainloop_bench.cpp)
target_link_libraries(mainloop_bench PRIVATE cfgtova_app hosts_headless benchmark::benchmark)
cfgtova_warnings(mainloop_bench)
