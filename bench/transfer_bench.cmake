# The transfer engine: reader + parser + validation, the whole run, and its peak memory.
# Build with -DCMAKE_BUILD_TYPE=Release for figures that mean something.
add_executable(transfer_bench ${CMAKE_CURRENT_LIST_DIR}/transfer_bench.cpp)
target_link_libraries(transfer_bench PRIVATE zal_transfer zal_testing fmt::fmt)
