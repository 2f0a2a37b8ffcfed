// SqliteCvsdb: the product's database library (CvsdbLibrary) on one SQLite file.
//
// Storage: database_schema.h. The file is opened at the first call that needs it (an open call,
// the supervisor check); a refused file (sqlite_connection.h) makes that call and every later one
// fail with cvsdbcode::CannotOpen, and the reason goes to the reports once. All handles of one
// library share its one connection; each handle has its own edit buffer.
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
// Lines. dbBeginLine begins a write transaction (BEGIN IMMEDIATE), so it waits up to
// busyTimeoutMs for another connection's write lock and then gives dbcode::Busy; the line then
// holds the write lock until dbCommitLine (COMMIT) or dbRollbackLine (ROLLBACK). Inside it every
// read and every commit of an edit runs in that transaction, and nothing is committed before
// dbCommitLine. A failed dbCommitLine rolls the line back. dbRollbackLine, and a failed
// dbCommitLine, empty every edit buffer. When SQLite itself has ended the line's transaction
// after a failure (a full disk, say), every later write and read of an edit in that line, and
// its dbCommitLine, give cvsdbcode::Failed, so no part of it is stored on its own.
//
// Transactions outside a line. The reads of the pending edits (selects, uniqueness checks,
// look-ups) share one deferred transaction of the connection: it begins at the first such read
// and ends as soon as no edit is pending on any handle after a call (a cancel, a failed select,
// a commit, a close). A commit writes its row inside it and commits it, so every successful
// commit is durable when it returns and no transaction is open between edits. When that
// transaction cannot become a write transaction, because another connection has written since
// its first read or holds the write lock (SQLite does not wait in that step), it is ended and
// the write runs once more as one autocommit statement on the latest data, which waits for the
// lock like every statement; so the outcome (Ok, Busy, Changed, InUse) is the same as if every
// statement ran on its own.
//
// Busy and Changed. Every statement waits up to busyTimeoutMs for a lock that another
// connection holds, then gives dbcode::Busy (selects, setters' look-ups and commits alike). A
// stored row carries a version; prUpdate/idUpdate/prDelete/idDelete change the row only when it
// still has the version of its select, otherwise (changed, or removed, for instance an ID removed
// with its person) they give dbcode::Changed, and so does a commit whose department, owner or
// other referenced record has been removed meanwhile.
//
// The personnel list runs in byte order of the names and remembers the last name it returned,
// so it keeps its place when that person (or any other) is deleted or added. prListGetNext before
// prListGetFirst starts at the beginning.
//
// Passwords are hashed (password_hash.h) as soon as they are set; neither the buffer nor a report
// ever holds one in the clear.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "database/cvsdb_library.h"
#include "product/cvsdb/cvsdb_codes.h"
#include "product/cvsdb/edit_buffer.h"

class SqliteConnection;
class Query;

struct CvsdbOptions {
    // How long a statement waits for a lock held by another connection before it gives
    // dbcode::Busy.
    int busyTimeoutMs = 5000;
    // The current local wall-clock time as a TimeValue; empty: the system clock.
    std::function<TimeValue()> clock;
};

// The end of a new ID's validity period: 9999-12-31 23:59.
TimeValue Cvsdb_FarEnd();

class SqliteCvsdb : public CvsdbLibrary {
  public:
    SqliteCvsdb(std::string databasePath, CvsdbOptions options);
    ~SqliteCvsdb() override;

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
    // The dry run is a held transaction of the connection (sqlite_connection.h): each line is a
    // savepoint inside it, and every commit outside a line writes into it.
    DbCode dbBeginDryRun() override;
    DbCode dbEndDryRun() override;

    // The run journal (run_journal.cpp), in the run table.
    DbCode dbRunFind(const char* sha256, std::uint64_t size, DbRun* run) override;
    DbCode dbRunClaim(DbRun* run, const DbRun* seen) override;
    DbCode dbRunProgress(const DbRun& run) override;
    DbCode dbRunEnd(const DbRun& run) override;

    // Whether a transaction of the library is open: while a line is open, and outside a line
    // only while an edit is pending.
    bool transactionOpen() const;

  private:
    enum class Kind { List, Personnel, Id };

    // The stored row that an edit buffer holds, and the version its select read.
    struct StoredRow {
        std::int64_t rowId = 0;
        std::int64_t version = 0;
    };

    // The records of the edit buffers. Texts are UTF-8.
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
    using PersonBuffer = EditBuffer<PersonRecord, StoredRow>;
    using IdBuffer = EditBuffer<IdRecord, StoredRow>;

    // An open handle.
    struct Table {
        Kind kind;
        PersonBuffer person;
        IdBuffer id;
        std::optional<std::string> listPosition;  // the name the list returned last
    };

    // The personnel or the ID table, as the calls that both share see it (record_edits.cpp).
    template <typename Record>
    struct RecordTable {
        // The rules' side: the handles and buffers of the table, the values of a new record,
        // the names in the notes, and what a new record must have.
        Kind kind;
        EditBuffer<Record, StoredRow> Table::*buffer;
        Record (SqliteCvsdb::*initial)() const;
        const char* addCall;
        const char* updateCall;
        const char* deleteCall;
        const char* record;
        // The note's text when a new record lacks a field that the add needs; else nullptr.
        const char* (*missing)(const Record& record);
        // The SQL side. The select binds the key that its call gives; read() takes its row. The
        // update binds the fields (bindFields, 1 to fieldCount), the row id and the version; the
        // delete binds the row id and the version.
        const char* selectSql;
        void (*read)(const Query& query, Record& record, StoredRow& row);
        const char* insertSql;
        const char* updateSql;
        const char* deleteSql;
        int fieldCount;
        void (*bindFields)(Query& query, const Record& record);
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
    // A failed statement: its code, with the description kept for the next report.
    DbCode fail(int rc);
    DbCode note(DbCode code, std::string description);
    TimeValue now() const;

    // Transactions (see above). beginRead() before an edit's read: dbcode::Ok or the failure's
    // code.
    DbCode beginRead();
    // dbcode::Ok, or cvsdbcode::Failed when SQLite has ended the open line's transaction.
    DbCode checkLine();
    // Empties the edit buffer of every handle.
    void dropEdits();
    bool editPending() const;
    // Ends the open transaction when no edit is pending any more.
    void settle();
    // Ends the transaction at the end of the enclosing call when no edit is pending.
    struct SettleOnReturn {
        SqliteCvsdb& library;
        ~SettleOnReturn() { library.settle(); }
    };
    // Runs a commit's write statement, `bind` binding its values, and commits it: dbcode::Ok with
    // `changes` and `rowId` set to sqlite3_changes() and the new row's id, or the code of the
    // failed statement or commit (noted for the report).
    DbCode storeRow(const char* sql, const std::function<void(Query&)>& bind, std::int64_t& changes,
                    std::int64_t& rowId);

    // The calls that the personnel and the ID table share, on the rules of edit_buffer.h
    // (record_edits.cpp). Each runs on the buffer of its handle (withBuffer) and gives
    // cvsdbcode::BadHandle for a handle that is not open for the table. A setter's `set` changes
    // the buffer, begun as edit_buffer.h says, and gives the code.
    // A select takes the code of its key's check (dbcode::Ok when the key is sound) and binds the
    // key with `bindKey`; update and delete need a stored record, and a statement that changes no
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
                        const std::function<void(Query&)>& bindKey);
    template <typename Record>
    DbCode addRecord(DbHandle handle, const RecordTable<Record>& records);
    enum class Change { Update, Delete };
    template <typename Record>
    DbCode changeRecord(DbHandle handle, const RecordTable<Record>& records, Change change);
    template <typename Record>
    DbCode cancelRecord(DbHandle handle, const RecordTable<Record>& records);
    // A setter's check of a value that no two records may have: `sql`, with the value bound by
    // `bind`, gives the row id of the record that has it. dbcode::InUse when that record is not
    // the stored one in `edit`.
    template <typename Record>
    DbCode checkUnique(const char* sql, const std::function<void(Query&)>& bind,
                       const EditBuffer<Record, StoredRow>& edit);

    // Personnel helpers.
    PersonRecord newPerson() const { return PersonRecord{}; }
    DbCode setLookup(const char* text, int lookup,
                     std::optional<std::int64_t> PersonRecord::*member, DbHandle handle);
    DbCode setAreaAccess(std::int16_t value, std::int16_t PersonRecord::*member, DbHandle handle);
    // Empties the look-up cache when another connection has committed since it was filled.
    DbCode checkLookupCache();
    DbCode listStep(char* name, DbHandle list, bool first);

    // ID helpers. setIdPair() sets the type or the number, which no other ID may have together.
    IdRecord newId() const;
    template <typename Value>
    DbCode setIdPair(std::optional<Value> IdRecord::*part, Value value, bool valid,
                     DbHandle handle);
    DbCode checkIdUnique(const IdBuffer& edit);

    // Run journal helper: runs one write statement of the journal, inside the open line or as a
    // transaction of its own. dbcode::Ok with `changes` set, or the failure's code.
    DbCode journalWrite(const char* sql, const std::function<void(Query&)>& bind,
                        std::int64_t& changes);

    std::string path_;
    CvsdbOptions options_;
    std::unique_ptr<SqliteConnection> connection_;
    DbCode openFailure_ = dbcode::Ok;  // sticky refusal of the file
    std::map<DbHandle, Table> tables_;
    // The answers of the look-ups of department, access level, user group and language (the id,
    // or none for a missing name), by UTF-8 name. This connection never writes those tables, so
    // the answers hold while PRAGMA data_version (commits of other connections) stays the same.
    struct LookupCache {
        std::int64_t dataVersion = -1;
        bool checked = false;  // dataVersion confirmed in the open transaction
        std::array<std::unordered_map<std::string, std::optional<std::int64_t>>, 4> names;
    };
    LookupCache lookups_;
    DbHandle nextHandle_ = 1;
    bool lineOpen_ = false;
    DbCode lastFailureCode_ = dbcode::Ok;
    std::string lastFailure_;
};
