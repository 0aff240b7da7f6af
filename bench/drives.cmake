# The drive service against hostile images (how long a refusal takes) and
# the memory a large copy holds.
add_executable(drives_bench drives_bench.cpp ${PROJECT_SOURCE_DIR}/tests/disk/fat_faults.h)
target_link_libraries(drives_bench PRIVATE dos hosts_headless benchmark::benchmark)
cfgtova_warnings(drives_bench)
