// The storage schema of a PostgreSQL database of this product: the same tables and constraints
// as the SQLite file (database_schema.h), in versioned migrations.
//
// Table cvsdb_schema holds one row with the schema's version. `cvsdb init` applies every
// migration to an empty database in one transaction, so a database either has none of the tables
// or all of them. A database of an older version is migrated when it is opened: the migrations
// after its version run in one transaction, which first locks cvsdb_schema and reads the version
// again, so that two programs opening it at once migrate it once. A database without that table,
// or of a newer version, is refused and never modified.
//
// Differences from the SQLite file, none visible through the library: ids are identity columns;
// every name and code column has the collation "C", so that names are compared and listed byte
// for byte as in SQLite; the run journal's name is bytea, because a transfer file's path may hold
// bytes that are not UTF-8. The database's encoding must be UTF8.
#pragma once

#include <cstdint>
#include <string>

#include "database/cvsdb_library.h"

class PgConnection;

constexpr std::int32_t kPgSchemaVersion = 3;

// Migration 1: every table of version 1, and its version row.
extern const char* const kPgMigration1Sql;
// Migration 2: the file's identity and backup in the run journal, and run_reject.
extern const char* const kPgMigration2Sql;
// Migration 3: the run's kind and the change history.
extern const char* const kPgMigration3Sql;

// Applies the migrations after `version` (0: to an empty database) inside the open transaction.
// dbcode::Ok, or the failure's code with `reason`.
DbCode PgSchema_Apply(PgConnection& connection, std::int64_t version, std::string& reason);
// A database of an older version is brought to kPgSchemaVersion by Pg_PrepareSchema
// (pg_migration.h), in a transaction of its own, only for a writer.

// The migrations in order: step `version` brings a database of version - 1 to `version`, and its
// SQL sets the version row itself (migration 1 inserts it, every later one updates it). A new
// step is appended here, with kPgSchemaVersion raised to its version.
struct PgMigration {
    std::int32_t version;
    const char* sql;
};
extern const PgMigration kPgMigrations[];
extern const int kPgMigrationCount;

// The tables in an order in which each one's references come before it, with their columns as
// both schemas name them; for `cvsdb copy`.
struct CvsdbTableColumns {
    const char* table;
    const char* columns;  // comma-separated
    int count;
};
extern const CvsdbTableColumns kCvsdbTables[];
extern const int kCvsdbTableCount;
