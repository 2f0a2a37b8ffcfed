# The transfer into the PostgreSQL store of the database library, compared with COPY of the same
# rows, on a throwaway local cluster.
find_package(PostgreSQL REQUIRED)
add_executable(pg_bench ${CMAKE_CURRENT_LIST_DIR}/pg_bench.cpp)
target_link_libraries(pg_bench PRIVATE zal_cvsdb zal_settings zal_transfer zal_testing fmt::fmt
                      PostgreSQL::PostgreSQL)
