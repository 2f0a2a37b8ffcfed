# The spool copy of a transfer file: copy, hash and line count in one pass, against a plain copy.
add_executable(spool_bench ${CMAKE_CURRENT_LIST_DIR}/spool_bench.cpp)
target_link_libraries(spool_bench PRIVATE zal_transfer zal_testing fmt::fmt)
