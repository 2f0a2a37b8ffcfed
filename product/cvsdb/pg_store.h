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
// line in between (on SQLite the line's write lock does that). Such a select runs in a savepoint
// of its own, so one whose lock is not granted in time leaves the line as it was before it, as on
// SQLite. A write of a line (a commit of an edit, a journal write) has no savepoint of its own:
// the line's caller undoes a line whose write failed, so a failed write fails the whole line
// instead: it gives its code, and every later call in the line and its commitLine() give
// cvsdbcode::Failed, with nothing of the line stored. The same holds when the line's transaction
// has failed as a whole (a lost connection).
//
// Groups. beginGroup() begins one transaction that commitGroup() commits; inside it each line is
// a savepoint (SAVEPOINT line), released into the group by commitLine() and rolled back to by
// rollbackLine(), which also gives up the row locks that the line took; a line whose write failed
// is undone this way alone. Writes outside a line join the group, each in a savepoint of its own,
// so that the group goes on after one that fails. Every row lock that a kept line took (its
// selects' FOR UPDATE, its writes) is held until the group ends, so a group is kept short
// (GroupLines, GroupMillis). When the group's transaction has failed as a whole, every later call
// of the group and its commitGroup() give cvsdbcode::Failed.
//
// Round trips. Statements whose answer no call needs at once, the BEGIN of a line or a group, a
// line's SAVEPOINT, the RELEASE of a line kept in a group and a rejected line's journal entry
// written in a group outside a line, wait and go to the server in one
// round trip with the next statement that needs an answer (libpq's pipeline mode); a line that
// sends nothing costs nothing. Should one of them fail, its failure is that of what it belongs
// to, never of another line: that call, and the line or group, fail. In particular a line whose
// RELEASE fails after its commitLine() gave dbcode::Ok undoes the whole group, so that no line
// is kept alone or lost while counted as kept: every later call of the group and its
// commitGroup() fail.
//
// Look-ups in a group. A lookup name found in a group is locked (FOR KEY SHARE) until the group
// ends, so that nobody can remove or rename it meanwhile, and its id is kept for the rest of the
// group; a missing name is asked for again each time. The cache ends with the group and with a
// line undone (which gives up its locks). Outside a group every look-up asks the server.
//
// The dry run of a check (beginDryRun()) is one transaction that endDryRun() rolls back: inside
// it a line or a group is a savepoint, and so is each write outside a line, so nothing of it is
// ever committed (the journal neither), and flush() has nothing to do.
//
// A serialization failure or a deadlock is retried up to kPgRetries times before it is reported
// as dbcode::Busy where its statement can run again alone: a statement outside a line, group and
// dry run, and one in a savepoint of its own. (Inside a transaction that has taken other locks
// before, a retry would mostly meet the same deadlock again; the caller's line is undone.)
//
// Commits do not wait for the server's disk (pg_connection.h); flush() waits until every commit
// so far is there, as SQLite's checkpoint does for the file.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "product/cvsdb/cvsdb_access.h"
#include "product/cvsdb/cvsdb_store.h"

class PgConnection;
struct PgParam;
class PgResult;

constexpr int kPgRetries = 3;

class PgStore : public CvsdbStore {
  public:
    PgStore(std::string conninfo, int busyTimeoutMs, CvsdbAccess access = CvsdbAccess::Write);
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
    DbCode historyWrite(const std::vector<HistoryRow>& rows) override;
    bool lastFailureRetryable() const override;
    DbCode idsOfOwner(std::int64_t owner, std::vector<IdRecord>& ids) override;
    DbCode historyPrune(std::int64_t before, StoreResult& result) override;
    DbCode runBackedUp(const DbRun& run, StoreResult& result) override;
    const std::string& lastError() const override { return lastError_; }

  private:
    // Statements sent with the next one that needs an answer (libpq's pipeline mode), and what
    // each one is for: its failure is reported to whoever its failure concerns.
    // A rejected line's journal entry in a group outside a line waits too (RejectEntry, with its
    // parameters): its statement fails on the server when the run is not claimed any more, so
    // that it undoes the group as any pending failure does.
    enum class PendingKind { Begin, LineSavepoint, GroupSavepoint, LineRelease, RejectEntry };
    struct Pending {
        const char* sql;
        PendingKind kind;
        std::vector<PgParam> params;
    };
    // How many journal entries wait to be sent.
    std::size_t pendingEntries() const;

    // A read: the statement's rows in `result`. Retries a serialization failure outside a line.
    DbCode read(const char* sql, const std::vector<PgParam>& params, PgResult& result);
    // A read that locks rows (see above): in a savepoint of its own inside a line, a group or a
    // dry run.
    DbCode lockingRead(const char* sql, const std::vector<PgParam>& params, PgResult& result);
    // A write (see above).
    DbCode write(const char* sql, const std::vector<PgParam>& params, PgResult& result);
    // A commit's write of a person or an ID: `fields` (empty for a delete) through the table's
    // statement for `change`, with the row and version of `origin` for an update or a delete.
    struct RowStatements {
        const char* insert;
        const char* update;
        const char* remove;
    };
    DbCode storeRow(StoreChange change, std::vector<PgParam> fields,
                    const RowStatements& statements, const StoredRow& origin, StoreResult& result);
    // Runs `sql` after every pending statement in one round trip, in a savepoint of its own when
    // `savepoint`; a serialization failure or deadlock is retried where the statement can run
    // again alone.
    DbCode statement(const char* sql, const std::vector<PgParam>& params, PgResult* result,
                     bool savepoint);
    // A statement of transaction control, sent with whatever is pending.
    DbCode control(const char* sql);
    // A pending statement failed: what holds the lines is undone (see above); cvsdbcode::Failed.
    DbCode pendingFailed(const Pending& entry, DbCode code);
    bool pending(const char* sql) const;
    // dbcode::Ok, or cvsdbcode::Failed when the open line's, group's or dry run's transaction has
    // failed.
    DbCode checkLine();
    const char* openPart() const;
    // Whether writes run inside the transaction of a line, a group or a dry run.
    bool writesHeld() const { return lineOpen_ || groupOpen_ || dryRun_; }
    // Ends the transaction of a line or a group, undoing whatever of it was not committed.
    void endTransaction();
    // Undoes the whole group (inside a dry run, back to the group's savepoint).
    void undoGroup();
    DbCode fail(DbCode code);
    DbCode failWith(DbCode code, std::string description);
    DbCode holder(const char* sql, const std::vector<PgParam>& params,
                  std::optional<std::int64_t>& rowId);

    std::string conninfo_;
    int busyTimeoutMs_;
    CvsdbAccess access_;
    std::unique_ptr<PgConnection> connection_;
    bool lineOpen_ = false;
    bool groupOpen_ = false;
    bool dryRun_ = false;
    bool transactionSent_ = false;  // the BEGIN of the open line, group or dry run was sent
    std::string broken_;            // why the open group or dry run can no longer be trusted
    std::vector<Pending> pending_;
    // In a group: the ids of the lookup names found so far (locked until the group ends).
    std::array<std::map<std::string, std::int64_t, std::less<>>, 4> lookups_;
    std::string lastError_;
};
