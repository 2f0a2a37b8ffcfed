// The store below the database library's rules (cvsdb_rules.h): where records, lookups, the
// supervisor's hash and the run journal are kept, and the transactions around them. SQLite
// (sqlite_store.h) and PostgreSQL (pg_store.h) implement it.
//
// The rules decide every code that a call of the library returns; a store answers with
// dbcode::Ok, the "no such row" answers named below, or a failure: dbcode::Busy (a lock not
// granted within the busy timeout), dbcode::InUse (a unique value), dbcode::Changed (a referenced
// row is gone), cvsdbcode::Failed or cvsdbcode::CannotOpen, with lastError() describing it.
//
// Texts are UTF-8 and compared byte for byte. Reads and writes belong to the open line between
// beginLine() and commitLine()/rollbackLine(); outside a line a write is committed when it
// returns, and settle() tells the store that no edit is pending any more, so that whatever it
// holds for the edits' reads can end.
//
// Groups (dbBeginGroup in cvsdb_library.h): between beginGroup() and commitGroup() or
// rollbackGroup() every line is a savepoint inside the group's one transaction, and every write
// outside a line (the journal's, a commit of an edit) joins the group too; nothing of the group
// is committed before commitGroup().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/cvsdb_library.h"
#include "product/cvsdb/cvsdb_codes.h"
#include "product/cvsdb/database_schema.h"

// The stored row that an edit buffer holds, and the version its select read. `keys` is the
// store's own note of the row's unique values as its select read them (empty when it keeps
// none): a store may then leave those columns, and their indexes, alone in an update that keeps
// them.
struct StoredRow {
    std::int64_t rowId = 0;
    std::int64_t version = 0;
    std::string keys;
};

// The records of the edit buffers. Texts are UTF-8; references are row ids.
struct PersonRecord {
    std::string name;
    std::optional<std::string> pcode;
    std::optional<std::int64_t> department;
    std::optional<std::int64_t> accessLevel;
    std::optional<std::int64_t> userGroup;
    std::optional<std::int64_t> language;
    std::int16_t areaAccess1 = 0;
    std::int16_t areaAccess2 = 0;
    std::optional<std::string> passwordHash;
    std::string comment;
};

struct IdRecord {
    std::optional<std::int64_t> owner;
    std::string ownerName;
    std::optional<std::int16_t> type;
    std::optional<std::int32_t> number;
    std::string pin;
    std::int16_t validity = 0;
    TimeValue validFrom = 0;
    TimeValue validTo = 0;
};

// A commit's write. Insert stores a complete new record; Update and Delete touch the row of
// `origin` only while it still has origin.version (and Update counts the version up).
enum class StoreChange { Insert, Update, Delete };

// What a write did: the rows it changed (0: the row was changed or removed meanwhile) and the id
// of an inserted row.
struct StoreResult {
    std::int64_t changes = 0;
    std::int64_t rowId = 0;
};

// One entry of the change history (database_schema.h: table history). `changes` is the
// encoding of history_codec.h; `secret` the password hash that an undo would need (never shown).
enum class HistoryAction : std::int16_t { Add = 1, Update = 2, Delete = 3 };
enum class HistoryRecord : std::int16_t { Person = 1, Id = 2 };
// How many entries one statement of historyWrite stores at most.
constexpr std::size_t kHistoryRowsPerStatement = 32;
constexpr int kHistoryColumns = 10;
struct HistoryRow {
    std::int64_t runId = 0;  // 0: outside a run (stored as NULL)
    std::uint32_t line = 0;
    std::int64_t at = 0;  // seconds since 1970-01-01 00:00 UTC
    HistoryAction action = HistoryAction::Add;
    HistoryRecord record = HistoryRecord::Person;
    std::string subject;  // the person's name; an ID's owner's
    std::optional<std::int16_t> idType;
    std::optional<std::int32_t> idNumber;
    std::string changes;
    std::optional<std::string> secret;
};

// The writes of the run journal (cvsdb_library.h). Insert stores `run` as a new unfinished run
// (dbcode::InUse when one of the same content exists) and gives its id; TakeOver stores every
// field of `run` into `seen` while seen's claim is unchanged; Progress and End store their
// fields while `run` is still claimed by run.host and run.pid. TakeOver also removes the
// rejected lines after run.lastLine in the same transaction, once the run is claimed by `run`.
enum class RunWrite { Insert, TakeOver, Progress, End };

class CvsdbStore {
  public:
    virtual ~CvsdbStore() = default;

    // Connects at the first need. dbcode::Ok; cvsdbcode::CannotOpen with `reason` for a
    // database that is missing, foreign or of another schema (never modified); or a failure.
    virtual DbCode open(std::string& reason) = 0;

    // The supervisor's hash; nothing (dbcode::Ok) when the database holds none.
    virtual DbCode supervisorHash(std::optional<std::string>& hash) = 0;

    // The first person's name in byte order after `after` (from the start when empty); `name`
    // stays empty at the end.
    virtual DbCode nextName(const std::optional<std::string>& after,
                            std::optional<std::string>& name) = 0;

    // Selects: dbcode::Ok with the record, or dbcode::NotFound.
    virtual DbCode selectPerson(std::string_view name, PersonRecord& person, StoredRow& row) = 0;
    virtual DbCode selectId(std::int32_t number, std::int16_t type, IdRecord& id,
                            StoredRow& row) = 0;

    // The row ids of the records that hold a value no two may share (nothing: none), and the
    // person that an ID's owner names (with the name as stored).
    virtual DbCode personWithName(std::string_view name, std::optional<std::int64_t>& rowId) = 0;
    virtual DbCode personWithPcode(std::string_view pcode, std::optional<std::int64_t>& rowId) = 0;
    virtual DbCode idWithTypeAndNumber(std::int16_t type, std::int32_t number,
                                       std::optional<std::int64_t>& rowId) = 0;
    virtual DbCode owner(std::string_view name, std::optional<std::int64_t>& rowId,
                         std::string& storedName) = 0;
    // The id of `name` in a lookup table; nothing when the table has no such name.
    virtual DbCode lookup(LookupTable table, std::string_view name,
                          std::optional<std::int64_t>& id) = 0;

    // A commit's write (see StoreChange).
    virtual DbCode storePerson(StoreChange change, const PersonRecord& person,
                               const StoredRow& origin, StoreResult& result) = 0;
    virtual DbCode storeId(StoreChange change, const IdRecord& id, const StoredRow& origin,
                           StoreResult& result) = 0;

    // No edit is pending any more (outside a line).
    virtual void settle() = 0;
    // Lines: see dbBeginLine in cvsdb_library.h. The rules call them in order (no nesting).
    // commitLine() leaves no line open, also when it fails (then nothing of it is kept).
    // Inside a group: rollbackLine() undoes that line alone and gives dbcode::Ok; when even that
    // cannot be made sure of, it undoes the whole group and gives the failure, and every later
    // call of the group fails. Outside a group it always gives dbcode::Ok.
    virtual DbCode beginLine() = 0;
    virtual DbCode commitLine() = 0;
    virtual DbCode rollbackLine() = 0;
    // Groups: the rules call them in order, never inside a line and never nested. beginGroup()
    // takes the write lock or begins the transaction as beginLine() does; commitGroup() leaves no
    // group open, also when it fails (then nothing of the group is kept); rollbackGroup() undoes
    // the whole group.
    virtual DbCode beginGroup() = 0;
    virtual DbCode commitGroup() = 0;
    virtual void rollbackGroup() = 0;
    // The dry run of a check: see dbBeginDryRun in cvsdb_library.h. No line and no group is open
    // when the rules call them. A store that cannot undo a whole run refuses (dbcode::Refused).
    virtual DbCode beginDryRun() { return dbcode::Refused; }
    virtual void endDryRun() {}
    // Makes every committed change durable. Not while a group is open.
    virtual DbCode flush() = 0;
    // Whether a transaction of the store is open.
    virtual bool transactionOpen() const = 0;

    // The run journal: the latest run of the content (dbcode::NotFound when none), and a write
    // (RunWrite) with the rows it changed.
    virtual DbCode runFind(std::string_view sha256, std::uint64_t size, DbRun& run) = 0;
    virtual DbCode runWrite(RunWrite write, const DbRun& run, const DbRun* seen,
                            StoreResult& result) = 0;
    // The rejected lines (dbRunReject in cvsdb_library.h), each write in the open line or group
    // as runWrite's. runReject stores or replaces the line's entry while `run` is claimed
    // (result.changes 0 when not). runDropRejects removes the entries after `afterLine` while
    // `run` is claimed; result.changes is 1 when it is claimed, 0 when not. runRejects gives at
    // most `limit` entries after `afterLine` in line order.
    virtual DbCode runReject(const DbRun& run, std::uint32_t line, std::uint16_t message,
                             StoreResult& result) = 0;
    virtual DbCode runDropRejects(const DbRun& run, std::uint32_t afterLine,
                                  StoreResult& result) = 0;
    virtual DbCode runRejects(std::int64_t runId, std::uint32_t afterLine, std::size_t limit,
                              std::vector<DbReject>& rejects) = 0;
    // The latest finished run that read the file (device, inode); dbcode::NotFound when none.
    virtual DbCode runFindFile(std::uint64_t device, std::uint64_t inode, DbRun& run) = 0;
    // Stores run.backedUpAt into the finished run run.id (result.changes 0: no such run).
    virtual DbCode runBackedUp(const DbRun& run, StoreResult& result) = 0;

    // The change history. historyWrite stores the entries in the open line or group, as a commit
    // of an edit does (the rules call it only there), a few statements for many entries. idsOfOwner
    // gives every ID of the person `owner` (a row id), each with its owner's name, in the line as a
    // select does. historyPrune removes the entries older than `before` in a write transaction of
    // its own (never inside a line or group); result.changes counts them.
    virtual DbCode historyWrite(const std::vector<HistoryRow>& rows) = 0;
    virtual DbCode idsOfOwner(std::int64_t owner, std::vector<IdRecord>& ids) = 0;
    virtual DbCode historyPrune(std::int64_t before, StoreResult& result) = 0;

    // Whether the latest failure may pass when the whole transaction runs again (a deadlock or a
    // serialization failure on a server), so that a commit in a line of its own is retried as a
    // single statement would be.
    virtual bool lastFailureRetryable() const { return false; }

    // The description (UTF-8) of the latest failure.
    virtual const std::string& lastError() const = 0;
};
