// CvsdbRules: the product's database library (CvsdbLibrary) above a store (cvsdb_store.h). The
// rules are kept here once for every store: the handles and their edit buffers, which values the
// setters accept, which code each call returns, the initial values of new records, and password
// hashing. The store keeps the rows and the transactions.
//
// Opening. The store connects at the first call that needs it (an open call, the supervisor
// check); a refused database makes that call and every later one fail with
// cvsdbcode::CannotOpen, and the reason goes to the reports once. All handles of one library
// share its one store; each handle has its own edit buffer.
//
// Edit buffer (edit_buffer.h): empty, a new record, or a stored record. A setter on an empty
// buffer, or the first setter after a commit (successful or not) or a cancel, begins a new record
// with the initial values below; a setter begins the record even when it then refuses its value.
// A select loads the record and so ends a new one. A commit keeps the record in the buffer (after
// prAdd/idAdd as the stored record, so the getters still answer), a successful delete empties it,
// a cancel empties it and returns dbcode::Ok also when nothing was pending.
//   prAdd/idAdd store a new record; prUpdate/idUpdate/prDelete/idDelete need a stored record.
//   Otherwise cvsdbcode::NothingToStore; a new record without a name (person) or without owner,
//   type or number (ID) gives cvsdbcode::Incomplete.
//
// Initial values. Person: no name, personnel code, department, access level, user group,
// language or password (NULL), both area accesses 0, comment empty. ID: no owner, type or number,
// PIN empty, validity 0, period from the moment the record began (the clock of CvsdbOptions,
// local wall-clock minutes) to Cvsdb_FarEnd(). idGetValidFrom/To on an empty buffer return the
// values a new record would get now.
//
// Values. Texts are Windows-1252 and at most 20 bytes (comment 240, PIN 4); a byte below 0x20
// is never accepted. An empty text means "none" for the personnel code, the department, access
// level, user group, language and password; the comment and the PIN may be empty. The codes
// (dbcode::) of a refusal:
//   NotAccepted: a required text is empty (name, select name, owner) or a null pointer; a period
//       bound is 0 (none).
//   Invalid: a text is too long or holds a control character; an area access outside 0 to 2; an
//       ID type outside 0 to 4 and 6; an ID number outside 0 to 99,999,999; a PIN that is not
//       empty, "FFFF", "FFFE" or 1 to 4 digits; a validity other than 0 and 1; a period whose
//       start is after its end.
//   Refused: prSetPassword cannot compute the hash (libsodium out of memory).
//   InUse: prSetName, prSetPcode: another person has the value; idSetType, idSetNumber: another
//       ID has the type and number (checked once both are set). Also from a commit that loses a
//       race for the value.
//   NotFound: prSelectByName, idSelectByNumberAndType, idSetOwner: no such record;
//       prSetDepartment and the other lookups: no such name in the lookup table. Names are
//       compared byte for byte.
//   EndOfList: the end of the personnel list.
//
// Busy and Changed. A lock that another program holds is waited for up to the busy timeout, then
// the call gives dbcode::Busy (selects, setters' look-ups and commits alike). A stored row
// carries a version; prUpdate/idUpdate/prDelete/idDelete change the row only when it still has
// the version of its select, otherwise (changed, or removed, for instance an ID removed with its
// person) they give dbcode::Changed, and so does a commit whose department, owner or other
// referenced record has been removed meanwhile.
//
// Lines. dbBeginLine opens the store's line; inside it every read and every commit of an edit
// runs in the line's transaction, and nothing is committed before dbCommitLine. dbRollbackLine,
// and a failed dbCommitLine, empty every edit buffer. Outside a line every successful commit is
// durable when it returns.
//
// Groups. dbBeginGroup opens the store's group (cvsdb_store.h): one transaction in which every
// line is a savepoint, dbCommitLine keeps the line in the group and dbRollbackLine undoes that
// line alone; writes outside a line join the group as well, and nothing of it is committed before
// dbCommitGroup. A failed dbCommitGroup and dbRollbackGroup empty every edit buffer. dbFlush
// commits an open group first.
//
// The personnel list runs in byte order of the names and remembers the last name it returned,
// so it keeps its place when that person (or any other) is deleted or added. prListGetNext before
// prListGetFirst starts at the beginning.
//
// Passwords are hashed (password_hash.h) as soon as they are set, or ahead of that on worker
// threads when the caller hints at them (prHashAhead, password_pool.h), for every store alike;
// neither the buffer nor a report ever holds one in the clear.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/cvsdb_library.h"
#include "product/cvsdb/cvsdb_access.h"
#include "product/cvsdb/cvsdb_codes.h"
#include "product/cvsdb/cvsdb_store.h"
#include "product/cvsdb/edit_buffer.h"

class PasswordPool;

struct CvsdbOptions {
    // How long a statement waits for a lock held by another connection before it gives
    // dbcode::Busy.
    int busyTimeoutMs = 5000;
    // The current local wall-clock time as a TimeValue; empty: the system clock.
    std::function<TimeValue()> clock;
    // What the program does with the database (cvsdb_access.h).
    CvsdbAccess access = CvsdbAccess::Write;
    // Whether commits record the change history (dbHistoryContext); History=0 in ZAL.INI turns
    // it off.
    bool history = true;
    // The time of a history entry, seconds since 1970-01-01 00:00 UTC; empty: the system clock.
    std::function<std::int64_t()> wallClock = nullptr;
};

// The end of a new ID's validity period: 9999-12-31 23:59.
TimeValue Cvsdb_FarEnd();

class CvsdbRules : public CvsdbLibrary {
  public:
    CvsdbRules(std::unique_ptr<CvsdbStore> store, CvsdbOptions options);
    ~CvsdbRules() override;

    DbCode dbCheckSupervisorPassword(const char* password) override;

    DbCode prListOpen(DbHandle* list) override;
    DbCode prOpenAcess(DbHandle* table, std::int16_t accessMode) override;
    DbCode idOpenAcess(DbHandle* table, std::int16_t accessMode) override;
    DbCode prListClose(DbHandle list) override;
    DbCode prCloseAccess(DbHandle table) override;
    DbCode idCloseAccess(DbHandle table) override;

    DbCode prListGetFirst(char* name, DbHandle list) override;
    DbCode prListGetNext(char* name, DbHandle list) override;

    DbCode prSelectByName(const char* name, DbHandle table) override;
    DbCode idSelectByNumberAndType(std::int32_t number, std::int16_t type, DbHandle table) override;

    DbCode prSetName(const char* text, DbHandle table) override;
    DbCode prSetPcode(const char* text, DbHandle table) override;
    DbCode prSetDepartment(const char* text, DbHandle table) override;
    DbCode prSetAccessLevel(const char* text, DbHandle table) override;
    DbCode prSetUserGroup(const char* text, DbHandle table) override;
    DbCode prSetLanguage(const char* text, DbHandle table) override;
    DbCode prSetPassword(const char* text, DbHandle table) override;
    DbCode prSetComment(const char* text, DbHandle table) override;
    DbCode prSetAreaAccess1(std::int16_t value, DbHandle table) override;
    DbCode prSetAreaAccess2(std::int16_t value, DbHandle table) override;

    DbCode idSetOwner(const char* name, DbHandle table) override;
    DbCode idSetType(std::int16_t type, DbHandle table) override;
    DbCode idSetNumber(std::int32_t number, DbHandle table) override;
    DbCode idSetPIN(const char* pin, DbHandle table) override;
    DbCode idSetValidity(std::int16_t validity, DbHandle table) override;
    DbCode idSetValidityPeriod(TimeValue from, TimeValue to, DbHandle table) override;
    DbCode idGetOwner(char* name, DbHandle table) override;
    TimeValue idGetValidFrom(DbHandle table) override;
    TimeValue idGetValidTo(DbHandle table) override;

    DbCode prAdd(DbHandle table) override;
    DbCode prUpdate(DbHandle table) override;
    DbCode prDelete(DbHandle table) override;
    DbCode prCancel(DbHandle table) override;
    DbCode idAdd(DbHandle table) override;
    DbCode idUpdate(DbHandle table) override;
    DbCode idDelete(DbHandle table) override;
    DbCode idCancel(DbHandle table) override;

    // Writes the report with the library's description of its latest failure when `code` is
    // that failure's code.
    void dbReportError(DbCode code, const char* context, const char* operation, const char* text1,
                       const char* text2) override;

    DbCode dbFlush() override;

    DbCode dbBeginLine() override;
    DbCode dbCommitLine() override;
    DbCode dbRollbackLine() override;
    // Hashes the password ahead on a pool of worker threads (password_pool.h), started at the
    // first hint; a text that the library would refuse is not hashed.
    bool prHashAhead(const char* password) override;

    DbCode dbBeginGroup() override;
    DbCode dbCommitGroup() override;
    DbCode dbRollbackGroup() override;
    DbCode dbBeginDryRun() override;
    DbCode dbEndDryRun() override;

    // The run journal (run_journal.cpp).
    DbCode dbRunFind(const char* sha256, std::uint64_t size, DbRun* run) override;
    DbCode dbRunClaim(DbRun* run, const DbRun* seen) override;
    DbCode dbRunProgress(const DbRun& run) override;
    DbCode dbRunEnd(const DbRun& run) override;
    DbCode dbRunReject(const DbRun& run, std::uint32_t line, std::uint16_t message) override;
    DbCode dbRunDropRejects(const DbRun& run, std::uint32_t afterLine) override;
    DbCode dbRunRejects(std::int64_t runId, std::uint32_t afterLine,
                        const DbRejectVisitor& visit) override;
    DbCode dbRunFindFile(std::uint64_t device, std::uint64_t inode, DbRun* run) override;
    DbCode dbRunBackedUp(const DbRun& run) override;

    // The change history (history.cpp).
    void dbHistoryContext(std::int64_t runId, std::uint32_t line) override;
    DbCode dbHistoryPrune(std::int64_t olderThan) override;

    // Whether a transaction of the store is open: while a line or a group is open, and outside
    // them at most while an edit is pending.
    bool transactionOpen() const;

  protected:
    CvsdbStore& store() { return *store_; }

  private:
    enum class Kind { List, Personnel, Id };

    using PersonBuffer = EditBuffer<PersonRecord, StoredRow>;
    using IdBuffer = EditBuffer<IdRecord, StoredRow>;

    // An open handle.
    struct Table {
        Kind kind;
        PersonBuffer person;
        IdBuffer id;
        std::optional<std::string> listPosition;  // the name the list returned last
    };

    // The personnel or the ID table, as the calls that both share see it (record_edits.cpp):
    // the handles and buffers of the table, the values of a new record, the names in the notes,
    // what a new record must have, and the store's write of the record.
    template <typename Record>
    struct RecordTable {
        Kind kind;
        EditBuffer<Record, StoredRow> Table::*buffer;
        Record (CvsdbRules::*initial)() const;
        const char* addCall;
        const char* updateCall;
        const char* deleteCall;
        const char* record;
        // The note's text when a new record lacks a field that the add needs; else nullptr.
        const char* (*missing)(const Record& record);
        DbCode (CvsdbStore::*store)(StoreChange change, const Record& record,
                                    const StoredRow& origin, StoreResult& result);
        // Records a commit's change in the history (history.cpp): the record before (none for
        // an add) and after (none for a delete).
        DbCode (CvsdbRules::*history)(HistoryAction action, const Record* before,
                                      const Record* after);
    };
    static const RecordTable<PersonRecord> kPersonTable;  // person_edit.cpp
    static const RecordTable<IdRecord> kIdTable;          // id_edit.cpp

    DbCode ensureOpen();
    DbCode openHandle(DbHandle* handle, Kind kind);
    DbCode closeHandle(DbHandle handle, Kind kind);
    Table* find(DbHandle handle, Kind kind);
    // The buffer of `handle` when it is open for the table; else nullptr, with
    // cvsdbcode::BadHandle noted.
    template <typename Record>
    EditBuffer<Record, StoredRow>* buffer(DbHandle handle, const RecordTable<Record>& records) {
        Table* table = find(handle, records.kind);
        return table == nullptr ? nullptr : &(table->*records.buffer);
    }
    // A store's answer: a failure is noted with the store's description; dbcode::Ok passes.
    DbCode fromStore(DbCode code);
    DbCode note(DbCode code, std::string description);
    TimeValue now() const;

    // Empties the edit buffer of every handle.
    void dropEdits();
    bool editPending() const;
    // Tells the store when no edit is pending any more (outside a line).
    void settle();
    // Settles at the end of the enclosing call.
    struct SettleOnReturn {
        CvsdbRules& library;
        ~SettleOnReturn() { library.settle(); }
    };

    // The calls that the personnel and the ID table share, on the rules of edit_buffer.h
    // (record_edits.cpp). Each runs on the buffer of its handle (withBuffer) and gives
    // cvsdbcode::BadHandle for a handle that is not open for the table. A setter's `set` changes
    // the buffer, begun as edit_buffer.h says, and gives the code.
    // A select takes the code of its key's check (dbcode::Ok when the key is sound) and reads the
    // record with `load`; update and delete need a stored record, and a write that changes no
    // row means that the row was changed or removed since its select.
    template <typename Record, typename Call>
    DbCode withBuffer(DbHandle handle, const RecordTable<Record>& records, const Call& call) {
        EditBuffer<Record, StoredRow>* edit = buffer(handle, records);
        return edit == nullptr ? cvsdbcode::BadHandle : call(*edit);
    }
    template <typename Record, typename Set>
    DbCode setRecord(DbHandle handle, const RecordTable<Record>& records, const Set& set) {
        return withBuffer(handle, records, [&](EditBuffer<Record, StoredRow>& edit) {
            edit.forSetter([&] { return (this->*records.initial)(); });
            return set(edit);
        });
    }
    template <typename Record>
    DbCode selectRecord(DbHandle handle, const RecordTable<Record>& records, DbCode keyCheck,
                        const std::function<DbCode(Record&, StoredRow&)>& load);
    template <typename Record>
    DbCode addRecord(DbHandle handle, const RecordTable<Record>& records);
    template <typename Record>
    DbCode changeRecord(DbHandle handle, const RecordTable<Record>& records, StoreChange change);
    template <typename Record>
    DbCode cancelRecord(DbHandle handle, const RecordTable<Record>& records);
    // A setter's check of a value that no two records may have: `holder` is the row id of the
    // record that has it (the store's answer in `code`). dbcode::InUse when that record is not
    // the stored one in `edit`.
    template <typename Record>
    DbCode checkUnique(DbCode code, const std::optional<std::int64_t>& holder,
                       const EditBuffer<Record, StoredRow>& edit);

    // Personnel helpers.
    PersonRecord newPerson() const { return PersonRecord{}; }
    DbCode setLookup(const char* text, LookupTable lookup,
                     std::optional<std::int64_t> PersonRecord::*member, DbHandle handle);
    DbCode setAreaAccess(std::int16_t value, std::int16_t PersonRecord::*member, DbHandle handle);
    DbCode listStep(char* name, DbHandle list, bool first);

    // ID helpers. setIdPair() sets the type or the number, which no other ID may have together.
    IdRecord newId() const;
    template <typename Value>
    DbCode setIdPair(std::optional<Value> IdRecord::*part, Value value, bool valid,
                     DbHandle handle);
    DbCode checkIdUnique(const IdBuffer& edit);

    // The change history (history.cpp). A commit runs `write` (its store write and its entries)
    // inside the open line, or, with the history on, inside a line of its own, so that the
    // change and its entries are kept together or not at all.
    DbCode withHistoryLine(const std::function<DbCode()>& write);
    bool historyOn() const { return options_.history; }
    // An entry waits in pendingHistory_ until its line is committed outside a group, or its
    // group is committed: then flushHistory() stores every waiting entry, a few statements for
    // many, just before the commit, in the same transaction. A line undone drops its own.
    DbCode writeHistory(HistoryRow row);
    DbCode flushHistory();
    void dropLineHistory() { pendingHistory_.resize(lineHistoryMark_); }
    DbCode personHistory(HistoryAction action, const PersonRecord* before,
                         const PersonRecord* after);
    DbCode idHistory(HistoryAction action, const IdRecord* before, const IdRecord* after);
    // Before a person's delete: its IDs, which the delete removes with it.
    DbCode readRemovedIds(std::int64_t owner);

    // Run journal helper: one write, inside the open line or as a transaction of its own.
    DbCode journalWrite(RunWrite write, const DbRun& run, const DbRun* seen, StoreResult& result);
    // The checks before any journal write; dbcode::Ok when it may go to the store.
    DbCode journalWritable();
    // A read of the journal that ends, as every read outside a line does, with settle().
    DbCode journalRead(const std::function<DbCode()>& read);

    std::unique_ptr<CvsdbStore> store_;
    CvsdbOptions options_;
    bool opened_ = false;
    DbCode openFailure_ = dbcode::Ok;  // sticky refusal of the database
    std::map<DbHandle, Table> tables_;
    DbHandle nextHandle_ = 1;
    bool lineOpen_ = false;
    bool groupOpen_ = false;
    std::unique_ptr<PasswordPool> passwords_;  // hashes ahead; none until the first hint
    std::int64_t historyRun_ = 0;              // dbHistoryContext
    std::uint32_t historyLine_ = 0;
    std::vector<IdRecord> removedIds_;  // the IDs of the person being deleted
    std::vector<HistoryRow> pendingHistory_;
    std::size_t lineHistoryMark_ = 0;  // the entries before the open line's
    DbCode lastFailureCode_ = dbcode::Ok;
    std::string lastFailure_;
};
