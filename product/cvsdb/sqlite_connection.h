// One SQLite connection to a database file of this product, with its prepared statements.
//
// Open() refuses every file that is not a sound database of this product's schema versions: a
// missing file, a file that is not SQLite, a foreign SQLite file (another application_id), a newer
// schema version, and a damaged file. How damage is looked for depends on the access
// (cvsdb_access.h): a writer's open runs PRAGMA integrity_check, which also compares every index
// with its table, unless the check record beside the file (sqlite_check_record.h) shows it
// unchanged since its last full check; a reader's and a dry run's open runs PRAGMA quick_check.
// A writer migrates a file of an older version that it still knows, after that check, in one
// transaction (database_schema.h); readers and dry runs refuse it, naming cvsdb upgrade. Those
// checks read the file header directly and then use a read-only connection, so a refused file is
// never written. A file that passes gets the connection of its access: read-only
// (SQLITE_OPEN_READONLY) for a reader, else read-write; only a writer switches the file to the
// WAL journal, a reader and a dry run leave its journal mode as it is. Every connection has foreign
// keys on and synchronous=NORMAL (a commit survives a killed process; Checkpoint() makes it survive
// a power loss too), and a checkpoint after about 16 MiB of log. A writer's connection runs that
// checkpoint off the committing thread (wal_checkpointer.h), and records the file's stamp as
// checked when it closes.
//
// Statements are prepared once per connection and kept (statement()), keyed by the address of
// their SQL text: pass only SQL texts with static storage. Values are always bound, never
// spliced into SQL.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "database/cvsdb_library.h"
#include "product/cvsdb/cvsdb_access.h"
#include "product/cvsdb/wal_checkpointer.h"

class SqliteConnection {
  public:
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens an existing database for `access` (cvsdb_access.h). 0 with `out` set;
    // cvsdbcode::CannotOpen with the reason (UTF-8, names the file) for a refused file;
    // dbcode::Busy when the checks could not read the file within the busy timeout.
    static DbCode Open(const std::string& path, int busyTimeoutMs, CvsdbAccess access,
                       std::unique_ptr<SqliteConnection>& out, std::string& reason);

    // Creates a new, empty database of the current schema. Refuses an existing path. On failure
    // nothing is left behind.
    static DbCode Create(const std::string& path, int busyTimeoutMs,
                         std::unique_ptr<SqliteConnection>& out, std::string& reason);

    sqlite3* handle() const { return db_; }
    const std::string& path() const { return path_; }

    // The cached statement for `sql`, reset and without bindings; nullptr if it cannot be
    // prepared (see lastError()).
    sqlite3_stmt* statement(const char* sql);

    // Maps an SQLite result to a library code and keeps its description for reports:
    // busy/locked 4, a unique constraint 23, a foreign key 19, anything else cvsdbcode::Failed.
    DbCode failure(int rc);

    // Runs statements without results. 0 or failure(rc).
    DbCode exec(const char* sql);

    // Transactions, on cached statements. A deferred transaction takes its read lock at its first
    // read and becomes a write transaction at its first write. That step does not wait for a
    // write lock held by another connection (SQLite gives SQLITE_BUSY at once); a transaction
    // begun with beginWrite() takes the write lock at its start, where the busy timeout applies.
    //
    // Inside a held transaction (beginHeld) these calls work on one savepoint within it instead:
    // begin() and beginWrite() open it, commit() releases it into the held transaction,
    // rollback() undoes it, and inTransaction() tells whether it is open. Nothing reaches the
    // file until endHeld(), which undoes everything.
    bool inTransaction() const {
        const bool open = sqlite3_get_autocommit(db_) == 0;
        return held_ ? open && innerOpen_ : open;
    }
    // Begins a deferred transaction unless one is open. SQLITE_OK or the error result.
    int begin();
    // Begins a write transaction (BEGIN IMMEDIATE); none may be open. Waits up to the busy
    // timeout for the write lock. SQLITE_OK or the error result.
    int beginWrite();
    // Commits the open transaction. SQLITE_OK or the error result; after an error the
    // transaction may still be open (rollback() ends it).
    int commit();
    // Ends the open transaction, if any, without writing anything.
    void rollback();

    // The held transaction of a dry run: BEGIN IMMEDIATE (waits up to the busy timeout for the
    // write lock); none may be open. SQLITE_OK or the error result. endHeld() rolls it back with
    // everything done inside it; nothing when none is held.
    int beginHeld();
    void endHeld();
    bool held() const { return held_; }

    // Makes every committed change durable: a full checkpoint, and an fsync of the WAL when the
    // checkpoint could not copy everything (another connection still reads an older snapshot).
    DbCode Checkpoint();

    // The result of the latest failed prepare.
    int lastPrepareResult() const { return lastPrepareResult_; }

    const std::string& lastError() const { return lastError_; }
    void setLastError(std::string text) { lastError_ = std::move(text); }

  private:
    SqliteConnection(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    // `keepJournalMode`: the file's journal mode is left as it is (else it becomes WAL).
    static DbCode Configure(sqlite3* db, int busyTimeoutMs, bool keepJournalMode,
                            std::string& reason);
    // Brings a file of an older schema version to the current one (database_schema.h).
    static DbCode Migrate(sqlite3* db, std::string& reason);
    // Refuses a file of an older schema version, naming the command that upgrades it.
    static DbCode RefuseOlder(sqlite3* db, std::string& reason);
    // PRAGMA user_version as SQLite reads it (with the log). SQLITE_OK or the error result.
    static int ReadVersion(sqlite3* db, std::int32_t& version);
    // Opens the savepoint of a held transaction.
    int openInner();
    // A writer's connection: the checkpoint after about kCheckpointBytes of log runs on a helper
    // thread instead of in the commit that fills the log (SQLite's own checkpoint stays when the
    // helper cannot start).
    void checkpointOffThread();
    static int WalCommitted(void* connection, sqlite3* db, const char* name, int logFrames);

    sqlite3* db_;
    std::string path_;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
    std::string lastError_;
    int lastPrepareResult_ = SQLITE_OK;
    bool held_ = false;       // a held transaction is open (beginHeld)
    bool innerOpen_ = false;  // its savepoint is open
    // Whether the close records the file's stamp as checked (sqlite_check_record.h): the
    // connection of a writer, which opened a file that was sound as a whole.
    bool recordOnClose_ = false;
    std::unique_ptr<WalCheckpointer> checkpointer_;  // a writer's checkpoints off its thread
};

// One use of a cached statement: binds, steps, reads columns, and resets the statement when it
// goes out of scope, so no statement stays active between calls.
class Query {
  public:
    Query(SqliteConnection& connection, const char* sql)
        : stmt_(connection.statement(sql)),
          prepareResult_(stmt_ ? SQLITE_OK : connection.lastPrepareResult()) {}
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool prepared() const { return stmt_ != nullptr; }

    void bind(int index, std::int64_t value);
    void bind(int index, std::string_view text);
    void bind(int index, const std::optional<std::int64_t>& value);
    void bind(int index, const std::optional<std::string>& text);

    // SQLITE_ROW, SQLITE_DONE or an error result (the prepare's when not prepared).
    int step();

    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;

  private:
    sqlite3_stmt* stmt_;
    int prepareResult_;
};
