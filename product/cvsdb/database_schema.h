// The storage schema of the database file, version 4.
//
// The file is marked as this product's with PRAGMA application_id = kCvsdbApplicationId and
// carries its schema version in PRAGMA user_version. Both sit in the file header, written in
// rollback-journal mode before the file switches to WAL, so the header itself always tells a
// database of this product from any other file.
//
//   department, access_level, user_group, language
//       (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)        the lookup tables
//   supervisor (id = 1, password_hash TEXT NOT NULL)               one row, Argon2id hash
//   person (id, name UNIQUE NOT NULL, pcode UNIQUE (NULL = none),
//           department_id, access_level_id, user_group_id, language_id (NULL = none; each
//           REFERENCES its lookup table), area_access1, area_access2 (0 to 2),
//           password_hash (NULL = no password), comment, version)
//   person_id (id, person_id REFERENCES person ON DELETE CASCADE, type (0-4, 6),
//              number (0-99,999,999), pin, validity (0, 1), valid_from, valid_to, version,
//              UNIQUE (type, number))
//   run (id, sha256, size, name, last_line, line_count, error_count, log_size, started_at,
//        updated_at, finished_at (NULL = unfinished), host, pid (0 = no claim), file_device,
//        file_inode, file_mtime_ns, file_ctime_ns (0 = not known), backed_up_at (NULL = not))
//        kind (DbRunKind_Name: 'transfer', 'delete-rest', ...)
//       the run journal (cvsdb_library.h, DbRun); at most one unfinished run per content
//   run_reject (run_id REFERENCES run ON DELETE CASCADE, line, message, PRIMARY KEY (run_id,
//               line)) WITHOUT ROWID          the rejected lines of each run, in line order
//   history (id, run_id (NULL = outside a run), line (0 = none), at (seconds since 1970 UTC),
//            action (1 add, 2 update, 3 delete), record (1 person, 2 ID), subject (the
//            person's name, an ID's owner), id_type, id_number (an ID's key, NULL for a
//            person), changes (history_codec.h), secret (the password hash that undo puts
//            back, NULL when none; never shown))
//       the change history (dbHistoryContext in cvsdb_library.h), in the order recorded; no
//       index but its id, so that recording costs a run as little as it can (a read by run,
//       person or ID scans it, which a listing or an undo can afford)
//
// Version 2 added the run table, version 3 the file's identity, its backup and run_reject,
// version 4 the run's kind and the history. A
// file of an older version is migrated when a writer opens it (CvsdbAccess::Write) or by `cvsdb
// upgrade`, only after the file passed the full check: every step above its version and the new
// user_version in one transaction, so a file is either of its old version or complete. Readers
// and dry runs refuse an older file and never migrate it.
//
// Texts are UTF-8 and compared byte for byte (BINARY). Time values are CVTIME minutes, 0 to
// 4,294,967,295, which a 64-bit INTEGER holds without a sign problem. `version` counts the commits
// of a row; updates and deletes check it (the optimistic check for dbcode::Changed). Deleting a
// person deletes that person's IDs with it (the cascade).
#pragma once

#include <cstdint>
#include <string>

constexpr std::int32_t kCvsdbApplicationId = 0x43565342;  // "CVSB"
constexpr std::int32_t kCvsdbSchemaVersion = 4;
// The oldest version that Open() still migrates.
constexpr std::int32_t kCvsdbOldestVersion = 1;

// The page size of a new file. Every commit appends each page it changes to the log, an added
// person three of them (the row, the name and the personnel code index), so small pages keep a
// commit's log writes small; the rows are far smaller than a page. Files of another page size
// are read and written as they are.
constexpr int kCvsdbPageSize = 1024;

// Creates the tables of version 1 in an empty database (one statement list for sqlite3_exec).
extern const char* const kCvsdbSchemaSql;
// Creates what version 2 added to version 1.
extern const char* const kCvsdbRunTableSql;
// Adds what version 3 added to version 2.
extern const char* const kCvsdbRunRejectSql;
// Adds what version 4 added to version 3.
extern const char* const kCvsdbHistorySql;

// The migrations in order: step `version` brings a file of version - 1 to `version` (one
// statement list for sqlite3_exec; the runner sets user_version). A new step is appended here,
// with kCvsdbSchemaVersion raised to its version. A new file runs kCvsdbSchemaSql and then every
// step (Cvsdb_MigrationsSql).
struct CvsdbMigration {
    std::int32_t version;
    const char* sql;
};
extern const CvsdbMigration kCvsdbMigrations[];
extern const int kCvsdbMigrationCount;
// Every step's SQL, in order.
std::string Cvsdb_MigrationsSql();

// The lookup tables by name, for the administration command.
enum class LookupTable { Department, AccessLevel, UserGroup, Language };
const char* LookupTable_SqlName(LookupTable table);
