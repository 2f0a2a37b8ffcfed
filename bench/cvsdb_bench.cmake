# Whole transfers into the SQLite database library, each beside its reference (the sqlite3 library
# per row and in one transaction, single-core Argon2id, the sqlite3 shell's memory). Build with
# -DCMAKE_BUILD_TYPE=Release for figures that mean something.
find_package(SQLite3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
add_executable(cvsdb_bench ${CMAKE_CURRENT_LIST_DIR}/cvsdb_bench.cpp)
target_link_libraries(cvsdb_bench PRIVATE zal_cvsdb zal_settings zal_transfer zal_testing fmt::fmt
                                          SQLite::SQLite3 PkgConfig::SODIUM)
add_dependencies(cvsdb_bench cvsdb)
target_compile_definitions(cvsdb_bench PRIVATE ZAL_CVSDB_COMMAND="$<TARGET_FILE:cvsdb>")
