/*
 * Handles, transactions and failure reporting of the database library, kept above a store that
 * does the reading and writing. An open call connects the store on first need and hands out a
 * number for an entry in tables_, which holds the edit buffers and the list position. Lines,
 * groups and dry runs are tracked by lineOpen_ and groupOpen_, and their changes of state also
 * decide what happens to pending edits and waiting history entries. Failures pass through note(),
 * whose last code and text dbReportError later adds to a report. The order matters: a line must
 * end before its group can be committed or rolled back.
 */
#include "product/cvsdb/cvsdb_rules.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

#include <fmt/format.h>

#include "base/cvtime.h"
#include "platform/cp1252.h"
#include "product/cvsdb/cvsdb_report.h"
#include "product/cvsdb/password_hash.h"
#include "product/cvsdb/password_pool.h"

namespace {

// A string_view built from a null char pointer is undefined behaviour, so a null text becomes an
// empty view here.
std::string_view OrEmpty(const char* text) {
    return text ? std::string_view(text) : "";
}

}  // namespace

TimeValue Cvsdb_FarEnd() {
    return tmMakeTime(31, 12, 9999, 23, 59, 0);
}

CvsdbRules::CvsdbRules(std::unique_ptr<CvsdbStore> store, CvsdbOptions options)
    : store_(std::move(store)), options_(std::move(options)) {}

// Defined here and not in the header because PasswordPool is only forward declared there;
// destroying the unique_ptr to it needs the complete type from password_pool.h.
CvsdbRules::~CvsdbRules() = default;

TimeValue CvsdbRules::now() const {
    if (options_.clock) {
        return options_.clock();
    }
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    // std::tm counts months from 0 and years from 1900, so tm_mon 0 and tm_year 125 give month 1
    // of 2025. The seconds are passed as 0, which keeps the result at whole minutes.
    return tmMakeTime(
        static_cast<std::int16_t>(local.tm_mday), static_cast<std::int16_t>(local.tm_mon + 1),
        static_cast<std::int16_t>(local.tm_year + 1900), static_cast<std::int16_t>(local.tm_hour),
        static_cast<std::int16_t>(local.tm_min), 0);
}

// Remembers the failure for dbReportError and returns the code unchanged, so that a caller can
// write "return note(...)". Each call replaces the failure before it; a success does not clear it.
DbCode CvsdbRules::note(DbCode code, std::string description) {
    lastFailureCode_ = code;
    lastFailure_ = std::move(description);
    return code;
}

DbCode CvsdbRules::fromStore(DbCode code) {
    return code == dbcode::Ok ? code : note(code, store_->lastError());
}

bool CvsdbRules::transactionOpen() const {
    // The store is asked only once it has been opened.
    return opened_ && store_->transactionOpen();
}

bool CvsdbRules::editPending() const {
    // The buffer of the other kind of table stays empty.
    return std::any_of(tables_.begin(), tables_.end(), [](const auto& entry) {
        return entry.second.person.pending() || entry.second.id.pending();
    });
}

// The store is told only when no handle has a pending edit: closing one table while another still
// holds a changed record leaves the store as it is. Callers must therefore clear their flag,
// buffer or table entry first.
void CvsdbRules::settle() {
    // A line's or a group's transaction ends only with the line or the group.
    if (opened_ && !lineOpen_ && !groupOpen_ && !editPending()) {
        store_->settle();
    }
}

// The handles stay open and a list keeps its position; only the records being edited are lost.
void CvsdbRules::dropEdits() {
    for (auto& [handle, table] : tables_) {
        table.person.clear();
        table.id.clear();
    }
}

DbCode CvsdbRules::ensureOpen() {
    if (opened_) {
        return dbcode::Ok;
    }
    if (openFailure_ != dbcode::Ok) {
        return note(openFailure_, lastFailure_);
    }
    std::string reason;
    const DbCode code = store_->open(reason);
    // Only CannotOpen is remembered and answered again without asking the store. After another
    // failure opened_ is still false and openFailure_ still Ok, so the next call tries to open
    // again.
    if (code == cvsdbcode::CannotOpen) {
        openFailure_ = code;
        Cvsdb_WriteNote("database refused: " + reason);
    }
    if (code != dbcode::Ok) {
        return note(code, reason);
    }
    opened_ = true;
    return dbcode::Ok;
}

// A handle of another kind counts as not open, so a list handle given to a personnel call yields
// nullptr. The pointer stays valid until that handle is closed, since other insertions and
// erasures in a std::map do not move its entries.
CvsdbRules::Table* CvsdbRules::find(DbHandle handle, Kind kind) {
    auto found = tables_.find(handle);
    if (found == tables_.end() || found->second.kind != kind) {
        (void)note(cvsdbcode::BadHandle,
                   fmt::format("handle {} is not open for this call", handle));
        return nullptr;
    }
    return &found->second;
}

DbCode CvsdbRules::openHandle(DbHandle* handle, Kind kind) {
    if (handle == nullptr) {
        return note(dbcode::NotAccepted, "no place for the handle");
    }
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    // Numbers run from 1 to 0xFFFF and then start at 1 again, so 0 is never handed out. Numbers
    // still in use are skipped, and 0xFFFF tries visit each number once before the call gives up.
    // Because the search goes on from the last number, a closed handle's number is not reused at
    // once.
    for (int tries = 0; tries < 0xFFFF; ++tries) {
        const DbHandle candidate = nextHandle_;
        nextHandle_ = static_cast<DbHandle>(nextHandle_ == 0xFFFF ? 1 : nextHandle_ + 1);
        if (!tables_.contains(candidate)) {
            tables_.emplace(candidate, Table{kind, {}, {}, std::nullopt});
            *handle = candidate;
            return dbcode::Ok;
        }
    }
    return note(cvsdbcode::TooManyHandles, "every handle number is in use");
}

DbCode CvsdbRules::closeHandle(DbHandle handle, Kind kind) {
    if (find(handle, kind) == nullptr) {
        return cvsdbcode::BadHandle;
    }
    tables_.erase(handle);
    // Must follow the erase, or the closed table's own edit would still count as pending.
    settle();  // the edit of the closed table is dropped
    return dbcode::Ok;
}

DbCode CvsdbRules::prListOpen(DbHandle* list) {
    return openHandle(list, Kind::List);
}

DbCode CvsdbRules::prOpenAcess(DbHandle* table, std::int16_t accessMode) {
    // Checked before openHandle, so a wrong mode does not make the store connect.
    if (accessMode != kDbAccessReadWrite) {
        return note(dbcode::Invalid, fmt::format("access mode {} is not supported", accessMode));
    }
    return openHandle(table, Kind::Personnel);
}

DbCode CvsdbRules::idOpenAcess(DbHandle* table, std::int16_t accessMode) {
    if (accessMode != kDbAccessReadWrite) {
        return note(dbcode::Invalid, fmt::format("access mode {} is not supported", accessMode));
    }
    return openHandle(table, Kind::Id);
}

DbCode CvsdbRules::prListClose(DbHandle list) {
    return closeHandle(list, Kind::List);
}
DbCode CvsdbRules::prCloseAccess(DbHandle table) {
    return closeHandle(table, Kind::Personnel);
}
DbCode CvsdbRules::idCloseAccess(DbHandle table) {
    return closeHandle(table, Kind::Id);
}

DbCode CvsdbRules::listStep(char* name, DbHandle list, bool first) {
    Table* table = find(list, Kind::List);
    if (table == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (name == nullptr) {
        return note(dbcode::NotAccepted, "no buffer for the name");
    }
    // No position means the start of the list, both for the first call and for a next call on a
    // fresh handle.
    const std::optional<std::string> after = first ? std::nullopt : table->listPosition;
    std::optional<std::string> utf8;
    if (const DbCode code = fromStore(store_->nextName(after, utf8)); code != dbcode::Ok) {
        return code;
    }
    // The end leaves the caller's buffer and the position untouched, so a later prListGetNext asks
    // again after the same last name and can return one that has been added behind it.
    if (!utf8) {
        return dbcode::EndOfList;
    }
    const std::string text = Cp1252_FromUtf8(*utf8);
    // Leaves room for the terminating zero: at most kDbNameBuffer - 1 bytes are copied. The
    // position keeps the full UTF-8 name, not this copy, so the next step continues from the name
    // as the store gave it.
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(kDbNameBuffer - 1));
    std::memcpy(name, text.data(), length);
    name[length] = '\0';
    table->listPosition = std::move(utf8);
    return dbcode::Ok;
}

DbCode CvsdbRules::prListGetFirst(char* name, DbHandle list) {
    return listStep(name, list, true);
}

DbCode CvsdbRules::prListGetNext(char* name, DbHandle list) {
    return listStep(name, list, false);
}

DbCode CvsdbRules::dbCheckSupervisorPassword(const char* password) {
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    std::optional<std::string> hash;
    if (const DbCode code = fromStore(store_->supervisorHash(hash)); code != dbcode::Ok) {
        return code;
    }
    // Comes before the look at the password, so a database without a supervisor password gives
    // NoSupervisor even for an empty or null input.
    if (!hash) {
        return note(cvsdbcode::NoSupervisor, "the database holds no supervisor password");
    }
    if (password == nullptr || password[0] == '\0') {
        return dbcode::Invalid;
    }
    std::string utf8 = Cp1252_ToUtf8(password);
    const bool matches = Password_Matches(utf8, *hash);
    // The converted copy holds the password in the clear, so it is wiped before the result is
    // returned.
    Password_Wipe(utf8);
    return matches ? dbcode::Ok : dbcode::Invalid;
}

void CvsdbRules::dbReportError(DbCode code, const char* context, const char* operation,
                               const char* text1, const char* text2) {
    // The stored description is added only when the reported code is a failure and equals the
    // latest noted one; otherwise the report goes out without a detail.
    const std::string_view detail =
        code != dbcode::Ok && code == lastFailureCode_ ? std::string_view(lastFailure_) : "";
    Cvsdb_WriteReport(code, OrEmpty(context), OrEmpty(operation), OrEmpty(text1), OrEmpty(text2),
                      detail);
}

DbCode CvsdbRules::dbFlush() {
    // Nothing can have been committed through a library that never opened its database.
    if (!opened_) {
        return dbcode::Ok;
    }
    // With a line still open inside the group, dbCommitGroup refuses and the flush ends with that
    // code, leaving both open.
    if (groupOpen_) {
        if (const DbCode code = dbCommitGroup(); code != dbcode::Ok) {
            return code;
        }
    }
    return fromStore(store_->flush());
}

DbCode CvsdbRules::dbBeginLine() {
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    if (lineOpen_) {
        return note(cvsdbcode::LineMisuse, "dbBeginLine: a line is open already");
    }
    if (const DbCode code = fromStore(store_->beginLine()); code != dbcode::Ok) {
        return code;
    }
    lineOpen_ = true;
    // Marks where this line's history entries begin. With 5 entries waiting from earlier lines of
    // the group the mark is 5; if this line adds 2, undoing it cuts the list from 7 back to 5.
    lineHistoryMark_ = pendingHistory_.size();
    return dbcode::Ok;
}

DbCode CvsdbRules::dbCommitLine() {
    if (!lineOpen_) {
        return note(cvsdbcode::LineMisuse, "dbCommitLine: no line is open");
    }
    // Cleared before the outcome is known: the line is over whether the commit succeeds or fails,
    // and the caller may not commit it again.
    lineOpen_ = false;
    // Outside a group the line's entries go into its transaction now.
    if (!groupOpen_) {
        if (const DbCode flushed = flushHistory(); flushed != dbcode::Ok) {
            (void)store_->rollbackLine();
            dropEdits();
            return flushed;
        }
    }
    const DbCode code = fromStore(store_->commitLine());
    if (code != dbcode::Ok) {
        dropLineHistory();
        dropEdits();
    }
    return code;
}

DbCode CvsdbRules::dbBeginDryRun() {
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    // A dry run has to begin outside any line or group.
    if (lineOpen_ || groupOpen_) {
        return note(cvsdbcode::LineMisuse, "dbBeginDryRun: a line or a group is open");
    }
    return fromStore(store_->beginDryRun());
}

DbCode CvsdbRules::dbEndDryRun() {
    if (!store_) {
        return dbcode::Ok;
    }
    // Ends an open line or group along with the dry run, without a misuse code, and discards the
    // history entries and edits gathered so far.
    lineOpen_ = false;
    groupOpen_ = false;
    store_->endDryRun();
    pendingHistory_.clear();
    lineHistoryMark_ = 0;
    dropEdits();
    return dbcode::Ok;
}

DbCode CvsdbRules::dbRollbackLine() {
    DbCode code = dbcode::Ok;
    // Without an open line this is no error: the edits are still dropped and the store settled.
    if (lineOpen_) {
        lineOpen_ = false;
        dropLineHistory();
        // A failure here has undone the whole group (cvsdb_store.h).
        code = fromStore(store_->rollbackLine());
        if (code != dbcode::Ok) {
            // The entries of the group's earlier lines must go too, since the changes they
            // describe were undone with it.
            pendingHistory_.clear();
        }
    }
    dropEdits();
    settle();
    return code;
}

DbCode CvsdbRules::dbBeginGroup() {
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    if (lineOpen_ || groupOpen_) {
        return note(cvsdbcode::LineMisuse, "dbBeginGroup: a line or a group is open already");
    }
    if (const DbCode code = fromStore(store_->beginGroup()); code != dbcode::Ok) {
        return code;
    }
    groupOpen_ = true;
    return dbcode::Ok;
}

DbCode CvsdbRules::dbCommitGroup() {
    if (!groupOpen_) {
        return dbcode::Ok;
    }
    // Refused before groupOpen_ changes, so the group survives and can be committed once the line
    // has ended.
    if (lineOpen_) {
        return note(cvsdbcode::LineMisuse, "dbCommitGroup: a line is open");
    }
    groupOpen_ = false;
    // The entries of the group's lines go into its transaction just before its commit.
    if (const DbCode flushed = flushHistory(); flushed != dbcode::Ok) {
        store_->rollbackGroup();
        dropEdits();
        return flushed;
    }
    const DbCode code = fromStore(store_->commitGroup());
    if (code != dbcode::Ok) {
        dropEdits();
        return code;
    }
    // Works only because groupOpen_ is already false; settle() does nothing while a group is open.
    settle();
    return dbcode::Ok;
}

DbCode CvsdbRules::dbRollbackGroup() {
    if (!groupOpen_) {
        return dbcode::Ok;
    }
    if (lineOpen_) {
        return note(cvsdbcode::LineMisuse, "dbRollbackGroup: a line is open");
    }
    groupOpen_ = false;
    store_->rollbackGroup();
    // Drops the entries of all the group's lines, and the mark returns to 0 to match the empty
    // list.
    pendingHistory_.clear();
    lineHistoryMark_ = 0;
    dropEdits();
    return dbcode::Ok;
}
