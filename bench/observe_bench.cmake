# The cost of what a watch tells the outside: metrics and status files, notify datagrams, journal
# entries (per call; a run makes a handful of each).
add_executable(observe_bench ${CMAKE_CURRENT_LIST_DIR}/observe_bench.cpp)
target_link_libraries(observe_bench PRIVATE zal_engine benchmark::benchmark)
