// The storage schema of a PostgreSQL database of this product: the same tables and constraints
// as the SQLite file (database_schema.h), in one versioned migration.
//
// Table cvsdb_schema holds one row with the schema's version. `cvsdb init` applies migration 1
// to an empty database in one transaction, so a database either has none of the tables or all of
// them. A database without that table, or of a newer version, is refused and never modified.
//
// Differences from the SQLite file, none visible through the library: ids are identity columns;
// every name and code column has the collation "C", so that names are compared and listed byte
// for byte as in SQLite; the run journal's name is bytea, because a transfer file's path may hold
// bytes that are not UTF-8. The database's encoding must be UTF8.
#pragma once

#include <cstdint>

constexpr std::int32_t kPgSchemaVersion = 1;

// Migration 1: every table, and its version row.
extern const char* const kPgMigration1Sql;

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
