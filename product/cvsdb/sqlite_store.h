// SqliteStore: the library's store (cvsdb_store.h) in one SQLite file.
//
// Storage: database_schema.h. open() opens the file for the store's access (cvsdb_access.h); a
// refused file (sqlite_connection.h) gives cvsdbcode::CannotOpen with the reason, and the file is
// never modified.
//
// Lines. beginLine() begins a write transaction (BEGIN IMMEDIATE), so it waits up to the busy
// timeout for another connection's write lock and then gives dbcode::Busy; the line then holds
// the write lock until commitLine() (COMMIT) or rollbackLine() (ROLLBACK). Inside it every read
// and write runs in that transaction. A failed commitLine() rolls the line back. When SQLite
// itself has ended the line's transaction after a failure (a full disk, say), every later read
// and write in that line, and its commitLine(), give cvsdbcode::Failed, so no part of it is
// stored on its own.
//
// Groups. beginGroup() begins the write transaction (BEGIN IMMEDIATE) that commitGroup()
// (COMMIT) ends. Inside it a line is a savepoint: beginLine() sets it, commitLine() releases it
// into the group, rollbackLine() rolls back to it and so undoes that line alone;
// rollbackGroup() (ROLLBACK) undoes the whole group. Writes outside a line (the journal's, a
// commit of an edit) join the group as well. When SQLite has ended the group's transaction after
// a failure, every later line, journal write and edit of the group, and its commitGroup(), give
// cvsdbcode::Failed.
//
// Transactions outside a line. The reads of the pending edits (selects, uniqueness checks,
// look-ups) share one deferred transaction of the connection: it begins at the first such read
// and ends at settle(). A write runs inside it and commits it, so every successful write is
// durable when it returns and no transaction is open between edits. When that transaction cannot
// become a write transaction, because another connection has written since its first read or
// holds the write lock (SQLite does not wait in that step), it is ended and the write runs once
// more as one autocommit statement on the latest data, which waits for the lock like every
// statement; so the outcome (Ok, Busy, Changed, InUse) is the same as if every statement ran on
// its own.
//
// Every statement waits up to the busy timeout for a lock that another connection holds, then
// gives dbcode::Busy. A write whose referenced row is gone gives dbcode::Changed (the foreign
// key), one that loses the race for a unique value dbcode::InUse.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "product/cvsdb/cvsdb_access.h"
#include "product/cvsdb/cvsdb_store.h"

class SqliteConnection;
class Query;

class SqliteStore : public CvsdbStore {
  public:
    SqliteStore(std::string databasePath, int busyTimeoutMs,
                CvsdbAccess access = CvsdbAccess::Write);
    ~SqliteStore() override;

    DbCode open(std::string& reason) override;
    DbCode supervisorHash(std::optional<std::string>& hash) override;
    DbCode nextName(const std::optional<std::string>& after,
                    std::optional<std::string>& name) override;
    DbCode selectPerson(std::string_view name, PersonRecord& person, StoredRow& row) override;
    DbCode selectId(std::int32_t number, std::int16_t type, IdRecord& id, StoredRow& row) override;
    DbCode personWithName(std::string_view name, std::optional<std::int64_t>& rowId) override;
    DbCode personWithPcode(std::string_view pcode, std::optional<std::int64_t>& rowId) override;
    DbCode idWithTypeAndNumber(std::int16_t type, std::int32_t number,
                               std::optional<std::int64_t>& rowId) override;
    DbCode owner(std::string_view name, std::optional<std::int64_t>& rowId,
                 std::string& storedName) override;
    DbCode lookup(LookupTable table, std::string_view name,
                  std::optional<std::int64_t>& id) override;
    DbCode storePerson(StoreChange change, const PersonRecord& person, const StoredRow& origin,
                       StoreResult& result) override;
    DbCode storeId(StoreChange change, const IdRecord& id, const StoredRow& origin,
                   StoreResult& result) override;
    void settle() override;
    DbCode beginLine() override;
    DbCode commitLine() override;
    DbCode rollbackLine() override;
    DbCode beginGroup() override;
    DbCode commitGroup() override;
    void rollbackGroup() override;
    // The dry run is a held transaction of the connection (sqlite_connection.h): each line is a
    // savepoint inside it, and every commit outside a line writes into it.
    DbCode beginDryRun() override;
    void endDryRun() override;
    DbCode flush() override;
    bool transactionOpen() const override;
    DbCode runFind(std::string_view sha256, std::uint64_t size, DbRun& run) override;
    DbCode runWrite(RunWrite write, const DbRun& run, const DbRun* seen,
                    StoreResult& result) override;
    DbCode runReject(const DbRun& run, std::uint32_t line, std::uint16_t message,
                     StoreResult& result) override;
    DbCode runDropRejects(const DbRun& run, std::uint32_t afterLine, StoreResult& result) override;
    DbCode runRejects(std::int64_t runId, std::uint32_t afterLine, std::size_t limit,
                      std::vector<DbReject>& rejects) override;
    DbCode runFindFile(std::uint64_t device, std::uint64_t inode, DbRun& run) override;
    DbCode runBackedUp(const DbRun& run, StoreResult& result) override;
    DbCode historyWrite(const std::vector<HistoryRow>& rows) override;
    DbCode idsOfOwner(std::int64_t owner, std::vector<IdRecord>& ids) override;
    DbCode historyPrune(std::int64_t before, StoreResult& result) override;
    const std::string& lastError() const override { return lastError_; }

  private:
    // One statement of a journal write, with what binds its values.
    struct JournalStep {
        const char* sql;
        std::function<void(Query&)> bind;
    };
    // A journal write: its statements in the open line or group, or else in a write transaction
    // of their own. `result` is the first statement's.
    DbCode journalSteps(const std::vector<JournalStep>& steps, StoreResult& result);
    // A read of the run that `sql` selects (dbcode::NotFound when none).
    DbCode readRun(const char* sql, const std::function<void(Query&)>& bind, DbRun& run);
    // A failed statement: its code, with the description kept.
    DbCode fail(int rc);
    DbCode failWith(DbCode code, std::string description);
    // Before an edit's read: dbcode::Ok or the failure's code.
    DbCode beginRead();
    // dbcode::Ok, or cvsdbcode::Failed when SQLite has ended the open line's or group's
    // transaction.
    DbCode checkLine();
    // Whether writes run inside a transaction that a line or a group holds, and are committed
    // with it.
    bool writesHeld() const { return lineOpen_ || groupOpen_; }
    // Ends the reads of pending edits and begins a write transaction on the latest data (a line
    // or a group outside one), waiting for the lock up to the busy timeout.
    DbCode beginWriteOnLatest();
    // Commits the open transaction; when that fails, rolls it back and gives the failure.
    DbCode commitOrUndo();
    // Runs one of the savepoint statements of a line in a group. SQLITE_OK or the error result.
    int savepointStep(const char* sql);
    // A read of one row: `bind` binds the key, `read` takes the row when there is one.
    DbCode readRow(const char* sql, const std::function<void(Query&)>& bind,
                   const std::function<void(const Query&)>& read);
    // Runs a write statement, `bind` binding its values, and commits it (see above).
    // One write while the line or the group holds the write lock.
    DbCode stepHeld(const char* sql, const std::function<void(Query&)>& bind, StoreResult& result);
    DbCode storeRow(const char* sql, const std::function<void(Query&)>& bind, StoreResult& result);
    // Empties the look-up cache when another connection has committed since it was filled.
    DbCode checkLookupCache();

    std::string path_;
    int busyTimeoutMs_;
    CvsdbAccess access_;
    std::unique_ptr<SqliteConnection> connection_;
    bool lineOpen_ = false;
    bool groupOpen_ = false;
    // The answers of the look-ups of department, access level, user group and language (the id,
    // or none for a missing name), by UTF-8 name. This connection never writes those tables, so
    // the answers hold while PRAGMA data_version (commits of other connections) stays the same.
    struct LookupCache {
        std::int64_t dataVersion = -1;
        bool checked = false;  // dataVersion confirmed in the open transaction
        std::array<std::unordered_map<std::string, std::optional<std::int64_t>>, 4> names;
    };
    LookupCache lookups_;
    // The person that the open line stored last (UTF-8 name and row id), so that the owner of an
    // ID added in the same line (a "C" line) is found without another read. It holds only while
    // the line holds the write lock, so no other connection can change that person; the line's
    // end, and any update or delete of a person through this store, forget it.
    struct LinePerson {
        bool known = false;
        std::string name;
        std::int64_t rowId = 0;
    };
    LinePerson linePerson_;
    std::string lastError_;
};
