// The database library interface: the calls of the product's database library (CVSDB) that the
// system makes, by their names.
//
// Every call takes its arguments, then the handle of the table it works on, and returns a 16-bit
// code: 0 for success, otherwise one of the codes below (or any other code, which the caller
// reports through dbReportError). Texts are NUL-terminated Windows-1252 bytes.
//
// Each table handle has exactly one edit buffer. A select loads a record into it, setters change
// it, add/update/delete store or remove it, cancel drops it. A setter with nothing selected, or the
// first setter after a commit or a cancel, begins a new record with the library's initial values.
// Cancel with nothing pending returns 0.
//
// product/cvsdb implements this on SQLite; tests plug in a fake, a null library or a mock of the
// same class.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>

#include "base/cvtime.h"

using DbHandle = std::uint16_t;
using DbCode = std::uint16_t;

namespace dbcode {
constexpr DbCode Ok = 0;
constexpr DbCode Busy = 4;          // the database is busy or locked by another program
constexpr DbCode Changed = 19;      // commit: the record was changed or removed since its select
constexpr DbCode NotAccepted = 20;  // a value is not accepted
constexpr DbCode Invalid =
    21;  // a value is not accepted; from the supervisor check: wrong password
constexpr DbCode Refused = 22;    // a setter refuses for another reason
constexpr DbCode InUse = 23;      // the value is used by another record
constexpr DbCode NotFound = 24;   // a named record is not found
constexpr DbCode EndOfList = 30;  // no further list entry
}  // namespace dbcode

// Access mode passed to prOpenAcess and idOpenAcess.
constexpr std::int16_t kDbAccessReadWrite = 2;

// A buffer that receives a person's name: 20 characters and the NUL.
constexpr int kDbNameBuffer = 21;

// How many password hints (prHashAhead) a library keeps at least.
constexpr int kDbHashAheadRoom = 256;

// Room for the texts of a run of the journal, each with its NUL.
constexpr int kDbDigestRoom = 65;    // SHA-256 as 64 lower-case hex digits
constexpr int kDbRunNameRoom = 260;  // the transfer file's path
constexpr int kDbHostRoom = 65;

// What a run of the journal is. The journal stores the kind by its name (DbRunKind_Name), so a
// later kind is one more value here and one more name; a run stored before the journal kept
// kinds is a transfer.
enum class DbRunKind : std::uint8_t {
    Transfer,     // a transfer file applied by zal or zal-cli
    Undo,         // the undo of an earlier run
    DeleteRest,   // Delete Rest of the Delete dialog or zal-cli delete
    CvsdbAdd,     // cvsdb add: names of a lookup table
    CvsdbPasswd,  // cvsdb passwd: the supervisor password
    Held,         // a transfer file held for approval
    Approved,     // a held file approved and applied
    Rejected,     // a held file rejected
};
inline const char* DbRunKind_Name(DbRunKind kind) {
    switch (kind) {
        case DbRunKind::Transfer:
            return "transfer";
        case DbRunKind::Undo:
            return "undo";
        case DbRunKind::DeleteRest:
            return "delete-rest";
        case DbRunKind::CvsdbAdd:
            return "cvsdb-add";
        case DbRunKind::CvsdbPasswd:
            return "cvsdb-passwd";
        case DbRunKind::Held:
            return "held";
        case DbRunKind::Approved:
            return "approved";
        case DbRunKind::Rejected:
            return "rejected";
    }
    return "transfer";
}
// The kind of a stored name; a name that this program does not know reads as a transfer.
inline DbRunKind DbRunKind_FromName(const char* name) {
    for (int k = 0; k <= static_cast<int>(DbRunKind::Rejected); ++k) {
        const auto kind = static_cast<DbRunKind>(k);
        if (name != nullptr && std::strcmp(name, DbRunKind_Name(kind)) == 0) {
            return kind;
        }
    }
    return DbRunKind::Transfer;
}

// One run of the run journal: which transfer file content a run applies, how far it got, and who
// holds it. Times are seconds since 1970-01-01 00:00 UTC.
struct DbRun {
    std::int64_t id = 0;  // 0: not stored yet
    char sha256[kDbDigestRoom] = {};
    std::uint64_t size = 0;
    char name[kDbRunNameRoom] = {};
    std::uint32_t lastLine = 0;   // number of the last line done (0: none yet)
    std::uint32_t lineCount = 0;  // the run's counts after that line
    std::uint32_t errorCount = 0;
    std::uint64_t logSize = 0;  // the log's size in bytes after that line
    std::int64_t startedAt = 0;
    std::int64_t updatedAt = 0;   // refreshed with every line: the claim's heartbeat
    std::int64_t finishedAt = 0;  // 0: unfinished
    char host[kDbHostRoom] = {};  // the claim: host and process id; pid 0: no claim
    std::int32_t pid = 0;
    // The transfer file that the run read, as fstat gave it when the run was claimed (its size
    // is `size`); all 0 for a run stored before the journal kept them. Times are nanoseconds
    // since 1970-01-01 00:00 UTC.
    std::uint64_t fileDevice = 0;
    std::uint64_t fileInode = 0;
    std::int64_t fileMtimeNs = 0;
    std::int64_t fileCtimeNs = 0;
    std::int64_t backedUpAt = 0;  // when the file was moved to its backup name; 0: not (yet)
    DbRunKind kind = DbRunKind::Transfer;  // stored by dbRunClaim; a take-over keeps it
};

// One rejected line of a run: its number in the file and the message number of its reason.
struct DbReject {
    std::uint32_t line = 0;
    std::uint16_t message = 0;
};
// Takes the rejected lines of dbRunRejects one by one; false stops the read.
using DbRejectVisitor = std::function<bool(const DbReject& reject)>;

class CvsdbLibrary {
  public:
    virtual ~CvsdbLibrary() = default;

    // Supervisor check (no handle): 0 for the supervisor's password, 21 for a wrong one.
    virtual DbCode dbCheckSupervisorPassword(const char* password) = 0;

    // Opening and closing. The open calls store the new handle through their first argument.
    virtual DbCode prListOpen(DbHandle* list) = 0;
    virtual DbCode prOpenAcess(DbHandle* table, std::int16_t accessMode) = 0;
    virtual DbCode idOpenAcess(DbHandle* table, std::int16_t accessMode) = 0;
    virtual DbCode prListClose(DbHandle list) = 0;
    virtual DbCode prCloseAccess(DbHandle table) = 0;
    virtual DbCode idCloseAccess(DbHandle table) = 0;

    // The personnel list, in the library's order. `name` receives at most 20 characters and the
    // NUL (kDbNameBuffer bytes). 30 at the end. The list keeps its place when the current person
    // is deleted through the personnel table.
    virtual DbCode prListGetFirst(char* name, DbHandle list) = 0;
    virtual DbCode prListGetNext(char* name, DbHandle list) = 0;

    // Selects.
    virtual DbCode prSelectByName(const char* name, DbHandle table) = 0;
    virtual DbCode idSelectByNumberAndType(std::int32_t number, std::int16_t type,
                                           DbHandle table) = 0;

    // Personnel setters.
    virtual DbCode prSetName(const char* text, DbHandle table) = 0;
    virtual DbCode prSetPcode(const char* text, DbHandle table) = 0;
    virtual DbCode prSetDepartment(const char* text, DbHandle table) = 0;
    virtual DbCode prSetAccessLevel(const char* text, DbHandle table) = 0;
    virtual DbCode prSetUserGroup(const char* text, DbHandle table) = 0;
    virtual DbCode prSetLanguage(const char* text, DbHandle table) = 0;
    virtual DbCode prSetPassword(const char* text, DbHandle table) = 0;
    virtual DbCode prSetComment(const char* text, DbHandle table) = 0;
    virtual DbCode prSetAreaAccess1(std::int16_t value, DbHandle table) = 0;
    virtual DbCode prSetAreaAccess2(std::int16_t value, DbHandle table) = 0;

    // ID setters and getters.
    virtual DbCode idSetOwner(const char* name, DbHandle table) = 0;
    virtual DbCode idSetType(std::int16_t type, DbHandle table) = 0;
    virtual DbCode idSetNumber(std::int32_t number, DbHandle table) = 0;
    virtual DbCode idSetPIN(const char* pin, DbHandle table) = 0;
    virtual DbCode idSetValidity(std::int16_t validity, DbHandle table) = 0;
    virtual DbCode idSetValidityPeriod(TimeValue from, TimeValue to, DbHandle table) = 0;
    // Writes the owner's name of the ID in the edit buffer (kDbNameBuffer bytes).
    virtual DbCode idGetOwner(char* name, DbHandle table) = 0;
    // The start and the end of the validity period in the ID edit buffer.
    virtual TimeValue idGetValidFrom(DbHandle table) = 0;
    virtual TimeValue idGetValidTo(DbHandle table) = 0;

    // Commits and cancels.
    virtual DbCode prAdd(DbHandle table) = 0;
    virtual DbCode prUpdate(DbHandle table) = 0;
    virtual DbCode prDelete(DbHandle table) = 0;
    virtual DbCode prCancel(DbHandle table) = 0;
    virtual DbCode idAdd(DbHandle table) = 0;
    virtual DbCode idUpdate(DbHandle table) = 0;
    virtual DbCode idDelete(DbHandle table) = 0;
    virtual DbCode idCancel(DbHandle table) = 0;

    // Error report: the code, a context such as "ZAL:Personnel_Add", the failed operation's text
    // and two further texts (the system passes them empty). No result.
    virtual void dbReportError(DbCode code, const char* context, const char* operation,
                               const char* text1, const char* text2) = 0;

    // Not one of the product's imported calls: makes every committed change durable on disk
    // (for instance before a transfer file is moved to its backup name). 0 or a failure code.
    virtual DbCode dbFlush() = 0;

    // Not imported calls either: the line, the unit in which the system applies one transfer
    // line (or deletes one person in the Delete dialog), so that all of its changes are kept or
    // none. Between dbBeginLine and dbCommitLine or dbRollbackLine, every select, setter and
    // commit of every handle belongs to the line; a commit stores its record in the line only.
    // Lines do not nest, and the caller makes no other call of these three in between.
    //
    // dbBeginLine: 0 when the line is open. It takes what the line's writes need at once, so a
    // lock held by another program is waited for (up to the library's busy timeout) here and
    // not later; 4 when it stays locked. Edits pending before it belong to the line.
    // dbCommitLine: 0 when the line's changes are kept: committed, or in a library that groups
    // lines, part of a group that dbFlush commits at the latest. On a failure code nothing of
    // the line is kept and no line is open any more.
    // dbRollbackLine: undoes every change of the line and drops every pending edit; 0, also when
    // no line is open.
    //
    // A library that groups lines in one larger transaction maps a line onto a savepoint inside
    // it; its callers stay the same.
    virtual DbCode dbBeginLine() = 0;
    virtual DbCode dbCommitLine() = 0;
    virtual DbCode dbRollbackLine() = 0;

    // Not an imported call either: a hint that a later prSetPassword may be given exactly this
    // text, so that the library can compute its hash ahead, on another thread, while the lines
    // before it are applied. No result ever depends on it: prSetPassword of a text hinted stores
    // a hash of that text, of any other text it computes its own. A null text drops every hint
    // not used yet. The library keeps at least the latest kDbHashAheadRoom hints not used yet,
    // so a caller hints at most that many lines ahead of the line in hand. True when the library
    // hashes ahead at all; after false a caller need give no more hints.
    virtual bool prHashAhead(const char* password) = 0;

    // Not imported calls either: the group, one transaction that holds many lines, so that a
    // transfer run pays for one commit per group instead of one per line. Between dbBeginGroup
    // and dbCommitGroup every line is a savepoint inside the group: dbCommitLine keeps the line
    // in the group, dbRollbackLine undoes that line alone. A journal write outside a line joins
    // the group too. Groups do not nest and are not opened inside a line.
    //
    // dbBeginGroup: 0 when the group is open. It takes the write lock at once, as dbBeginLine
    // does (4 when it stays locked); the group holds it until it ends.
    // dbCommitGroup: 0 when every line kept in the group is committed, also when no group is
    // open. On a failure code nothing of the group is kept (its lines and journal writes are
    // undone) and no group is open any more. When a failure inside the group has already undone
    // it (a full disk, say), every later call of the group fails, and so does its commit.
    // dbRollbackGroup: undoes every line and journal write of the open group and ends it; 0, also
    // when no group is open. Not inside a line.
    // dbFlush commits an open group first.
    virtual DbCode dbBeginGroup() = 0;
    virtual DbCode dbCommitGroup() = 0;
    virtual DbCode dbRollbackGroup() = 0;
    // Not imported calls either: the dry run of a check, which applies a whole file as a run
    // would and then keeps nothing of it. dbBeginDryRun opens one outer transaction; until
    // dbEndDryRun every line, every commit outside a line and every journal write is kept inside
    // it, so that later lines see what earlier ones changed, and dbEndDryRun undoes all of it and
    // drops every pending edit. A dry run that a failure has ended early stores nothing either:
    // its later writes fail.
    //
    // dbBeginDryRun: 0 when the dry run is open. It takes the write lock at once and holds it
    // until dbEndDryRun, waiting for it as dbBeginLine does (4 when it stays locked). No line and
    // no other dry run may be open. A library that cannot undo a whole run gives 22 (Refused).
    // dbEndDryRun: 0, also when no dry run is open.
    virtual DbCode dbBeginDryRun() { return dbcode::Refused; }
    virtual DbCode dbEndDryRun() { return dbcode::Ok; }

    // Not imported calls either: the run journal, so that a transfer run can be resumed after
    // its last line done and a file is applied once. A journal write inside an open line belongs
    // to that line (kept or undone with its changes); outside a line it is a small transaction
    // of its own, committed when the call returns. A library that groups lines writes it in the
    // group's transaction, so the journal never runs ahead of the data nor behind it.
    //
    // dbRunFind: the latest run of the content (sha256, size) into `run`: an unfinished one if
    // there is one, else the one finished last. 0, or 24 when the journal has none.
    // dbRunClaim: `seen` null: stores `run` as a new unfinished run and sets its id; 23 when an
    // unfinished run of the same content exists. `seen` given (what dbRunFind returned, an
    // unfinished run): stores every field of `run` into that run (run.id = seen.id) only while
    // its claim (host, pid, updatedAt) is still as seen; 19 when another took it meanwhile.
    // dbRunProgress: stores lastLine, the counts, logSize and updatedAt of `run` while the run
    // is still claimed by run.host and run.pid; 19 when not.
    // dbRunEnd: stores the counts and finishedAt (0 leaves the run unfinished, to be resumed)
    // and drops the claim, while claimed as for dbRunProgress.
    virtual DbCode dbRunFind(const char* sha256, std::uint64_t size, DbRun* run) = 0;
    virtual DbCode dbRunClaim(DbRun* run, const DbRun* seen) = 0;
    virtual DbCode dbRunProgress(const DbRun& run) = 0;
    virtual DbCode dbRunEnd(const DbRun& run) = 0;

    // Not imported calls either: the rejected lines of a run, so that its log and its counts by
    // message can be rebuilt from the journal, and the file's identity and backup.
    //
    // dbRunReject: records that `line` of the run was rejected with `message`, while claimed as
    // for dbRunProgress (19 when not). It joins the open line or group as every journal write
    // does, so it is kept or undone with the line and the progress entry that counts it. A
    // second entry for the same line replaces the first. In a group outside a line a library
    // may send it with the group's next statement, to save a round trip per rejected line: then
    // a run that is no longer claimed fails that later call or the group's commit instead, and
    // nothing of the group is kept.
    // dbRunDropRejects: removes the run's entries of the lines after `afterLine` (0: all of
    // them), while claimed (19 when not); 0 also when there were none. A take-over by dbRunClaim
    // (`seen` given) does the same for the lines after run.lastLine in its own transaction, so
    // that a resume or a restart never finds the entries of lines it applies again.
    // dbRunRejects: gives the entries of run `runId` for the lines after `afterLine`, in line
    // order, to `visit` until it returns false; 0 also when there are none. `visit` makes no
    // call of the library.
    // dbRunFindFile: the latest finished run that read the file of this identity (fileDevice,
    // fileInode) into `run`; 0, or 24 when there is none. Whether the file was modified since
    // is for the caller to see from the other identity fields.
    // dbRunBackedUp: stores run.backedUpAt into the finished run run.id; 24 when there is no
    // such finished run. No claim is needed: a finished run has none.
    virtual DbCode dbRunReject(const DbRun& run, std::uint32_t line, std::uint16_t message) = 0;
    virtual DbCode dbRunDropRejects(const DbRun& run, std::uint32_t afterLine) = 0;
    virtual DbCode dbRunRejects(std::int64_t runId, std::uint32_t afterLine,
                                const DbRejectVisitor& visit) = 0;
    virtual DbCode dbRunFindFile(std::uint64_t device, std::uint64_t inode, DbRun* run) = 0;
    virtual DbCode dbRunBackedUp(const DbRun& run) = 0;

    // Not imported calls either: the change history. Every add, update and delete of a person
    // or an ID that the library commits records, in the same transaction (the line, the group,
    // the dry run, or for a commit outside them a transaction of its own around the write and
    // its entry), what it changed: the person or ID, the action and each changed field's old
    // and new value; a delete records the whole row and, for a person, every ID removed with
    // it. A password is recorded only as set, changed or removed; the hash that undo needs to
    // put it back is kept apart and never shown. A line rolled back, and a dry run, keep none
    // of it. A library opened with its history off (History=0 in ZAL.INI) records nothing.
    //
    // dbHistoryContext: the run of the journal (its id, 0: outside any run) and the number of
    // the transfer file's line (0: none) that the changes from now on belong to, until the next
    // call. A run calls it before each line it applies; a library never opened keeps it too.
    // dbHistoryPrune: removes the entries recorded before `olderThan` (seconds since
    // 1970-01-01 00:00 UTC) in a short transaction of its own; not inside a line or a group,
    // nor with an edit pending (then 22, Refused, and nothing is removed); inside a dry run it
    // is undone with the dry run. 0 also when there were none.
    virtual void dbHistoryContext(std::int64_t runId, std::uint32_t line) {
        (void)runId;
        (void)line;
    }
    virtual DbCode dbHistoryPrune(std::int64_t olderThan) {
        (void)olderThan;
        return dbcode::Ok;
    }
};
