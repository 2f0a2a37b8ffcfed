// The PostgreSQL server of the tests: a throwaway cluster (scripts/pg-test-cluster.sh) reached
// over its Unix socket, and fresh databases on it.
//
// Under CTest the cluster is a fixture (testing/CMakeLists.txt): it starts before the first test
// that needs it and stops after the last one, also when tests fail; the tests find its socket
// through the build folder's link pg-cluster. ZAL_TEST_PG_HOST names another socket directory. A
// test program run by hand starts a cluster of its own at the first use and stops it when it
// exits. When the server's programs are missing, the start fails and the
// tests fail with it, naming the Debian package; they are never skipped.
#pragma once

#include <string>
#include <vector>

// The connection string of database `dbname` on the test server; empty with `error` when the
// server cannot be started.
std::string PgTestServer_Conninfo(const std::string& dbname, std::string& error);

// Creates a new, empty database (no schema) with a name of its own and returns its connection
// string; empty with `error` on failure.
std::string PgTestServer_CreateDatabase(std::string& error);

// A new database that is a copy of the template of the library's tests (cvsdb_test_fixture.h:
// the supervisor password and the lookup names), made once per server.
std::string PgTestServer_CopyTemplate(std::string& error);

// Removes a database that the functions above made (connections to it are ended first).
void PgTestServer_Drop(const std::string& conninfo);

// The rows of a query, each row's columns joined with "|" (NULL as "NULL", booleans as 1 and 0,
// as SQLite writes them); a failure of the query fails the test.
std::vector<std::string> PgRawRows(const std::string& conninfo, const std::string& sql);
// Runs statements; a failure fails the test.
void PgRawExec(const std::string& conninfo, const std::string& sql);
