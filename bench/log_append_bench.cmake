# The log's appends: each one opens the log (no link, one name, no other writer), writes an entry
# and closes it; and the sync that a group's commit waits for.
add_executable(log_append_bench ${CMAKE_CURRENT_LIST_DIR}/log_append_bench.cpp)
target_link_libraries(log_append_bench PRIVATE zal_transfer benchmark::benchmark)
