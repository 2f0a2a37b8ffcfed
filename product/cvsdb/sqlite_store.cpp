/*
 * Keeps persons, their IDs, lookup names, a journal of runs and a change history in an SQLite
 * database, through one connection that open has to set up first. The reads for an edit share one
 * read transaction, which storeRow later upgrades and commits, or which settle, a journal write or
 * a new line, group or dry run ends. A line is a write transaction of its own, or a savepoint
 * inside an open group; until it ends, writes only become part of it. Versions guard records and
 * claims guard runs, so a write that comes too late reports zero changed rows, not an error.
 */
#include "product/cvsdb/sqlite_store.h"
#include "product/cvsdb/location_text.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "product/cvsdb/history_codec.h"
#include "product/cvsdb/sqlite_connection.h"

namespace {

// The table is read as holding one row at most, the one with id 1; supervisorHash answers with an
// empty hash when it is absent.
const char* const kSupervisorHashSql = "SELECT password_hash FROM supervisor WHERE id = 1";
const char* const kListFirstSql = "SELECT name FROM person ORDER BY name LIMIT 1";
// The walk needs only the last name, not a position, so it goes on correctly even when the row
// with that name has been deleted in between.
const char* const kListNextSql = "SELECT name FROM person WHERE name > ?1 ORDER BY name LIMIT 1";
// One fixed name is enough, because a line opens one savepoint and releases it before the next
// line starts.
const char* const kSavepointSql = "SAVEPOINT line";
const char* const kReleaseSql = "RELEASE line";
const char* const kRollbackToSql = "ROLLBACK TO line";

// Persons.
const char* const kPersonSelectSql =
    "SELECT id, name, pcode, department_id, access_level_id, user_group_id, language_id, "
    "area_access1, area_access2, password_hash, comment, version FROM person WHERE name = ?1";
const char* const kNameHolderSql = "SELECT id FROM person WHERE name = ?1";
const char* const kPcodeHolderSql = "SELECT id FROM person WHERE pcode = ?1";
// A new row starts at version 1, and each update adds one; the update and delete statements
// compare against that number.
const char* const kPersonInsertSql =
    "INSERT INTO person (name, pcode, department_id, access_level_id, user_group_id, "
    "language_id, area_access1, area_access2, password_hash, comment, version) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 1)";
// The version test makes the write depend on the row being as it was read. A row read at version 3
// becomes version 4; if another writer has already made it 4, the WHERE matches nothing, the
// statement still succeeds, and its change count is 0.
const char* const kPersonUpdateSql =
    "UPDATE person SET name = ?1, pcode = ?2, department_id = ?3, access_level_id = ?4, "
    "user_group_id = ?5, language_id = ?6, area_access1 = ?7, area_access2 = ?8, "
    "password_hash = ?9, comment = ?10, version = version + 1 WHERE id = ?11 AND version = ?12";
// The same update for a record whose name and personnel code stay as its select read them:
// SQLite then leaves their indexes alone. ?1 and ?2 are bound but not used.
const char* const kPersonUpdateOthersSql =
    "UPDATE person SET department_id = ?3, access_level_id = ?4, user_group_id = ?5, "
    "language_id = ?6, area_access1 = ?7, area_access2 = ?8, password_hash = ?9, "
    "comment = ?10, version = version + 1 WHERE id = ?11 AND version = ?12";
// Deletes under the same version test as an update, so a record changed since it was read stays in
// place.
const char* const kPersonDeleteSql = "DELETE FROM person WHERE id = ?1 AND version = ?2";
// The number of the last field parameter in the insert and update statements. BindChange puts the
// row id and version right after it, at 11 and 12, so a new column has to change this number, the
// statements and BindPersonFields together.
constexpr int kPersonFields = 10;

// One look-up statement per lookup table, in the order of LookupTable.
const char* const kLookupSql[] = {
    "SELECT id FROM department WHERE name = ?1",
    "SELECT id FROM access_level WHERE name = ?1",
    "SELECT id FROM user_group WHERE name = ?1",
    "SELECT id FROM language WHERE name = ?1",
};
// SQLite changes this value for a connection when another connection has committed to the
// database, not when the connection itself writes. That is enough for the lookup cache, since no
// statement here writes the four lookup tables.
const char* const kDataVersionSql = "PRAGMA data_version";
// Names kept per lookup table at most.
constexpr std::size_t kLookupCacheRoom = 256;

// IDs.
const char* const kIdSelectSql =
    "SELECT i.id, i.person_id, p.name, i.type, i.number, i.pin, i.validity, i.valid_from, "
    "i.valid_to, i.version FROM person_id i JOIN person p ON p.id = i.person_id "
    "WHERE i.number = ?1 AND i.type = ?2";
const char* const kOwnerSql = "SELECT id, name FROM person WHERE name = ?1";
// Binds the type first and the number second, the other way round from kIdSelectSql.
const char* const kPairHolderSql = "SELECT id FROM person_id WHERE type = ?1 AND number = ?2";
const char* const kIdInsertSql =
    "INSERT INTO person_id (person_id, type, number, pin, validity, valid_from, valid_to, "
    "version) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1)";
const char* const kIdUpdateSql =
    "UPDATE person_id SET person_id = ?1, type = ?2, number = ?3, pin = ?4, validity = ?5, "
    "valid_from = ?6, valid_to = ?7, version = version + 1 WHERE id = ?8 AND version = ?9";
const char* const kIdDeleteSql = "DELETE FROM person_id WHERE id = ?1 AND version = ?2";
// Plays the same part as kPersonFields: the update's row id and version follow the seven fields as
// parameters 8 and 9.
constexpr int kIdFields = 7;

// The run journal. The names are the transfer file's path bytes, kept as they are; a device or
// an inode number is stored as the 64-bit integer of its bits.
const char* const kRunFindSql =
    "SELECT id, sha256, size, name, last_line, line_count, error_count, log_size, started_at, "
    "updated_at, coalesce(finished_at, 0), host, pid, file_device, file_inode, file_mtime_ns, "
    "file_ctime_ns, coalesce(backed_up_at, 0), kind FROM run WHERE sha256 = ?1 AND size = ?2 "
    "ORDER BY finished_at IS NOT NULL, finished_at DESC, id DESC LIMIT 1";
// Searches finished runs only, by the file's identity instead of its content, and takes the one
// that finished last.
const char* const kRunFindFileSql =
    "SELECT id, sha256, size, name, last_line, line_count, error_count, log_size, started_at, "
    "updated_at, coalesce(finished_at, 0), host, pid, file_device, file_inode, file_mtime_ns, "
    "file_ctime_ns, coalesce(backed_up_at, 0), kind FROM run WHERE file_device = ?1 AND "
    "file_inode = ?2 AND finished_at IS NOT NULL ORDER BY finished_at DESC, id DESC LIMIT 1";
const char* const kRunInsertSql =
    "INSERT INTO run (sha256, size, name, last_line, line_count, error_count, log_size, "
    "started_at, updated_at, finished_at, host, pid, file_device, file_inode, file_mtime_ns, "
    "file_ctime_ns, kind) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, NULL, ?10, ?11, ?16, ?17, "
    "?18, ?19, ?20)";
// Compares the claim with the one seen earlier and replaces it in a single statement. If two
// processes both saw updated_at 100, the first to write stores its own host, process and time; the
// second then matches no row and gets a change count of 0.
const char* const kRunTakeOverSql =
    "UPDATE run SET name = ?3, last_line = ?4, line_count = ?5, error_count = ?6, log_size = ?7, "
    "started_at = ?8, updated_at = ?9, host = ?10, pid = ?11, file_device = ?16, "
    "file_inode = ?17, file_mtime_ns = ?18, file_ctime_ns = ?19 WHERE id = ?12 AND "
    "finished_at IS NULL AND host = ?13 AND pid = ?14 AND updated_at = ?15";
// Host and pid are the claim: a process whose run was taken over, or has ended, changes nothing
// here.
const char* const kRunProgressSql =
    "UPDATE run SET last_line = ?1, line_count = ?2, error_count = ?3, log_size = ?4, "
    "updated_at = ?5 WHERE id = ?6 AND host = ?7 AND pid = ?8 AND finished_at IS NULL";
// Ends the claim in either of two ways. With a time in ?4 the run is finished; with 0, nullif
// stores NULL, so the run stays unfinished but its pid is 0, and a later take-over can match it.
const char* const kRunEndSql =
    "UPDATE run SET line_count = ?1, error_count = ?2, updated_at = ?3, "
    "finished_at = nullif(?4, 0), pid = 0 WHERE id = ?5 AND host = ?6 AND pid = ?7 AND "
    "finished_at IS NULL";
// Asks for no claim, because a finished run has none left; it only refuses a run that is still
// unfinished.
const char* const kRunBackedUpSql =
    "UPDATE run SET backed_up_at = ?1 WHERE id = ?2 AND finished_at IS NOT NULL";
// The rejected lines: each entry written only while its run is claimed.
const char* const kRejectInsertSql =
    "INSERT INTO run_reject (run_id, line, message) SELECT id, ?2, ?3 FROM run WHERE id = ?1 AND "
    "host = ?4 AND pid = ?5 AND finished_at IS NULL "
    "ON CONFLICT (run_id, line) DO UPDATE SET message = excluded.message";
// Changes the run's row only while it is claimed: the claim check of a drop.
const char* const kRunClaimedSql =
    "UPDATE run SET pid = pid WHERE id = ?1 AND host = ?3 AND pid = ?4 AND finished_at IS NULL";
// The claim is tested inside the delete itself, so entries are never removed for a run that
// another process has taken over. Entries up to and including line ?2 stay.
const char* const kRejectDropSql =
    "DELETE FROM run_reject WHERE run_id = ?1 AND line > ?2 AND EXISTS (SELECT 1 FROM run WHERE "
    "id = ?1 AND host = ?3 AND pid = ?4 AND finished_at IS NULL)";
// The change history.
const char* const kIdsOfOwnerSql =
    "SELECT i.id, i.person_id, p.name, i.type, i.number, i.pin, i.validity, i.valid_from, "
    "i.valid_to, i.version FROM person_id i JOIN person p ON p.id = i.person_id "
    "WHERE i.person_id = ?1 ORDER BY i.type, i.number";
// Entries are recorded in time order, so the old ones are those before the first recent one;
// the scan in id order stops there.
const char* const kHistoryPruneSql =
    "DELETE FROM history WHERE id < coalesce((SELECT id FROM history WHERE at >= ?1 ORDER BY id "
    "LIMIT 1), (SELECT coalesce(max(id), 0) + 1 FROM history))";
const char* const kRejectReadSql =
    "SELECT line, message FROM run_reject WHERE run_id = ?1 AND line > ?2 ORDER BY line LIMIT ?3";

// The unique values of a person, as StoredRow::keys notes them.
std::string PersonKeys(const PersonRecord& person) {
    // Keeps a missing code apart from an empty one: name Ann gives "Ann" and a zero byte without a
    // code, and one more "=" with an empty code. The zero byte is there in both cases, so the
    // result is never empty.
    std::string keys = person.name;
    keys += '\0';
    if (person.pcode) {
        keys += '=';
        keys += *person.pcode;
    }
    return keys;
}

// The column numbers follow the select list of kPersonSelectSql; a column added in the middle
// there shifts every number after it here.
void ReadPerson(const Query& query, PersonRecord& person, StoredRow& row) {
    row.rowId = query.integer(0);
    person.name = query.text(1);
    person.pcode = query.optionalText(2);
    person.department = query.optionalInteger(3);
    person.accessLevel = query.optionalInteger(4);
    person.userGroup = query.optionalInteger(5);
    person.language = query.optionalInteger(6);
    person.areaAccess1 = static_cast<std::int16_t>(query.integer(7));
    person.areaAccess2 = static_cast<std::int16_t>(query.integer(8));
    person.passwordHash = query.optionalText(9);
    person.comment = query.text(10);
    row.version = query.integer(11);
    // Taken from the values as they were read, before an edit can change the record, so that
    // storePerson can later tell whether the name or the code differs.
    row.keys = PersonKeys(person);
}

// Serves the insert and both updates, which therefore have to number their fields alike, from 1 to
// 10.
void BindPersonFields(Query& query, const PersonRecord& person) {
    query.bind(1, std::string_view(person.name));
    query.bind(2, person.pcode);
    query.bind(3, person.department);
    query.bind(4, person.accessLevel);
    query.bind(5, person.userGroup);
    query.bind(6, person.language);
    query.bind(7, std::int64_t{person.areaAccess1});
    query.bind(8, std::int64_t{person.areaAccess2});
    query.bind(9, person.passwordHash);
    query.bind(10, std::string_view(person.comment));
}

// Reads the rows of both kIdSelectSql and kIdsOfOwnerSql, so their select lists have to stay the
// same, column for column.
void ReadId(const Query& query, IdRecord& id, StoredRow& row) {
    row.rowId = query.integer(0);
    id.owner = query.integer(1);
    id.ownerName = query.text(2);
    id.type = static_cast<std::int16_t>(query.integer(3));
    id.number = static_cast<std::int32_t>(query.integer(4));
    id.pin = query.text(5);
    id.validity = static_cast<std::int16_t>(query.integer(6));
    id.validFrom = static_cast<TimeValue>(query.integer(7));
    id.validTo = static_cast<TimeValue>(query.integer(8));
    row.version = query.integer(9);
}

// Only a complete record is stored (the rules check it).
void BindIdFields(Query& query, const IdRecord& id) {
    query.bind(1, id.owner.value_or(0));
    query.bind(2, std::int64_t{id.type.value_or(0)});
    query.bind(3, std::int64_t{id.number.value_or(0)});
    query.bind(4, std::string_view(id.pin));
    query.bind(5, std::int64_t{id.validity});
    query.bind(6, std::int64_t{id.validFrom});
    query.bind(7, std::int64_t{id.validTo});
}

// An update binds the fields, then the row id and the version; a delete only the last two.
void BindChange(Query& query, StoreChange change, int fields, const StoredRow& origin) {
    // For an update of a person, fields is 10, so the row id goes to ?11 and the version to ?12;
    // for an ID it is 7, giving ?8 and ?9. A delete has no fields before them and uses ?1 and ?2.
    const int next = change == StoreChange::Update ? fields + 1 : 1;
    query.bind(next, origin.rowId);
    query.bind(next + 1, origin.version);
}

// Text longer than the array is cut to room - 1 bytes, and the result is always terminated with a
// zero byte.
void CopyText(const std::string& text, char* out, std::size_t room) {
    std::snprintf(out, room, "%s", text.c_str());
}

void BindClaim(Query& query, const DbRun& run) {
    query.bind(1, std::string_view(run.sha256));
    query.bind(2, static_cast<std::int64_t>(run.size));
    query.bind(3, std::string_view(run.name));
    query.bind(4, std::int64_t{run.lastLine});
    query.bind(5, std::int64_t{run.lineCount});
    query.bind(6, std::int64_t{run.errorCount});
    query.bind(7, static_cast<std::int64_t>(run.logSize));
    query.bind(8, run.startedAt);
    query.bind(9, run.updatedAt);
    query.bind(10, std::string_view(run.host));
    query.bind(11, std::int64_t{run.pid});
    // Numbers 12 to 15 are left out on purpose: the take-over binds the claim it saw there, and
    // the insert does not name them.
    query.bind(16, static_cast<std::int64_t>(run.fileDevice));
    query.bind(17, static_cast<std::int64_t>(run.fileInode));
    query.bind(18, run.fileMtimeNs);
    query.bind(19, run.fileCtimeNs);
    query.bind(20, std::string_view(DbRunKind_Name(run.kind)));
}

// Binds what kRejectDropSql and kRunClaimedSql take: the run, the line, the claim.
void BindDrop(Query& query, std::int64_t runId, std::uint32_t afterLine, const DbRun& claim) {
    query.bind(1, runId);
    query.bind(2, std::int64_t{afterLine});
    query.bind(3, std::string_view(claim.host));
    query.bind(4, std::int64_t{claim.pid});
}

}  // namespace

SqliteStore::SqliteStore(std::string databasePath, int busyTimeoutMs, CvsdbAccess access)
    : path_(std::move(databasePath)), busyTimeoutMs_(busyTimeoutMs), access_(access) {}

SqliteStore::~SqliteStore() = default;

// Copies the description at once, since later work on the connection can replace it. Callers that
// roll back after an error therefore call this first.
DbCode SqliteStore::fail(int rc) {
    const DbCode code = connection_->failure(rc);
    lastError_ = connection_->lastError();
    return code;
}

// For failures found here, not by SQLite, which have no result code to translate.
DbCode SqliteStore::failWith(DbCode code, std::string description) {
    lastError_ = std::move(description);
    return code;
}

// Fills connection_, which the reads and writes use without testing it, so it has to succeed
// before they are called. Only transactionOpen, and settle through it, and endDryRun allow for a
// missing connection.
DbCode SqliteStore::open(std::string& reason) {
    const DbCode code = SqliteConnection::Open(path_, busyTimeoutMs_, access_, connection_, reason);
    // A path that was meant as a connection string must not show its password.
    reason = Cvsdb_MaskedText(reason, path_);
    return code;
}

bool SqliteStore::transactionOpen() const {
    return connection_ && connection_->inTransaction();
}

// SQLite can roll back a whole transaction by itself on some errors, such as a full disk. The
// flags would then still say that a line or group is open, and the next statement would run alone
// and be committed at once, outside the unit it belongs to. Each held step asks here first and
// fails instead.
DbCode SqliteStore::checkLine() {
    if (groupOpen_ && !connection_->inTransaction()) {
        return failWith(cvsdbcode::Failed, "the group was undone by an earlier failure");
    }
    if (lineOpen_ && !connection_->inTransaction()) {
        return failWith(cvsdbcode::Failed, "the line was undone by an earlier failure");
    }
    return dbcode::Ok;
}

// Joins a transaction that is already open, so that the selects of an edit and of the checks
// around it see the same state of the database. Only a new transaction makes the lookup cache due
// for another test.
DbCode SqliteStore::beginRead() {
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

// These statements return no rows, so SQLITE_DONE is their success; it becomes SQLITE_OK to let
// callers test for one value.
int SqliteStore::savepointStep(const char* sql) {
    Query query(*connection_, sql);
    const int rc = query.step();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Ends the reads of an edit that was not stored. Without it the read transaction would stay open
// and later reads would keep seeing its old snapshot.
void SqliteStore::settle() {
    // A line's or a group's transaction ends only with the line or the group.
    if (!writesHeld() && transactionOpen()) {
        connection_->rollback();
    }
}

// Reads one row at most, and leaves the transaction open afterwards so that the write that follows
// can be tied to the same snapshot. When no row matches, read is not called and the caller's
// output keeps its former content.
DbCode SqliteStore::readRow(const char* sql, const std::function<void(Query&)>& bind,
                            const std::function<void(const Query&)>& read) {
    if (const DbCode code = beginRead(); code != dbcode::Ok) {
        return code;
    }
    Query query(*connection_, sql);
    bind(query);
    const int rc = query.step();
    if (rc == SQLITE_DONE) {
        return dbcode::NotFound;
    }
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    // Has to run before the Query goes out of scope, as the columns are those of the row it stands
    // on.
    read(query);
    return dbcode::Ok;
}

DbCode SqliteStore::stepHeld(const char* sql, const std::function<void(Query&)>& bind,
                             StoreResult& result) {
    // The line or the group holds the write lock; its commit commits the row, or its rollback
    // removes it.
    if (const DbCode code = checkLine(); code != dbcode::Ok) {
        return code;
    }
    Query query(*connection_, sql);
    bind(query);
    const int rc = query.step();
    if (rc != SQLITE_DONE) {
        return fail(rc);
    }
    // Zero is a normal outcome: the statement ran, but no row had the wanted version or claim.
    // Callers have to look at this count, because the return code is Ok in that case too.
    result.changes = sqlite3_changes64(connection_->handle());
    // Has a meaning only after an insert. After an update or a delete SQLite still gives the row
    // id of an earlier insert on this connection.
    result.rowId = sqlite3_last_insert_rowid(connection_->handle());
    return dbcode::Ok;
}

// Since the statement may run twice, bind can be called twice as well and has to bind the same
// values each time.
DbCode SqliteStore::storeRow(const char* sql, const std::function<void(Query&)>& bind,
                             StoreResult& result) {
    if (writesHeld()) {
        return stepHeld(sql, bind, result);
    }
    // A transaction open here holds the reads of the pending edits. Its upgrade fails at once,
    // without waiting, when another connection holds the write lock (SQLITE_BUSY) or has written
    // since its snapshot began (SQLITE_BUSY_SNAPSHOT); then the statement runs once more on its
    // own, on the latest data, and waits for the lock up to the busy timeout.
    const bool shared = connection_->inTransaction();
    for (int attempt = 0;; ++attempt) {
        int rc = SQLITE_OK;
        {
            // The inner block ends the statement before the commit or the rollback below.
            Query query(*connection_, sql);
            bind(query);
            rc = query.step();
        }
        if (rc == SQLITE_DONE) {
            result.changes = sqlite3_changes64(connection_->handle());
            result.rowId = sqlite3_last_insert_rowid(connection_->handle());
            // A statement that ran outside a transaction was committed by SQLite when its step
            // gave SQLITE_DONE, so only a shared transaction is left to commit.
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
        // Also ends the old snapshot, without which the second attempt would meet the same
        // conflict again. Nothing of the first attempt remains, so running the statement again
        // cannot store the row twice.
        connection_->rollback();
        // The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT is
        // 517, and 517 & 0xFF is 5, which is SQLITE_BUSY. A statement that ran alone is not
        // repeated, as it has already waited for the lock.
        if (!(shared && attempt == 0 && (rc & 0xFF) == SQLITE_BUSY)) {
            return code;
        }
    }
}

// A missing row is answered with Ok and an empty hash, so the caller can tell it from a failed
// read. The query does not go through beginRead and so leaves no transaction open behind it.
DbCode SqliteStore::supervisorHash(std::optional<std::string>& hash) {
    Query query(*connection_, kSupervisorHashSql);
    const int rc = query.step();
    if (rc == SQLITE_DONE) {
        hash.reset();
        return dbcode::Ok;
    }
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    hash = query.text(0);
    return dbcode::Ok;
}

// Walks the persons one call at a time, each answer being the next call's after. With Ann and Bob
// stored, no name gives Ann, Ann gives Bob, and Bob gives an empty name, the end. Unless a
// transaction is open, each call sees the latest data, so names added ahead of the walk do appear.
DbCode SqliteStore::nextName(const std::optional<std::string>& after,
                             std::optional<std::string>& name) {
    Query query(*connection_, after ? kListNextSql : kListFirstSql);
    if (after) {
        query.bind(1, std::string_view(*after));
    }
    const int rc = query.step();
    if (rc == SQLITE_DONE) {
        name.reset();
        return dbcode::Ok;
    }
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    name = query.text(0);
    return dbcode::Ok;
}

// The row id, version and keys noted in row are what storePerson needs as its origin to update or
// delete this record.
DbCode SqliteStore::selectPerson(std::string_view name, PersonRecord& person, StoredRow& row) {
    return readRow(
        kPersonSelectSql, [&](Query& query) { query.bind(1, name); },
        [&](const Query& query) { ReadPerson(query, person, row); });
}

DbCode SqliteStore::selectId(std::int32_t number, std::int16_t type, IdRecord& id, StoredRow& row) {
    return readRow(
        kIdSelectSql,
        [&](Query& query) {
            query.bind(1, std::int64_t{number});
            query.bind(2, std::int64_t{type});
        },
        [&](const Query& query) { ReadId(query, id, row); });
}

namespace {

// A read whose missing row is an answer, not a failure.
DbCode NoneWhenMissing(DbCode code, std::optional<std::int64_t>& rowId) {
    // The reset matters because readRow leaves the output alone when nothing matches; an id left
    // there by an earlier call would otherwise pass for the answer.
    if (code == dbcode::NotFound) {
        rowId.reset();
        return dbcode::Ok;
    }
    return code;
}

}  // namespace

DbCode SqliteStore::personWithName(std::string_view name, std::optional<std::int64_t>& rowId) {
    return NoneWhenMissing(readRow(
                               kNameHolderSql, [&](Query& query) { query.bind(1, name); },
                               [&](const Query& query) { rowId = query.integer(0); }),
                           rowId);
}

DbCode SqliteStore::personWithPcode(std::string_view pcode, std::optional<std::int64_t>& rowId) {
    return NoneWhenMissing(readRow(
                               kPcodeHolderSql, [&](Query& query) { query.bind(1, pcode); },
                               [&](const Query& query) { rowId = query.integer(0); }),
                           rowId);
}

DbCode SqliteStore::idWithTypeAndNumber(std::int16_t type, std::int32_t number,
                                        std::optional<std::int64_t>& rowId) {
    return NoneWhenMissing(readRow(
                               kPairHolderSql,
                               [&](Query& query) {
                                   query.bind(1, std::int64_t{type});
                                   query.bind(2, std::int64_t{number});
                               },
                               [&](const Query& query) { rowId = query.integer(0); }),
                           rowId);
}

DbCode SqliteStore::owner(std::string_view name, std::optional<std::int64_t>& rowId,
                          std::string& storedName) {
    // A person inserted earlier in this line is answered from memory, which saves a query when an
    // ID for that person follows.
    if (lineOpen_ && linePerson_.known && linePerson_.name == name) {
        // If the line's transaction was undone, the inserted person is gone and the remembered row
        // id points to nothing, so this path needs the same check that readRow makes through
        // beginRead.
        if (const DbCode code = checkLine(); code != dbcode::Ok) {
            return code;
        }
        rowId = linePerson_.rowId;
        storedName = linePerson_.name;
        return dbcode::Ok;
    }
    return NoneWhenMissing(readRow(
                               kOwnerSql, [&](Query& query) { query.bind(1, name); },
                               [&](const Query& query) {
                                   rowId = query.integer(0);
                                   storedName = query.text(1);
                               }),
                           rowId);
}

DbCode SqliteStore::checkLookupCache() {
    // One test for each transaction is enough, because its snapshot does not change while it is
    // open.
    if (lookups_.checked) {
        return dbcode::Ok;
    }
    Query query(*connection_, kDataVersionSql);
    const int rc = query.step();
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    const std::int64_t version = query.integer(0);
    // Any commit by another connection empties all four tables, even one that did not touch them,
    // since the value does not tell what was changed.
    if (version != lookups_.dataVersion) {
        for (auto& names : lookups_.names) {
            names.clear();
        }
        lookups_.dataVersion = version;
    }
    lookups_.checked = true;
    return dbcode::Ok;
}

// beginRead has to come before the cache test: it is what clears the checked mark when a new
// transaction starts. A name found to be missing is cached too, with an empty id, so repeating an
// unknown name costs no second query.
DbCode SqliteStore::lookup(LookupTable table, std::string_view name,
                           std::optional<std::int64_t>& id) {
    if (const DbCode code = beginRead(); code != dbcode::Ok) {
        return code;
    }
    if (const DbCode code = checkLookupCache(); code != dbcode::Ok) {
        return code;
    }
    // The table's number picks both the cache and the statement, so the entries of kLookupSql have
    // to keep the order of the enumeration.
    const auto index = static_cast<std::size_t>(table);
    auto& names = lookups_.names[index];
    std::string key(name);
    if (const auto known = names.find(key); known != names.end()) {
        id = known->second;
        return dbcode::Ok;
    }
    const DbCode code =
        NoneWhenMissing(readRow(
                            kLookupSql[index], [&](Query& query) { query.bind(1, name); },
                            [&](const Query& query) { id = query.integer(0); }),
                        id);
    // A failed read is not cached, or the name would be answered as unknown by later calls.
    if (code != dbcode::Ok) {
        return code;
    }
    // With 256 names held, the next new one empties the table and becomes its only entry, so a
    // table never grows beyond 256.
    if (names.size() >= kLookupCacheRoom) {
        names.clear();  // a file full of different names gains nothing from the cache
    }
    names.emplace(std::move(key), id);
    return dbcode::Ok;
}

DbCode SqliteStore::storePerson(StoreChange change, const PersonRecord& person,
                                const StoredRow& origin, StoreResult& result) {
    // The shorter update is chosen only when the keys noted by the select equal those of the new
    // record. An origin without noted keys takes the full update.
    const char* sql = change == StoreChange::Insert   ? kPersonInsertSql
                      : change == StoreChange::Delete ? kPersonDeleteSql
                      : !origin.keys.empty() && origin.keys == PersonKeys(person)
                          ? kPersonUpdateOthersSql
                          : kPersonUpdateSql;
    // Forgotten before every write, as an update or a delete could rename or remove the very
    // person remembered.
    linePerson_.known = false;
    const DbCode code = storeRow(
        sql,
        [&](Query& query) {
            if (change != StoreChange::Delete) {
                BindPersonFields(query, person);
            }
            if (change != StoreChange::Insert) {
                BindChange(query, change, kPersonFields, origin);
            }
        },
        result);
    // Only an insert inside a line is remembered, since owner uses the entry only while that line
    // is open.
    if (code == dbcode::Ok && change == StoreChange::Insert && lineOpen_ && result.changes == 1) {
        linePerson_.known = true;
        linePerson_.name = person.name;
        linePerson_.rowId = result.rowId;
    }
    return code;
}

DbCode SqliteStore::storeId(StoreChange change, const IdRecord& id, const StoredRow& origin,
                            StoreResult& result) {
    const char* sql = change == StoreChange::Insert   ? kIdInsertSql
                      : change == StoreChange::Update ? kIdUpdateSql
                                                      : kIdDeleteSql;
    return storeRow(
        sql,
        [&](Query& query) {
            // An insert binds the fields only, a delete the row id and version only, and an update
            // both, which matches the parameters of the three statements.
            if (change != StoreChange::Delete) {
                BindIdFields(query, id);
            }
            if (change != StoreChange::Insert) {
                BindChange(query, change, kIdFields, origin);
            }
        },
        result);
}

DbCode SqliteStore::flush() {
    const DbCode code = connection_->Checkpoint();
    // The checkpoint already returns a DbCode, not an SQLite result, so only its description has
    // to be copied.
    return code == dbcode::Ok ? code : failWith(code, connection_->lastError());
}

DbCode SqliteStore::beginWriteOnLatest() {
    // The reads of edits pending before it end here: the line or group reads the latest data,
    // and their commits check the versions of their selects as always.
    connection_->rollback();
    // Needed here because the write transaction is open by the time of the next lookup: beginRead
    // then just joins it and would leave an old checked mark standing.
    lookups_.checked = false;
    const int rc = connection_->beginWrite();
    if (rc != SQLITE_OK) {
        const DbCode code = fail(rc);
        connection_->rollback();
        return code;
    }
    return dbcode::Ok;
}

DbCode SqliteStore::commitOrUndo() {
    const int rc = connection_->commit();
    if (rc != SQLITE_OK) {
        // The description first: the rollback replaces the connection's error message.
        const DbCode code = fail(rc);
        // A failed commit can leave the transaction open and the write lock held, so it is ended
        // here in any case.
        connection_->rollback();
        return code;
    }
    return dbcode::Ok;
}

// Opens the unit that commitLine or rollbackLine has to end. The flag is set only once the
// transaction or savepoint exists, so after an error there is nothing to end.
DbCode SqliteStore::beginLine() {
    linePerson_.known = false;
    if (groupOpen_) {
        // The group holds the write lock: no other connection has written since it began.
        if (const DbCode code = checkLine(); code != dbcode::Ok) {
            return code;
        }
        if (const int rc = savepointStep(kSavepointSql); rc != SQLITE_OK) {
            return fail(rc);
        }
        lineOpen_ = true;
        return dbcode::Ok;
    }
    if (const DbCode code = beginWriteOnLatest(); code != dbcode::Ok) {
        return code;
    }
    lineOpen_ = true;
    return dbcode::Ok;
}

// The line is over whatever the result, so a caller does not follow a failure with rollbackLine.
// Inside a group, success only merges the line into the group's transaction; it becomes durable
// with commitGroup.
DbCode SqliteStore::commitLine() {
    linePerson_.known = false;
    // Comes before the flag is cleared, because checkLine tests for a lost transaction only while
    // the flag says one should be open.
    if (const DbCode code = checkLine(); code != dbcode::Ok) {
        lineOpen_ = false;
        return code;
    }
    lineOpen_ = false;
    if (groupOpen_) {
        if (const int rc = savepointStep(kReleaseSql); rc != SQLITE_OK) {
            const DbCode code = fail(rc);
            // Nothing of the line is kept; when even that cannot be made sure of, the group is
            // undone whole, and its commit fails.
            if (connection_->inTransaction() && (savepointStep(kRollbackToSql) != SQLITE_OK ||
                                                 savepointStep(kReleaseSql) != SQLITE_OK)) {
                connection_->rollback();
            }
            // Reports the release's own error, whose description was copied before the clean-up
            // statements ran.
            return code;
        }
        return dbcode::Ok;
    }
    return commitOrUndo();
}

DbCode SqliteStore::rollbackLine() {
    linePerson_.known = false;
    lineOpen_ = false;
    if (!groupOpen_) {
        connection_->rollback();
        return dbcode::Ok;
    }
    if (!connection_->inTransaction()) {
        return dbcode::Ok;  // undone with the whole group already; its commit fails
    }
    // Back to the line's savepoint; the lines before it stay in the group.
    const int rc = savepointStep(kRollbackToSql);
    // ROLLBACK TO undoes the changes but keeps the savepoint itself. Without the release, each
    // rejected line would leave one more savepoint open in the group.
    const int released = savepointStep(kReleaseSql);
    if (rc != SQLITE_OK || released != SQLITE_OK) {
        // The group cannot be trusted to hold only its kept lines: it is undone whole, and its
        // commit fails.
        const DbCode code = fail(rc != SQLITE_OK ? rc : released);
        connection_->rollback();
        return code;
    }
    return dbcode::Ok;
}

// Takes the write lock once for many lines and holds it until commitGroup or rollbackGroup; other
// connections cannot write in the meantime.
DbCode SqliteStore::beginGroup() {
    if (const DbCode code = beginWriteOnLatest(); code != dbcode::Ok) {
        return code;
    }
    groupOpen_ = true;
    return dbcode::Ok;
}

DbCode SqliteStore::commitGroup() {
    // Asked while groupOpen_ is still set, since checkLine would otherwise report Ok for a group
    // that SQLite has already undone, and the loss of its lines would go unnoticed.
    const DbCode lost = checkLine();
    groupOpen_ = false;
    if (lost != dbcode::Ok) {
        return lost;
    }
    return commitOrUndo();
}

// Removes the lines already committed within the group too, as releasing their savepoints made
// them part of this one transaction.
void SqliteStore::rollbackGroup() {
    linePerson_.known = false;
    groupOpen_ = false;
    connection_->rollback();
}

DbCode SqliteStore::beginDryRun() {
    // Refused before anything is touched, so the dry run already open goes on unharmed.
    if (connection_->held()) {
        return failWith(cvsdbcode::LineMisuse, "beginDryRun: a dry run is open already");
    }
    connection_->rollback();  // the reads of edits pending before it end here, as for a line
    lookups_.checked = false;
    const int rc = connection_->beginHeld();
    return rc == SQLITE_OK ? dbcode::Ok : fail(rc);
}

// May be called without a connection, and also ends a line or group still marked as open.
void SqliteStore::endDryRun() {
    lineOpen_ = false;
    groupOpen_ = false;
    if (!connection_) {
        return;
    }
    connection_->endHeld();
    // The next lookup tests the database version again instead of relying on a test made during
    // the dry run.
    lookups_.checked = false;
}

// Does not open a shared read transaction as readRow does: outside a line or an edit the query
// stands alone and sees the latest journal. On NotFound run is left as it was.
DbCode SqliteStore::readRun(const char* sql, const std::function<void(Query&)>& bind, DbRun& run) {
    Query query(*connection_, sql);
    bind(query);
    const int rc = query.step();
    if (rc == SQLITE_DONE) {
        return dbcode::NotFound;
    }
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    run = DbRun{};
    run.id = query.integer(0);
    CopyText(query.text(1), run.sha256, sizeof run.sha256);
    // Undoes the cast made when binding: a 64-bit value with all bits set is stored as -1 and
    // comes back as 18446744073709551615. The device and inode numbers make the same round trip.
    run.size = static_cast<std::uint64_t>(query.integer(2));
    CopyText(query.text(3), run.name, sizeof run.name);
    run.lastLine = static_cast<std::uint32_t>(query.integer(4));
    run.lineCount = static_cast<std::uint32_t>(query.integer(5));
    run.errorCount = static_cast<std::uint32_t>(query.integer(6));
    run.logSize = static_cast<std::uint64_t>(query.integer(7));
    run.startedAt = query.integer(8);
    run.updatedAt = query.integer(9);
    // The select turns NULL into 0, so 0 stands for a run that is not finished; kRunEndSql makes
    // the opposite change when it writes.
    run.finishedAt = query.integer(10);
    CopyText(query.text(11), run.host, sizeof run.host);
    run.pid = static_cast<std::int32_t>(query.integer(12));
    run.fileDevice = static_cast<std::uint64_t>(query.integer(13));
    run.fileInode = static_cast<std::uint64_t>(query.integer(14));
    run.fileMtimeNs = query.integer(15);
    run.fileCtimeNs = query.integer(16);
    run.backedUpAt = query.integer(17);
    run.kind = DbRunKind_FromName(query.text(18).c_str());
    return dbcode::Ok;
}

// An unfinished run comes first, because finished_at IS NOT NULL is 0 for it and 1 for the others.
// With runs finished at 100 and 200 and one unfinished, the answer is the unfinished one; without
// that, it is the one from 200.
DbCode SqliteStore::runFind(std::string_view sha256, std::uint64_t size, DbRun& run) {
    return readRun(
        kRunFindSql,
        [&](Query& query) {
            query.bind(1, sha256);
            query.bind(2, static_cast<std::int64_t>(size));
        },
        run);
}

DbCode SqliteStore::runFindFile(std::uint64_t device, std::uint64_t inode, DbRun& run) {
    return readRun(
        kRunFindFileSql,
        [&](Query& query) {
            query.bind(1, static_cast<std::int64_t>(device));
            query.bind(2, static_cast<std::int64_t>(inode));
        },
        run);
}

DbCode SqliteStore::runRejects(std::int64_t runId, std::uint32_t afterLine, std::size_t limit,
                               std::vector<DbReject>& rejects) {
    Query query(*connection_, kRejectReadSql);
    query.bind(1, runId);
    query.bind(2, std::int64_t{afterLine});
    query.bind(3, static_cast<std::int64_t>(limit));
    int rc = SQLITE_ROW;
    while ((rc = query.step()) == SQLITE_ROW) {
        // Rows read before a failure stay in the vector, so the caller should use them only when
        // the result is Ok.
        rejects.push_back({static_cast<std::uint32_t>(query.integer(0)),
                           static_cast<std::uint16_t>(query.integer(1))});
    }
    return rc == SQLITE_DONE ? dbcode::Ok : fail(rc);
}

// The insert takes its run id from a select that matches only the claimed run, so a lost claim
// stores nothing and gives a change count of 0. A second entry for the same line replaces the
// message of the first.
DbCode SqliteStore::runReject(const DbRun& run, std::uint32_t line, std::uint16_t message,
                              StoreResult& result) {
    return journalSteps({{kRejectInsertSql,
                          [&](Query& query) {
                              query.bind(1, run.id);
                              query.bind(2, std::int64_t{line});
                              query.bind(3, std::int64_t{message});
                              query.bind(4, std::string_view(run.host));
                              query.bind(5, std::int64_t{run.pid});
                          }}},
                        result);
}

DbCode SqliteStore::runDropRejects(const DbRun& run, std::uint32_t afterLine, StoreResult& result) {
    const auto bind = [&](Query& query) { BindDrop(query, run.id, afterLine, run); };
    // The claim step comes first because the result is that of the first step: 1 while the run is
    // claimed, even if there were no entries to delete. The count of the delete alone could not
    // tell that case from a lost claim.
    return journalSteps({{kRunClaimedSql, bind}, {kRejectDropSql, bind}}, result);
}

DbCode SqliteStore::runBackedUp(const DbRun& run, StoreResult& result) {
    return journalSteps({{kRunBackedUpSql,
                          [&](Query& query) {
                              query.bind(1, run.backedUpAt);
                              query.bind(2, run.id);
                          }}},
                        result);
}

// The claim is tested in the statements, so result.changes tells whether the write took hold. seen
// is used for a take-over only, and must not be null then.
DbCode SqliteStore::runWrite(RunWrite write, const DbRun& run, const DbRun* seen,
                             StoreResult& result) {
    const char* sql = nullptr;
    std::function<void(Query&)> bind;
    switch (write) {
        case RunWrite::Insert:
            sql = kRunInsertSql;
            bind = [&](Query& query) { BindClaim(query, run); };
            break;
        case RunWrite::TakeOver:
            sql = kRunTakeOverSql;
            bind = [&](Query& query) {
                BindClaim(query, run);
                // These four values identify the claim that is to be replaced, as the caller last
                // read it; the ones bound before them are the new claim.
                query.bind(12, seen->id);
                query.bind(13, std::string_view(seen->host));
                query.bind(14, std::int64_t{seen->pid});
                query.bind(15, seen->updatedAt);
            };
            break;
        case RunWrite::Progress:
            sql = kRunProgressSql;
            bind = [&](Query& query) {
                query.bind(1, std::int64_t{run.lastLine});
                query.bind(2, std::int64_t{run.lineCount});
                query.bind(3, std::int64_t{run.errorCount});
                query.bind(4, static_cast<std::int64_t>(run.logSize));
                query.bind(5, run.updatedAt);
                query.bind(6, run.id);
                query.bind(7, std::string_view(run.host));
                query.bind(8, std::int64_t{run.pid});
            };
            break;
        case RunWrite::End:
            sql = kRunEndSql;
            bind = [&](Query& query) {
                query.bind(1, std::int64_t{run.lineCount});
                query.bind(2, std::int64_t{run.errorCount});
                query.bind(3, run.updatedAt);
                query.bind(4, run.finishedAt);
                query.bind(5, run.id);
                query.bind(6, std::string_view(run.host));
                query.bind(7, std::int64_t{run.pid});
            };
            break;
    }
    std::vector<JournalStep> steps{{sql, bind}};
    if (write == RunWrite::TakeOver) {
        // Entries of lines after the one done belong to an attempt that is over.
        steps.push_back(
            {kRejectDropSql, [&](Query& query) { BindDrop(query, seen->id, run.lastLine, run); }});
    }
    return journalSteps(steps, result);
}

// Runs the steps as one unit: outside a line or group in a write transaction of its own, inside
// one as part of it. The result is that of the first step, which carries the claim check when
// there is one.
DbCode SqliteStore::journalSteps(const std::vector<JournalStep>& steps, StoreResult& result) {
    if (writesHeld()) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            StoreResult own;
            if (const DbCode code = stepHeld(steps[i].sql, steps[i].bind, own);
                code != dbcode::Ok) {
                // Steps already done stay in the open transaction; rolling back the line or the
                // group removes them.
                return code;
            }
            if (i == 0) {
                result = own;
            }
        }
        return dbcode::Ok;
    }
    connection_->rollback();  // a read transaction left by the last edit's reads
    // Takes the write lock before the first step, on the latest data, so no read has to be
    // upgraded and no retry like storeRow's is needed.
    int rc = connection_->beginWrite();
    for (std::size_t i = 0; rc == SQLITE_OK && i < steps.size(); ++i) {
        Query query(*connection_, steps[i].sql);
        steps[i].bind(query);
        rc = query.step();
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        // Read at once, since the next step would replace both values on the connection.
        if (i == 0) {
            result.changes = sqlite3_changes64(connection_->handle());
            result.rowId = sqlite3_last_insert_rowid(connection_->handle());
        }
    }
    if (rc == SQLITE_OK) {
        rc = connection_->commit();
    }
    if (rc != SQLITE_OK) {
        const DbCode code = fail(rc);
        connection_->rollback();
        return code;
    }
    return dbcode::Ok;
}

// Outside a line or group each statement is committed on its own, so after a failure the entries
// of earlier statements remain. Inside one, they are kept or undone together with the change they
// describe.
DbCode SqliteStore::historyWrite(const std::vector<HistoryRow>& rows) {
    // Full statements of kHistoryRowsPerStatement entries, then one entry a statement.
    static const std::string kMany = HistoryInsertSql(kHistoryRowsPerStatement, '?');
    static const std::string kOne = HistoryInsertSql(1, '?');
    std::size_t next = 0;
    while (next < rows.size()) {
        // Two statement texts cover every length: two rows more than a full statement holds give
        // one full statement and two single ones. With no rows, nothing is written and the result
        // is Ok.
        const std::size_t count =
            rows.size() - next >= kHistoryRowsPerStatement ? kHistoryRowsPerStatement : 1;
        StoreResult result;
        const DbCode code = storeRow(
            count == 1 ? kOne.c_str() : kMany.c_str(),
            [&](Query& query) {
                for (std::size_t r = 0; r < count; ++r) {
                    const HistoryRow& row = rows[next + r];
                    // Each row takes the next kHistoryColumns parameters, so the second row starts
                    // at kHistoryColumns + 1. SQLite counts parameters from 1, hence the + 1 on
                    // the first column.
                    const int base = static_cast<int>(r) * kHistoryColumns;
                    query.bind(base + 1, row.runId);
                    query.bind(base + 2, std::int64_t{row.line});
                    query.bind(base + 3, row.at);
                    query.bind(base + 4, std::int64_t{static_cast<std::int16_t>(row.action)});
                    query.bind(base + 5, std::int64_t{static_cast<std::int16_t>(row.record)});
                    query.bind(base + 6, std::string_view(row.subject));
                    query.bind(base + 7, row.idType ? std::optional<std::int64_t>(*row.idType)
                                                    : std::nullopt);
                    query.bind(base + 8, row.idNumber ? std::optional<std::int64_t>(*row.idNumber)
                                                      : std::nullopt);
                    query.bind(base + 9, std::string_view(row.changes));
                    query.bind(base + 10, row.secret);
                }
            },
            result);
        if (code != dbcode::Ok) {
            return code;
        }
        // Moved on only after success, as the bind function above reads next by reference and may
        // run a second time inside storeRow.
        next += count;
    }
    return dbcode::Ok;
}

// Reads through the shared transaction, so the list fits the person record selected in the same
// edit. IDs are appended in order of type and number; their row ids and versions are dropped, so
// the list cannot serve as the origin of an update.
DbCode SqliteStore::idsOfOwner(std::int64_t owner, std::vector<IdRecord>& ids) {
    if (const DbCode code = beginRead(); code != dbcode::Ok) {
        return code;
    }
    Query query(*connection_, kIdsOfOwnerSql);
    query.bind(1, owner);
    int rc = SQLITE_ROW;
    while ((rc = query.step()) == SQLITE_ROW) {
        IdRecord id;
        StoredRow row;
        ReadId(query, id, row);
        ids.push_back(std::move(id));
    }
    return rc == SQLITE_DONE ? dbcode::Ok : fail(rc);
}

// Deletes all entries before the first one at or after the given time. With times 10, 20 and 30
// under ids 1 to 3, a limit of 20 deletes id 1; a limit of 40 finds no recent entry, so max(id) +
// 1 is 4 and all three go. An empty table deletes nothing.
DbCode SqliteStore::historyPrune(std::int64_t before, StoreResult& result) {
    return journalSteps({{kHistoryPruneSql, [&](Query& query) { query.bind(1, before); }}}, result);
}
