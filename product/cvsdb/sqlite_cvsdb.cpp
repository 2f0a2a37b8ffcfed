/*
 * Serves numbered table handles over one SQLite connection that is opened on first use. Opening a
 * table runs ensureOpen() and enters a Table under a fresh number, and later calls find it again
 * by number and kind. note() keeps the code and text of a failure, which dbReportError() adds to
 * its report. A line is one write transaction, from dbBeginLine() to dbCommitLine() or
 * dbRollbackLine(); storeRow() joins an open line and otherwise commits its row itself. lineOpen_
 * records what the caller asked for while the connection knows what is really open, so checkLine()
 * compares the two before work continues.
 */
#include "product/cvsdb/sqlite_cvsdb.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

#include <fmt/format.h>

#include "base/cvtime.h"
#include "platform/cp1252.h"
#include "product/cvsdb/cvsdb_report.h"
#include "product/cvsdb/password_hash.h"
#include "product/cvsdb/sqlite_connection.h"
#include "product/cvsdb/value_rules.h"

namespace {

const char* const kSupervisorHashSql = "SELECT password_hash FROM supervisor WHERE id = 1";
const char* const kListFirstSql = "SELECT name FROM person ORDER BY name LIMIT 1";
// Continues after the last name instead of counting rows, so changes between calls do not shift
// the position: with A, B, D and position B, the next name is D even if B has been deleted
// meanwhile.
const char* const kListNextSql = "SELECT name FROM person WHERE name > ?1 ORDER BY name LIMIT 1";

// A string_view must not be built from a null pointer, so null becomes an empty text.
std::string_view OrEmpty(const char* text) {
    return text ? std::string_view(text) : "";
}

}  // namespace

TimeValue Cvsdb_FarEnd() {
    return tmMakeTime(31, 12, 9999, 23, 59, 0);
}

SqliteCvsdb::SqliteCvsdb(std::string databasePath, CvsdbOptions options)
    : path_(std::move(databasePath)), options_(std::move(options)) {}

// Defined here because destroying the owned connection needs the complete SqliteConnection type.
SqliteCvsdb::~SqliteCvsdb() = default;

TimeValue SqliteCvsdb::now() const {
    if (options_.clock) {
        return options_.clock();
    }
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm_mon counts from 0 and tm_year from 1900, so March 2024 arrives as 2 and 124 and is passed
    // as 3 and 2024. Seconds are set to 0, which gives times of whole minutes.
    return tmMakeTime(
        static_cast<std::int16_t>(local.tm_mday), static_cast<std::int16_t>(local.tm_mon + 1),
        static_cast<std::int16_t>(local.tm_year + 1900), static_cast<std::int16_t>(local.tm_hour),
        static_cast<std::int16_t>(local.tm_min), 0);
}

// Returns the code so that callers can record and return in one statement. The text is taken by
// value, so ensureOpen() can pass lastFailure_ itself.
DbCode SqliteCvsdb::note(DbCode code, std::string description) {
    lastFailureCode_ = code;
    lastFailure_ = std::move(description);
    return code;
}

DbCode SqliteCvsdb::fail(int rc) {
    const DbCode code = connection_->failure(rc);
    return note(code, connection_->lastError());
}

bool SqliteCvsdb::transactionOpen() const {
    return connection_ && connection_->inTransaction();
}

// SQLite can roll back a whole transaction by itself on some errors, such as a full disk.
// lineOpen_ would then still be true with no transaction behind it, and further writes would
// commit one by one outside the line.
DbCode SqliteCvsdb::checkLine() {
    if (lineOpen_ && !connection_->inTransaction()) {
        return note(cvsdbcode::Failed, "the line was undone by an earlier failure");
    }
    return dbcode::Ok;
}

// Joins a transaction that is already open, so the reads of several pending edits share one
// snapshot. settle() ends it once no edit is pending.
DbCode SqliteCvsdb::beginRead() {
    if (const DbCode code = checkLine(); code != dbcode::Ok) {
        return code;
    }
    if (connection_->inTransaction()) {
        return dbcode::Ok;
    }
    lookups_.checked = false;  // a new snapshot
    const int rc = connection_->begin();
    return rc == SQLITE_OK ? dbcode::Ok : fail(rc);
}

bool SqliteCvsdb::editPending() const {
    // The buffer of the other kind of table stays empty.
    return std::any_of(tables_.begin(), tables_.end(), [](const auto& entry) {
        return entry.second.person.pending() || entry.second.id.pending();
    });
}

void SqliteCvsdb::settle() {
    // A line's transaction ends only with the line.
    if (!lineOpen_ && transactionOpen() && !editPending()) {
        connection_->rollback();
    }
}

void SqliteCvsdb::dropEdits() {
    for (auto& [handle, table] : tables_) {
        table.person.clear();
        table.id.clear();
    }
}

// Runs one writing statement, inside the open line or as a transaction of its own. `bind` can be
// called twice because of the retry, so it must be repeatable. An update that matches no row still
// gives Ok with `changes` 0, which the caller has to check; `rowId` has meaning only after an
// insert.
DbCode SqliteCvsdb::storeRow(const char* sql, const std::function<void(Query&)>& bind,
                             std::int64_t& changes, std::int64_t& rowId) {
    if (lineOpen_) {
        // The line holds the write lock; its dbCommitLine commits the row, or its rollback
        // removes it.
        if (const DbCode code = checkLine(); code != dbcode::Ok) {
            return code;
        }
        Query query(*connection_, sql);
        bind(query);
        const int rc = query.step();
        if (rc != SQLITE_DONE) {
            // No rollback here: the line stays open for the caller to end, unless SQLite has
            // already undone it.
            return fail(rc);
        }
        changes = sqlite3_changes64(connection_->handle());
        rowId = sqlite3_last_insert_rowid(connection_->handle());
        return dbcode::Ok;
    }
    // A transaction open here holds the reads of the pending edits. Its upgrade fails at once,
    // without waiting, when another connection holds the write lock (SQLITE_BUSY) or has written
    // since its snapshot began (SQLITE_BUSY_SNAPSHOT); then the statement runs once more on its
    // own, on the latest data, and waits for the lock up to the busy timeout.
    const bool shared = connection_->inTransaction();
    for (int attempt = 0;; ++attempt) {
        int rc = SQLITE_OK;
        {
            // This scope resets the statement before commit() or rollback() runs; SQLite refuses a
            // COMMIT while a writing statement is still active.
            Query query(*connection_, sql);
            bind(query);
            rc = query.step();
        }
        if (rc == SQLITE_DONE) {
            changes = sqlite3_changes64(connection_->handle());
            rowId = sqlite3_last_insert_rowid(connection_->handle());
            // Without an open transaction the statement has already committed by itself when
            // step() returns SQLITE_DONE. In a dry run without a savepoint, the row is simply part
            // of the held transaction.
            if (!connection_->inTransaction()) {
                return dbcode::Ok;
            }
            rc = connection_->commit();
            if (rc == SQLITE_OK) {
                return dbcode::Ok;
            }
        }
        // The description first: the rollback replaces the connection's error message.
        const DbCode code = fail(rc);
        connection_->rollback();
        // The low byte is the primary result: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5,
        // SQLITE_BUSY. The retry needs a transaction that was open on entry, since a statement on
        // its own has already waited for the lock. Attempt 1 always returns.
        if (!(shared && attempt == 0 && (rc & 0xFF) == SQLITE_BUSY)) {
            return code;
        }
    }
}

// A refused file stays refused for the life of this object and is not opened again. Other
// failures, such as Busy, are not kept in openFailure_, so the next call tries anew.
DbCode SqliteCvsdb::ensureOpen() {
    if (connection_) {
        return dbcode::Ok;
    }
    if (openFailure_ != dbcode::Ok) {
        return note(openFailure_, lastFailure_);
    }
    std::string reason;
    const DbCode code = SqliteConnection::Open(path_, options_.busyTimeoutMs, connection_, reason);
    if (code == cvsdbcode::CannotOpen) {
        openFailure_ = code;
        Cvsdb_WriteNote("database refused: " + reason);
    }
    return code == dbcode::Ok ? code : note(code, reason);
}

// An unknown number and a handle of another kind give the same failure. It is noted here, so
// callers only return BadHandle.
SqliteCvsdb::Table* SqliteCvsdb::find(DbHandle handle, Kind kind) {
    auto found = tables_.find(handle);
    if (found == tables_.end() || found->second.kind != kind) {
        (void)note(cvsdbcode::BadHandle,
                   fmt::format("handle {} is not open for this call", handle));
        return nullptr;
    }
    return &found->second;
}

DbCode SqliteCvsdb::openHandle(DbHandle* handle, Kind kind) {
    if (handle == nullptr) {
        return note(dbcode::NotAccepted, "no place for the handle");
    }
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    for (int tries = 0; tries < 0xFFFF; ++tries) {
        const DbHandle candidate = nextHandle_;
        // After 0xFFFF comes 1, so wrapping never yields 0. The loop's 0xFFFF tries cover each
        // number from 1 up once, and moving on after each open delays the reuse of a closed
        // number.
        nextHandle_ = static_cast<DbHandle>(nextHandle_ == 0xFFFF ? 1 : nextHandle_ + 1);
        if (!tables_.contains(candidate)) {
            tables_.emplace(candidate, Table{kind, {}, {}, std::nullopt});
            *handle = candidate;
            return dbcode::Ok;
        }
    }
    return note(cvsdbcode::TooManyHandles, "every handle number is in use");
}

DbCode SqliteCvsdb::closeHandle(DbHandle handle, Kind kind) {
    if (find(handle, kind) == nullptr) {
        return cvsdbcode::BadHandle;
    }
    // Must come before settle(), which looks through tables_ for pending edits and would keep the
    // read transaction open for this one.
    tables_.erase(handle);
    settle();  // the edit of the closed table is dropped
    return dbcode::Ok;
}

DbCode SqliteCvsdb::prListOpen(DbHandle* list) {
    return openHandle(list, Kind::List);
}

DbCode SqliteCvsdb::prOpenAcess(DbHandle* table, std::int16_t accessMode) {
    // Checked before openHandle(), so an unsupported mode does not open the database.
    if (accessMode != kDbAccessReadWrite) {
        return note(dbcode::Invalid, fmt::format("access mode {} is not supported", accessMode));
    }
    return openHandle(table, Kind::Personnel);
}

DbCode SqliteCvsdb::idOpenAcess(DbHandle* table, std::int16_t accessMode) {
    if (accessMode != kDbAccessReadWrite) {
        return note(dbcode::Invalid, fmt::format("access mode {} is not supported", accessMode));
    }
    return openHandle(table, Kind::Id);
}

DbCode SqliteCvsdb::prListClose(DbHandle list) {
    return closeHandle(list, Kind::List);
}
DbCode SqliteCvsdb::prCloseAccess(DbHandle table) {
    return closeHandle(table, Kind::Personnel);
}
DbCode SqliteCvsdb::idCloseAccess(DbHandle table) {
    return closeHandle(table, Kind::Id);
}

DbCode SqliteCvsdb::listStep(char* name, DbHandle list, bool first) {
    Table* table = find(list, Kind::List);
    if (table == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (name == nullptr) {
        return note(dbcode::NotAccepted, "no buffer for the name");
    }
    // prListGetNext() on a list without a position starts at the first name.
    const bool fromStart = first || !table->listPosition;
    Query query(*connection_, fromStart ? kListFirstSql : kListNextSql);
    if (!fromStart) {
        query.bind(1, std::string_view(*table->listPosition));
    }
    const int rc = query.step();
    if (rc == SQLITE_DONE) {
        // Name buffer and position stay unchanged, so a later call asks again after the last name
        // and can return one added since.
        return dbcode::EndOfList;
    }
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    std::string utf8 = query.text(0);
    const std::string text = Cp1252_FromUtf8(utf8);
    // `name` must have room for kDbNameBuffer bytes; a longer name is cut to leave one for the
    // terminator.
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(kDbNameBuffer - 1));
    std::memcpy(name, text.data(), length);
    name[length] = '\0';
    // Keeps the full UTF-8 name as stored, not the converted and perhaps shortened copy, because
    // the next query compares it with the column.
    table->listPosition = std::move(utf8);
    return dbcode::Ok;
}

DbCode SqliteCvsdb::prListGetFirst(char* name, DbHandle list) {
    return listStep(name, list, true);
}

DbCode SqliteCvsdb::prListGetNext(char* name, DbHandle list) {
    return listStep(name, list, false);
}

// A missing supervisor row is reported before the password is looked at, so even an empty password
// gives NoSupervisor then. A wrong or empty password returns Invalid without a note.
DbCode SqliteCvsdb::dbCheckSupervisorPassword(const char* password) {
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    std::string hash;
    {
        Query query(*connection_, kSupervisorHashSql);
        const int rc = query.step();
        if (rc == SQLITE_DONE) {
            return note(cvsdbcode::NoSupervisor, "the database holds no supervisor password");
        }
        if (rc != SQLITE_ROW) {
            return fail(rc);
        }
        hash = query.text(0);
    }
    if (password == nullptr || password[0] == '\0') {
        return dbcode::Invalid;
    }
    std::string utf8 = Cp1252_ToUtf8(password);
    const bool matches = Password_Matches(utf8, hash);
    Password_Wipe(utf8);
    return matches ? dbcode::Ok : dbcode::Invalid;
}

void SqliteCvsdb::dbReportError(DbCode code, const char* context, const char* operation,
                                const char* text1, const char* text2) {
    // The stored text is added only if it belongs to the reported code: after a noted 23, a report
    // of 19 carries no detail.
    const std::string_view detail =
        code != dbcode::Ok && code == lastFailureCode_ ? std::string_view(lastFailure_) : "";
    Cvsdb_WriteReport(code, OrEmpty(context), OrEmpty(operation), OrEmpty(text1), OrEmpty(text2),
                      detail);
}

DbCode SqliteCvsdb::dbFlush() {
    // Nothing can have been committed through a library that never opened its file.
    if (!connection_) {
        return dbcode::Ok;
    }
    const DbCode code = connection_->Checkpoint();
    return code == dbcode::Ok ? code : note(code, connection_->lastError());
}

DbCode SqliteCvsdb::dbBeginLine() {
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    if (lineOpen_) {
        return note(cvsdbcode::LineMisuse, "dbBeginLine: a line is open already");
    }
    // The reads of edits pending before the line end here: the line reads the latest data, and
    // their commits check the versions of their selects as always.
    connection_->rollback();
    lookups_.checked = false;
    const int rc = connection_->beginWrite();
    if (rc != SQLITE_OK) {
        const DbCode code = fail(rc);
        connection_->rollback();
        return code;
    }
    // Set only once the write lock is held, so a failed begin leaves no line open.
    lineOpen_ = true;
    return dbcode::Ok;
}

// Every path ends the line. Success keeps the pending edits, while a failure drops them, since
// they may rest on rows that were undone.
DbCode SqliteCvsdb::dbCommitLine() {
    if (!lineOpen_) {
        return note(cvsdbcode::LineMisuse, "dbCommitLine: no line is open");
    }
    if (const DbCode code = checkLine(); code != dbcode::Ok) {
        lineOpen_ = false;
        dropEdits();
        return code;
    }
    lineOpen_ = false;
    const int rc = connection_->commit();
    if (rc != SQLITE_OK) {
        // The description first: the rollback replaces the connection's error message.
        const DbCode code = fail(rc);
        connection_->rollback();
        dropEdits();
        return code;
    }
    return dbcode::Ok;
}

// Lines inside a dry run work as usual, but their commits only release a savepoint into the held
// transaction.
DbCode SqliteCvsdb::dbBeginDryRun() {
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    if (lineOpen_ || connection_->held()) {
        return note(cvsdbcode::LineMisuse, "dbBeginDryRun: a line or a dry run is open already");
    }
    connection_->rollback();  // the reads of edits pending before it end here, as for a line
    lookups_.checked = false;
    const int rc = connection_->beginHeld();
    return rc == SQLITE_OK ? dbcode::Ok : fail(rc);
}

DbCode SqliteCvsdb::dbEndDryRun() {
    if (!connection_) {
        return dbcode::Ok;
    }
    lineOpen_ = false;
    connection_->endHeld();
    // Lookups and edits made during the dry run may rest on rows that are now undone.
    lookups_.checked = false;
    dropEdits();
    return dbcode::Ok;
}

DbCode SqliteCvsdb::dbRollbackLine() {
    if (lineOpen_) {
        lineOpen_ = false;
        connection_->rollback();
    }
    // Edits go before settle(), which keeps a read transaction open while one is pending. This
    // also runs without an open line.
    dropEdits();
    settle();
    return dbcode::Ok;
}
