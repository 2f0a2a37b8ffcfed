// SqliteCvsdb: the product's database library (CvsdbLibrary) on one SQLite file.
//
// Storage: database_schema.h. The file is opened at the first call that needs it (an open call,
// the supervisor check); a refused file (sqlite_connection.h) makes that call and every later one
// fail with cvsdbcode::CannotOpen, and the reason goes to the reports once. All handles of one
// library share its one connection; each handle has its own edit buffer.
//
// Edit buffer. States: empty, a new record, or a stored record (after a select or a successful
// add). A setter on an empty buffer, or the first setter after a commit (successful or not) or a
// cancel, begins a new record with the initial values below; a setter begins the record even when
// it then refuses its value. A select loads the record and so ends a new one. A commit keeps the
// record in the buffer (after prAdd/idAdd as the stored record, so the getters still answer), a
// successful delete empties it, a cancel empties it and returns 0 also when nothing was pending.
//   prAdd/idAdd store a new record; prUpdate/idUpdate/prDelete/idDelete need a stored record.
//   Otherwise cvsdbcode::NothingToStore; a new record without a name (person) or without owner,
//   type or number (ID) gives cvsdbcode::Incomplete.
//
// Initial values. Person: no name, personnel code, department, access level, user group,
// language or password (NULL), both area accesses 0, comment empty. ID: no owner, type or number,
// PIN empty, validity 0, period from the moment the record began (the clock of CvsdbOptions,
// local wall-clock minutes) to kFarEnd. idGetValidFrom/To on an empty buffer return the values a
// new record would get now.
//
// Values. Texts are Windows-1252 and at most 20 bytes (comment 240, PIN 4); a byte below 0x20
// is never accepted. An empty text means "none" for the personnel code, the department, access
// level, user group, language and password; the comment and the PIN may be empty.
//   20: a required text is empty (name, select name, owner) or a null pointer; a period bound is
//       0 (none).
//   21: a text is too long or holds a control character; an area access outside 0 to 2; an ID
//       type outside 0 to 4 and 6; an ID number outside 0 to 99,999,999; a PIN that is not
//       empty, "FFFF", "FFFE" or 1 to 4 digits; a validity other than 0 and 1; a period whose
//       start is after its end.
//   22: prSetPassword cannot compute the hash (libsodium out of memory).
//   23: prSetName, prSetPcode: another person has the value; idSetType, idSetNumber: another ID
//       has the type and number (checked once both are set). Also from a commit that loses a race
//       for the value.
//   24: prSelectByName, idSelectByNumberAndType, idSetOwner: no such record; prSetDepartment and
//       the other lookups: no such name in the lookup table. Names are compared byte for byte.
//   30: the end of the personnel list.
//
// Lines. dbBeginLine begins a write transaction (BEGIN IMMEDIATE), so it waits up to
// busyTimeoutMs for another connection's write lock and then gives 4; the line then holds the
// write lock until dbCommitLine (COMMIT) or dbRollbackLine (ROLLBACK). Inside it every read and
// every commit of an edit runs in that transaction, and nothing is committed before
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
// lock like every statement; so the outcome (0, 4, 19, 23) is the same as if every statement
// ran on its own.
//
// Codes 4 and 19. Every statement waits up to busyTimeoutMs for a lock that another connection
// holds, then gives 4 (selects, setters' look-ups and commits alike). A stored row carries a
// version; prUpdate/idUpdate/prDelete/idDelete change the row only when it still has the version
// of its select, otherwise (changed, or removed, for instance an ID removed with its person) they
// give 19, and so does a commit whose department, owner or other referenced record has been
// removed meanwhile.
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

class SqliteConnection;
class Query;

struct CvsdbOptions {
    // How long a statement waits for a lock held by another connection before giving 4.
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

    // Whether a transaction of the library is open: while a line is open, and outside a line
    // only while an edit is pending.
    bool transactionOpen() const;

  private:
    enum class Kind { List, Personnel, Id };
    enum class EditState { Empty, New, Stored };

    struct PersonEdit {
        EditState state = EditState::Empty;
        bool restartOnSet = false;  // the next setter begins a new record
        std::int64_t rowId = 0;
        std::int64_t version = 0;
        std::string name;  // UTF-8, as all texts of the buffers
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

    struct IdEdit {
        EditState state = EditState::Empty;
        bool restartOnSet = false;
        std::int64_t rowId = 0;
        std::int64_t version = 0;
        std::optional<std::int64_t> owner;
        std::string ownerName;
        std::optional<std::int16_t> type;
        std::optional<std::int32_t> number;
        std::string pin;
        std::int16_t validity = 0;
        TimeValue validFrom = 0;
        TimeValue validTo = 0;
    };

    struct Table {
        Kind kind;
        PersonEdit person;
        IdEdit id;
        std::optional<std::string> listPosition;  // the name the list returned last
    };

    DbCode ensureOpen();
    DbCode openHandle(DbHandle* handle, Kind kind);
    DbCode closeHandle(DbHandle handle, Kind kind);
    Table* find(DbHandle handle, Kind kind);
    // A failed statement: its code, with the description kept for the next report.
    DbCode fail(int rc);
    DbCode note(DbCode code, std::string description);
    TimeValue now() const;

    // Transactions (see above). beginRead() before an edit's read: 0 or the failure's code.
    DbCode beginRead();
    // 0, or cvsdbcode::Failed when SQLite has ended the open line's transaction.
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
    // Runs a commit's write statement, `bind` binding its values, and commits it: 0 with
    // `changes` and `rowId` set to sqlite3_changes() and the new row's id, or the code of the
    // failed statement or commit (noted for the report).
    DbCode storeRow(const char* sql, const std::function<void(Query&)>& bind, std::int64_t& changes,
                    std::int64_t& rowId);
    // The common part of prUpdate, prDelete, idUpdate and idDelete: the edit must hold a selected
    // record (`state`); whatever the outcome, the next setter begins a new record; storeRow writes
    // the row, and a statement that changed no row means that the row was changed or removed since
    // its select (19). `call` and `record` name the call and the record in the notes.
    DbCode storeSelected(EditState state, bool& restartOnSet, const char* sql,
                         const std::function<void(Query&)>& bind, const char* call,
                         const char* record);

    // Personnel helpers.
    PersonEdit* beginPersonEdit(DbHandle handle);
    DbCode setLookup(const char* text, int lookup, std::optional<std::int64_t>& field,
                     DbHandle handle);
    // Empties the look-up cache when another connection has committed since it was filled.
    DbCode checkLookupCache();
    DbCode checkPersonUnique(const char* sql, const std::string& value, const PersonEdit& edit);
    DbCode listStep(char* name, DbHandle list, bool first);

    // ID helpers.
    IdEdit* beginIdEdit(DbHandle handle);
    void resetId(IdEdit& edit) const;
    DbCode checkIdUnique(const IdEdit& edit);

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
