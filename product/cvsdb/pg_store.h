// PgStore: the library's store (cvsdb_store.h) in a PostgreSQL database (pg_schema.h), through
// libpq (pg_connection.h).
//
// open() connects and refuses a database that is not of this product's schema (cvsdb init
// creates it), of a newer version, or not in UTF8.
//
// Transactions. Outside a line every statement is a transaction of its own (READ COMMITTED): the
// reads of an edit hold nothing, and a write is committed when it returns. The optimistic version
// check of the rows keeps the outcome of an edit the same as on SQLite (dbcode::Changed for a row
// changed or removed since its select). beginLine() begins a transaction; unlike SQLite,
// PostgreSQL locks rows, not the database, so two lines on different records run side by side and
// a line waits for a row lock at the write that needs it, up to the busy timeout (lock_timeout),
// and then gives dbcode::Busy. A select inside a line locks the selected row (FOR UPDATE) until
// the line ends, so a line that selects and then updates a record never loses it to another
// line in between (on SQLite the line's write lock does that). Each write, and each such
// select, inside a line runs in a savepoint, so one that fails (a unique value taken meanwhile,
// a lock timeout) leaves the line as it was before it, as on SQLite. When a line's transaction has
// failed as a whole (a lost connection), every later call in it and its commitLine() give
// cvsdbcode::Failed, and nothing of it is stored.
//
// Groups. beginGroup() begins one transaction that commitGroup() commits; inside it each line is
// a savepoint (SAVEPOINT line), released into the group by commitLine() and rolled back to by
// rollbackLine(), which also gives up the row locks that the line took. A line's per-write
// savepoints nest inside it, so a failed write leaves the line as it was, as outside a group.
// Writes outside a line join the group, each in a savepoint of its own as well. Every row lock
// that a kept line took (its selects' FOR UPDATE, its writes) is held until the group ends, so a
// group is kept short (GroupLines, GroupMillis). When the group's transaction has failed as a
// whole, every later call of the group and its commitGroup() give cvsdbcode::Failed.
//
// A serialization failure or a deadlock is retried (the write, or the statement outside a line)
// up to kPgRetries times before it is reported as dbcode::Busy.
//
// Commits do not wait for the server's disk (pg_connection.h); flush() waits until every commit
// so far is there, as SQLite's checkpoint does for the file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "product/cvsdb/cvsdb_store.h"

class PgConnection;
struct PgParam;
class PgResult;

constexpr int kPgRetries = 3;

class PgStore : public CvsdbStore {
  public:
    PgStore(std::string conninfo, int busyTimeoutMs);
    ~PgStore() override;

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
    void settle() override {}
    DbCode beginLine() override;
    DbCode commitLine() override;
    DbCode rollbackLine() override;
    DbCode beginGroup() override;
    DbCode commitGroup() override;
    void rollbackGroup() override;
    DbCode flush() override;
    bool transactionOpen() const override;
    DbCode runFind(std::string_view sha256, std::uint64_t size, DbRun& run) override;
    DbCode runWrite(RunWrite write, const DbRun& run, const DbRun* seen,
                    StoreResult& result) override;
    const std::string& lastError() const override { return lastError_; }

  private:
    // A read: the statement's rows in `result`. Retries a serialization failure outside a line.
    DbCode read(const char* sql, const std::vector<PgParam>& params, PgResult& result);
    // A write (see above): in a savepoint inside a line, else a transaction of its own.
    DbCode write(const char* sql, const std::vector<PgParam>& params, PgResult& result);
    // dbcode::Ok, or cvsdbcode::Failed when the open line's or group's transaction has failed.
    DbCode checkLine();
    // Whether writes run inside the transaction of a line or a group, committed with it.
    bool writesHeld() const { return lineOpen_ || groupOpen_; }
    // Ends the group's transaction, undoing all of it.
    void undoGroup();
    DbCode fail(DbCode code);
    DbCode failWith(DbCode code, std::string description);
    DbCode holder(const char* sql, const std::vector<PgParam>& params,
                  std::optional<std::int64_t>& rowId);

    std::string conninfo_;
    int busyTimeoutMs_;
    std::unique_ptr<PgConnection> connection_;
    bool lineOpen_ = false;
    bool groupOpen_ = false;
    std::string lastError_;
};
