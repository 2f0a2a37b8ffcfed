/*
 * Holds the SQL that builds the database in steps: the base tables first, then one statement list
 * for each later version. kCvsdbMigrations ties the later lists to their version numbers, and
 * Cvsdb_MigrationsSql joins them in that order. The order matters because the later lists alter
 * the run table that the first migration creates. LookupTable_SqlName stands apart and maps an
 * enum value to its table name.
 */
#include "product/cvsdb/database_schema.h"

// Several people may lack a pcode, since SQLite's UNIQUE lets NULL repeat. The REFERENCES clauses
// and the cascade work only on a connection where foreign keys are switched on.
const char* const kCvsdbSchemaSql = R"sql(
CREATE TABLE department (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE access_level (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE user_group (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE language (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE supervisor (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  password_hash TEXT NOT NULL
);
CREATE TABLE person (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  pcode TEXT UNIQUE,
  department_id INTEGER REFERENCES department(id),
  access_level_id INTEGER REFERENCES access_level(id),
  user_group_id INTEGER REFERENCES user_group(id),
  language_id INTEGER REFERENCES language(id),
  area_access1 INTEGER NOT NULL CHECK (area_access1 BETWEEN 0 AND 2),
  area_access2 INTEGER NOT NULL CHECK (area_access2 BETWEEN 0 AND 2),
  password_hash TEXT,
  comment TEXT NOT NULL,
  version INTEGER NOT NULL
);
CREATE TABLE person_id (
  id INTEGER PRIMARY KEY,
  person_id INTEGER NOT NULL REFERENCES person(id) ON DELETE CASCADE,
  type INTEGER NOT NULL
    CHECK (type = 0 OR type = 1 OR type = 2 OR type = 3 OR type = 4 OR type = 6),
  number INTEGER NOT NULL CHECK (number BETWEEN 0 AND 99999999),
  pin TEXT NOT NULL,
  validity INTEGER NOT NULL CHECK (validity IN (0, 1)),
  valid_from INTEGER NOT NULL,
  valid_to INTEGER NOT NULL CHECK (valid_from <= valid_to),
  version INTEGER NOT NULL,
  UNIQUE (type, number)
);
CREATE INDEX person_id_by_owner ON person_id(person_id);
)sql";

// The partial index run_unfinished covers only rows without finished_at: a second open run for the
// same sha256 and size is refused, while finished runs of that content may repeat.
const char* const kCvsdbRunTableSql = R"sql(
CREATE TABLE run (
  id INTEGER PRIMARY KEY,
  sha256 TEXT NOT NULL,
  size INTEGER NOT NULL,
  name TEXT NOT NULL,
  last_line INTEGER NOT NULL,
  line_count INTEGER NOT NULL,
  error_count INTEGER NOT NULL,
  log_size INTEGER NOT NULL,
  started_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  finished_at INTEGER,
  host TEXT NOT NULL,
  pid INTEGER NOT NULL
);
CREATE UNIQUE INDEX run_unfinished ON run(sha256, size) WHERE finished_at IS NULL;
CREATE INDEX run_by_content ON run(sha256, size, finished_at);
)sql";

// SQLite adds a NOT NULL column only with a non-null default, so rows already in the run table get
// 0 here.
const char* const kCvsdbRunRejectSql = R"sql(
ALTER TABLE run ADD COLUMN file_device INTEGER NOT NULL DEFAULT 0;
ALTER TABLE run ADD COLUMN file_inode INTEGER NOT NULL DEFAULT 0;
ALTER TABLE run ADD COLUMN file_mtime_ns INTEGER NOT NULL DEFAULT 0;
ALTER TABLE run ADD COLUMN file_ctime_ns INTEGER NOT NULL DEFAULT 0;
ALTER TABLE run ADD COLUMN backed_up_at INTEGER;
CREATE INDEX run_by_file ON run(file_device, file_inode, finished_at);
CREATE TABLE run_reject (
  run_id INTEGER NOT NULL REFERENCES run(id) ON DELETE CASCADE,
  line INTEGER NOT NULL,
  message INTEGER NOT NULL,
  PRIMARY KEY (run_id, line)
) WITHOUT ROWID;
)sql";

// history.run_id has no REFERENCES, unlike run_reject.run_id, so deleting a run leaves its history
// rows in place.
const char* const kCvsdbHistorySql = R"sql(
ALTER TABLE run ADD COLUMN kind TEXT NOT NULL DEFAULT 'transfer';
CREATE TABLE history (
  id INTEGER PRIMARY KEY,
  run_id INTEGER,
  line INTEGER NOT NULL,
  at INTEGER NOT NULL,
  action INTEGER NOT NULL CHECK (action IN (1, 2, 3)),
  record INTEGER NOT NULL CHECK (record IN (1, 2)),
  subject TEXT NOT NULL,
  id_type INTEGER,
  id_number INTEGER,
  changes TEXT NOT NULL,
  secret TEXT
);
)sql";

const CvsdbMigration kCvsdbMigrations[] = {
    {2, kCvsdbRunTableSql},
    {3, kCvsdbRunRejectSql},
    {4, kCvsdbHistorySql},
};
const int kCvsdbMigrationCount = sizeof kCvsdbMigrations / sizeof kCvsdbMigrations[0];

std::string Cvsdb_MigrationsSql() {
    std::string sql;
    for (const CvsdbMigration& step : kCvsdbMigrations) {
        // Each list ends with a semicolon and a line break, so they join without a separator.
        sql += step.sql;
    }
    return sql;
}

const char* LookupTable_SqlName(LookupTable table) {
    switch (table) {
        case LookupTable::Department:
            return "department";
        case LookupTable::AccessLevel:
            return "access_level";
        case LookupTable::UserGroup:
            return "user_group";
        case LookupTable::Language:
            return "language";
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new table is not handled.
    return "department";
}
