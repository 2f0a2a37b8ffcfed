# Parser and validation throughput (lines per second, without the reader).
add_executable(parse_validate_bench ${CMAKE_CURRENT_LIST_DIR}/parse_validate_bench.cpp)
target_link_libraries(parse_validate_bench PRIVATE zal_transfer benchmark::benchmark)
