# The transfer into the SQLite database library, compared with the sqlite3 command doing the same
# inserts. Build with -DCMAKE_BUILD_TYPE=Release for figures that mean something.
add_executable(cvsdb_bench ${CMAKE_CURRENT_LIST_DIR}/cvsdb_bench.cpp)
target_link_libraries(cvsdb_bench PRIVATE zal_cvsdb zal_transfer zal_testing fmt::fmt)
