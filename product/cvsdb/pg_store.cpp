#include "product/cvsdb/pg_store.h"
#include "product/cvsdb/history_codec.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "product/cvsdb/pg_connection.h"
#include "product/cvsdb/pg_migration.h"
#include "product/cvsdb/pg_schema.h"

namespace {

// How many journal entries wait at most to be sent: a pipeline that long stays far below what the
// socket buffers hold of the server's answers, so that sending never waits for reading.
constexpr std::size_t kPendingEntriesRoom = 256;

const char* const kEncodingSql =
    "SELECT pg_encoding_to_char(encoding) FROM pg_database "
    "WHERE datname = current_database()";
const char* const kSupervisorHashSql = "SELECT password_hash FROM supervisor WHERE id = 1";
const char* const kListFirstSql = "SELECT name FROM person ORDER BY name LIMIT 1";
const char* const kListNextSql = "SELECT name FROM person WHERE name > $1 ORDER BY name LIMIT 1";

const char* const kPersonSelectSql =
    "SELECT id, name, pcode, department_id, access_level_id, user_group_id, language_id, "
    "area_access1, area_access2, password_hash, comment, version FROM person WHERE name = $1";
// Inside a line a select locks its row until the line ends, as the line's write lock does on
// SQLite: a second line that wants the same record waits, then reads it as the first one left it.
const char* const kPersonSelectInLineSql =
    "SELECT id, name, pcode, department_id, access_level_id, user_group_id, language_id, "
    "area_access1, area_access2, password_hash, comment, version FROM person WHERE name = $1 "
    "FOR UPDATE";
const char* const kNameHolderSql = "SELECT id FROM person WHERE name = $1";
const char* const kPcodeHolderSql = "SELECT id FROM person WHERE pcode = $1";
const char* const kPersonInsertSql =
    "INSERT INTO person (name, pcode, department_id, access_level_id, user_group_id, "
    "language_id, area_access1, area_access2, password_hash, comment, version) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, 1) RETURNING id";
const char* const kPersonUpdateSql =
    "UPDATE person SET name = $1, pcode = $2, department_id = $3, access_level_id = $4, "
    "user_group_id = $5, language_id = $6, area_access1 = $7, area_access2 = $8, "
    "password_hash = $9, comment = $10, version = version + 1 WHERE id = $11 AND version = $12";
const char* const kPersonDeleteSql = "DELETE FROM person WHERE id = $1 AND version = $2";

// One look-up statement per lookup table, in the order of LookupTable.
const char* const kLookupSql[] = {
    "SELECT id FROM department WHERE name = $1",
    "SELECT id FROM access_level WHERE name = $1",
    "SELECT id FROM user_group WHERE name = $1",
    "SELECT id FROM language WHERE name = $1",
};
// In a group a name that is found stays locked until the group ends, so that nobody removes or
// renames it meanwhile and the group's cached answer stays true.
const char* const kLookupLockSql[] = {
    "SELECT id FROM department WHERE name = $1 FOR KEY SHARE",
    "SELECT id FROM access_level WHERE name = $1 FOR KEY SHARE",
    "SELECT id FROM user_group WHERE name = $1 FOR KEY SHARE",
    "SELECT id FROM language WHERE name = $1 FOR KEY SHARE",
};

// Transaction control. A line inside a group or a dry run is the savepoint "line", a group inside
// a dry run the savepoint "grp", and a write inside any of them the savepoint "line_write".
const char* const kBeginSql = "BEGIN";
const char* const kCommitSql = "COMMIT";
const char* const kRollbackSql = "ROLLBACK";
const char* const kLineSavepointSql = "SAVEPOINT line";
const char* const kLineReleaseSql = "RELEASE SAVEPOINT line";
const char* const kLineRollbackSql = "ROLLBACK TO SAVEPOINT line";
const char* const kGroupSavepointSql = "SAVEPOINT grp";
const char* const kGroupReleaseSql = "RELEASE SAVEPOINT grp";
const char* const kGroupRollbackSql = "ROLLBACK TO SAVEPOINT grp";
const char* const kWriteSavepointSql = "SAVEPOINT line_write";
const char* const kWriteReleaseSql = "RELEASE SAVEPOINT line_write";
const char* const kWriteRollbackSql = "ROLLBACK TO SAVEPOINT line_write";

const char* const kIdSelectSql =
    "SELECT i.id, i.person_id, p.name, i.type, i.number, i.pin, i.validity, i.valid_from, "
    "i.valid_to, i.version FROM person_id i JOIN person p ON p.id = i.person_id "
    "WHERE i.number = $1 AND i.type = $2";
const char* const kIdSelectInLineSql =
    "SELECT i.id, i.person_id, p.name, i.type, i.number, i.pin, i.validity, i.valid_from, "
    "i.valid_to, i.version FROM person_id i JOIN person p ON p.id = i.person_id "
    "WHERE i.number = $1 AND i.type = $2 FOR UPDATE OF i";
const char* const kOwnerSql = "SELECT id, name FROM person WHERE name = $1";
const char* const kPairHolderSql = "SELECT id FROM person_id WHERE type = $1 AND number = $2";
const char* const kIdInsertSql =
    "INSERT INTO person_id (person_id, type, number, pin, validity, valid_from, valid_to, "
    "version) VALUES ($1, $2, $3, $4, $5, $6, $7, 1) RETURNING id";
const char* const kIdUpdateSql =
    "UPDATE person_id SET person_id = $1, type = $2, number = $3, pin = $4, validity = $5, "
    "valid_from = $6, valid_to = $7, version = version + 1 WHERE id = $8 AND version = $9";
const char* const kIdDeleteSql = "DELETE FROM person_id WHERE id = $1 AND version = $2";

// A device or an inode number is stored as the 64-bit integer of its bits.
const char* const kRunFindSql =
    "SELECT id, sha256, size, name, last_line, line_count, error_count, log_size, started_at, "
    "updated_at, coalesce(finished_at, 0), host, pid, file_device, file_inode, file_mtime_ns, "
    "file_ctime_ns, coalesce(backed_up_at, 0), kind FROM run WHERE sha256 = $1 AND size = $2 "
    "ORDER BY finished_at IS NOT NULL, finished_at DESC, id DESC LIMIT 1";
const char* const kRunFindFileSql =
    "SELECT id, sha256, size, name, last_line, line_count, error_count, log_size, started_at, "
    "updated_at, coalesce(finished_at, 0), host, pid, file_device, file_inode, file_mtime_ns, "
    "file_ctime_ns, coalesce(backed_up_at, 0), kind FROM run WHERE file_device = $1 AND "
    "file_inode = $2 AND finished_at IS NOT NULL ORDER BY finished_at DESC, id DESC LIMIT 1";
const char* const kRunInsertSql =
    "INSERT INTO run (sha256, size, name, last_line, line_count, error_count, log_size, "
    "started_at, updated_at, finished_at, host, pid, file_device, file_inode, file_mtime_ns, "
    "file_ctime_ns, kind) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, NULL, $10, $11, $12, $13, "
    "$14, $15, $16) RETURNING id";
// A take-over also removes the rejected lines after the line done, in the same statement: they
// belong to an attempt that is over. Its answer is the number of runs taken over.
const char* const kRunTakeOverSql =
    "WITH taken AS (UPDATE run SET name = $1, last_line = $2, line_count = $3, "
    "error_count = $4, log_size = $5, started_at = $6, updated_at = $7, host = $8, pid = $9, "
    "file_device = $14, file_inode = $15, file_mtime_ns = $16, file_ctime_ns = $17 "
    "WHERE id = $10 AND finished_at IS NULL AND host = $11 AND pid = $12 AND updated_at = $13 "
    "RETURNING id), dropped AS (DELETE FROM run_reject WHERE run_id IN (SELECT id FROM taken) "
    "AND line > $2) SELECT count(*) FROM taken";
const char* const kRunProgressSql =
    "UPDATE run SET last_line = $1, line_count = $2, error_count = $3, log_size = $4, "
    "updated_at = $5 WHERE id = $6 AND host = $7 AND pid = $8 AND finished_at IS NULL";
const char* const kRunEndSql =
    "UPDATE run SET line_count = $1, error_count = $2, updated_at = $3, "
    "finished_at = nullif($4::bigint, 0), pid = 0 WHERE id = $5 AND host = $6 AND pid = $7 AND "
    "finished_at IS NULL";
const char* const kRunBackedUpSql =
    "UPDATE run SET backed_up_at = $1 WHERE id = $2 AND finished_at IS NOT NULL";
// The rejected lines: each entry written only while its run is claimed.
const char* const kRejectInsertSql =
    "INSERT INTO run_reject (run_id, line, message) SELECT id, $2, $3 FROM run WHERE id = $1 AND "
    "host = $4 AND pid = $5 AND finished_at IS NULL "
    "ON CONFLICT (run_id, line) DO UPDATE SET message = excluded.message";
// The same entry when it waits to be sent with the next statement (a group outside a line): a
// run that is not claimed any more gives no run id, so the statement fails on the server and the
// group with it.
const char* const kRejectPendingSql =
    "INSERT INTO run_reject (run_id, line, message) VALUES ((SELECT id FROM run WHERE id = $1 AND "
    "host = $4 AND pid = $5 AND finished_at IS NULL), $2, $3) "
    "ON CONFLICT (run_id, line) DO UPDATE SET message = excluded.message";
// The entries after a line, removed only while the run is claimed; the claim's row counts as
// the statement's answer (0: not claimed).
const char* const kRejectDropSql =
    "WITH claimed AS (SELECT id FROM run WHERE id = $1 AND host = $3 AND pid = $4 AND "
    "finished_at IS NULL FOR UPDATE), dropped AS (DELETE FROM run_reject WHERE run_id IN "
    "(SELECT id FROM claimed) AND line > $2) SELECT count(*) FROM claimed";
// The change history.
const char* const kIdsOfOwnerSql =
    "SELECT i.id, i.person_id, p.name, i.type, i.number, i.pin, i.validity, i.valid_from, "
    "i.valid_to, i.version FROM person_id i JOIN person p ON p.id = i.person_id "
    "WHERE i.person_id = $1 ORDER BY i.type, i.number";
// Entries are recorded in time order: the old ones are those before the first recent one.
const char* const kHistoryPruneSql =
    "DELETE FROM history WHERE id < coalesce((SELECT id FROM history WHERE at >= $1 ORDER BY id "
    "LIMIT 1), (SELECT coalesce(max(id), 0) + 1 FROM history))";
const char* const kRejectReadSql =
    "SELECT line, message FROM run_reject WHERE run_id = $1 AND line > $2 ORDER BY line LIMIT $3";

std::vector<PgParam> PersonFields(const PersonRecord& person) {
    return {person.name,
            person.pcode,
            person.department,
            person.accessLevel,
            person.userGroup,
            person.language,
            std::int64_t{person.areaAccess1},
            std::int64_t{person.areaAccess2},
            person.passwordHash,
            person.comment};
}

// Only a complete record is stored (the rules check it).
std::vector<PgParam> IdFields(const IdRecord& id) {
    return {id.owner.value_or(0),
            std::int64_t{id.type.value_or(0)},
            std::int64_t{id.number.value_or(0)},
            id.pin,
            std::int64_t{id.validity},
            std::int64_t{id.validFrom},
            std::int64_t{id.validTo}};
}

void CopyText(const std::string& text, char* out, std::size_t room) {
    std::snprintf(out, room, "%s", text.c_str());
}

}  // namespace

PgStore::PgStore(std::string conninfo, int busyTimeoutMs, CvsdbAccess access)
    : conninfo_(std::move(conninfo)), busyTimeoutMs_(busyTimeoutMs), access_(access) {}

PgStore::~PgStore() = default;

DbCode PgStore::fail(DbCode code) {
    lastError_ = connection_->lastError();
    return code;
}

DbCode PgStore::failWith(DbCode code, std::string description) {
    lastError_ = std::move(description);
    return code;
}

DbCode PgStore::open(std::string& reason) {
    std::unique_ptr<PgConnection> connection;
    if (const DbCode code =
            PgConnection::Connect(conninfo_, busyTimeoutMs_, connection, reason, access_);
        code != dbcode::Ok) {
        return code;
    }
    PgResult result;
    if (connection->run(kEncodingSql, {}, result) != dbcode::Ok) {
        reason = fmt::format("{}: {}", connection->describe(), connection->lastError());
        return cvsdbcode::CannotOpen;
    }
    if (result.rows() != 1 || result.text(0, 0) != "UTF8") {
        reason = fmt::format("{} is not in the encoding UTF8", connection->describe());
        return cvsdbcode::CannotOpen;
    }
    if (const DbCode code = Pg_PrepareSchema(*connection, access_, reason); code != dbcode::Ok) {
        return code;
    }
    // The statements that end a line, a write or a group are ready before any of them fails.
    for (const char* control :
         {kBeginSql, kCommitSql, kLineSavepointSql, kLineReleaseSql, kLineRollbackSql,
          kGroupSavepointSql, kGroupReleaseSql, kGroupRollbackSql, kWriteSavepointSql,
          kWriteReleaseSql, kWriteRollbackSql}) {
        if (connection->prepare(control) != dbcode::Ok) {
            reason = fmt::format("{}: {}", connection->describe(), connection->lastError());
            return cvsdbcode::CannotOpen;
        }
    }
    connection_ = std::move(connection);
    return dbcode::Ok;
}

bool PgStore::transactionOpen() const {
    if (lineOpen_ || groupOpen_) {
        return true;
    }
    // The dry run's own transaction is not counted, as on SQLite: only what is open inside it.
    return !dryRun_ && connection_ && connection_->inTransaction();
}

const char* PgStore::openPart() const {
    if (lineOpen_) {
        return "the line";
    }
    return groupOpen_ ? "the group" : "the dry run";
}

DbCode PgStore::checkLine() {
    if (!lineOpen_ && !groupOpen_ && !dryRun_) {
        return dbcode::Ok;
    }
    if (!broken_.empty()) {
        return failWith(cvsdbcode::Failed, fmt::format("{} was undone by an earlier failure ({})",
                                                       openPart(), broken_));
    }
    if (transactionSent_ && PQtransactionStatus(connection_->handle()) != PQTRANS_INTRANS) {
        return failWith(cvsdbcode::Failed,
                        fmt::format("{} was undone by an earlier failure", openPart()));
    }
    return dbcode::Ok;
}

std::size_t PgStore::pendingEntries() const {
    return static_cast<std::size_t>(
        std::count_if(pending_.begin(), pending_.end(),
                      [](const Pending& entry) { return entry.kind == PendingKind::RejectEntry; }));
}

bool PgStore::pending(const char* sql) const {
    for (const Pending& entry : pending_) {
        if (entry.sql == sql) {
            return true;
        }
    }
    return false;
}

DbCode PgStore::pendingFailed(const Pending& entry, DbCode code) {
    (void)fail(code);
    const char* what = "";
    switch (entry.kind) {
        case PendingKind::Begin:
            what = "the transaction cannot begin";
            break;
        case PendingKind::LineSavepoint:
            what = "the line's savepoint cannot be set";
            break;
        case PendingKind::GroupSavepoint:
            what = "the group's savepoint cannot be set";
            break;
        case PendingKind::LineRelease:
            what = "a line kept in the group cannot be released into it";
            break;
        case PendingKind::RejectEntry:
            what = "a rejected line's journal entry cannot be written (is the run still claimed?)";
            break;
    }
    broken_ = fmt::format("{}: {}", what, lastError_);
    // What holds the lines can no longer be trusted to hold exactly the kept ones: a group is
    // undone whole (its commit fails), a dry run keeps failing until its end.
    if (groupOpen_ && !dryRun_) {
        pending_.clear();
        if (connection_->inTransaction()) {
            (void)connection_->exec(kRollbackSql);
        }
    }
    return failWith(cvsdbcode::Failed, broken_);
}

DbCode PgStore::control(const char* sql) {
    return statement(sql, {}, nullptr, false);
}

DbCode PgStore::statement(const char* sql, const std::vector<PgParam>& params, PgResult* result,
                          bool savepoint) {
    // Prepared before anything pending is sent (the statements of transaction control were
    // prepared when the database opened), so that a statement that cannot even be prepared
    // leaves what is pending as it was.
    if (const DbCode code = connection_->prepare(sql); code != dbcode::Ok) {
        return fail(code);
    }
    for (int attempt = 0;; ++attempt) {
        // Whatever is pending goes first, in the same round trip.
        const std::vector<Pending> sent = std::move(pending_);
        pending_.clear();
        std::vector<PgConnection::Step> steps;
        steps.reserve(sent.size() + 3);
        for (const Pending& entry : sent) {
            steps.push_back(
                {entry.sql, entry.kind == PendingKind::RejectEntry ? &entry.params : nullptr});
        }
        const std::size_t controls = steps.size();
        if (savepoint) {
            steps.push_back({kWriteSavepointSql});
        }
        const std::size_t own = steps.size();
        steps.push_back({sql, &params, result});
        if (savepoint) {
            steps.push_back({kWriteReleaseSql});
        }
        for (const Pending& entry : sent) {
            if (entry.kind == PendingKind::Begin) {
                transactionSent_ = true;
            }
        }
        std::size_t failed = 0;
        const DbCode code = connection_->batch(steps, failed);
        if (code == dbcode::Ok) {
            return code;
        }
        if (failed < controls) {
            return pendingFailed(sent[failed], code);
        }
        if (failed < own) {
            // The write's savepoint: the line's transaction is no longer usable.
            return fail(connection_->retryable() ? dbcode::Busy : cvsdbcode::Failed);
        }
        if (failed > own) {
            return fail(cvsdbcode::Failed);  // the write's savepoint cannot be released
        }
        // One statement outside a transaction, or one in its own savepoint, may run again.
        const bool retry = connection_->retryable() && attempt + 1 < kPgRetries &&
                           (savepoint || !connection_->inTransaction());
        (void)fail(code);  // the description first: the rollback would replace it
        const std::string description = lastError_;
        if (savepoint) {
            std::size_t ignored = 0;
            if (connection_->batch({{kWriteRollbackSql}, {kWriteReleaseSql}}, ignored) !=
                dbcode::Ok) {
                return failWith(code, description);
            }
        }
        if (!retry) {
            return failWith(code, description);
        }
    }
}

DbCode PgStore::read(const char* sql, const std::vector<PgParam>& params, PgResult& result) {
    if (const DbCode code = checkLine(); code != dbcode::Ok) {
        return code;
    }
    return statement(sql, params, &result, false);
}

DbCode PgStore::lockingRead(const char* sql, const std::vector<PgParam>& params, PgResult& result) {
    if (const DbCode code = checkLine(); code != dbcode::Ok) {
        return code;
    }
    // Inside a line, a group or a dry run, in a savepoint of its own, so that a lock not granted
    // in time leaves the rest as it was.
    return statement(sql, params, &result, writesHeld());
}

DbCode PgStore::write(const char* sql, const std::vector<PgParam>& params, PgResult& result) {
    if (const DbCode code = checkLine(); code != dbcode::Ok) {
        return code;
    }
    // A line's write fails the line (see above); outside a line a group or a dry run goes on
    // after a failed write, so there it has a savepoint of its own; outside them one statement
    // is one transaction.
    return statement(sql, params, &result, !lineOpen_ && writesHeld());
}

DbCode PgStore::supervisorHash(std::optional<std::string>& hash) {
    PgResult result;
    if (const DbCode code = read(kSupervisorHashSql, {}, result); code != dbcode::Ok) {
        return code;
    }
    hash = result.rows() > 0 ? std::optional<std::string>(result.text(0, 0)) : std::nullopt;
    return dbcode::Ok;
}

DbCode PgStore::nextName(const std::optional<std::string>& after,
                         std::optional<std::string>& name) {
    PgResult result;
    const DbCode code =
        after ? read(kListNextSql, {*after}, result) : read(kListFirstSql, {}, result);
    if (code != dbcode::Ok) {
        return code;
    }
    name = result.rows() > 0 ? std::optional<std::string>(result.text(0, 0)) : std::nullopt;
    return dbcode::Ok;
}

DbCode PgStore::selectPerson(std::string_view name, PersonRecord& person, StoredRow& row) {
    PgResult result;
    const DbCode code = lineOpen_ ? lockingRead(kPersonSelectInLineSql, {name}, result)
                                  : read(kPersonSelectSql, {name}, result);
    if (code != dbcode::Ok) {
        return code;
    }
    if (result.rows() == 0) {
        return dbcode::NotFound;
    }
    row.rowId = result.integer(0, 0);
    person.name = result.text(0, 1);
    person.pcode = result.optionalText(0, 2);
    person.department = result.optionalInteger(0, 3);
    person.accessLevel = result.optionalInteger(0, 4);
    person.userGroup = result.optionalInteger(0, 5);
    person.language = result.optionalInteger(0, 6);
    person.areaAccess1 = static_cast<std::int16_t>(result.integer(0, 7));
    person.areaAccess2 = static_cast<std::int16_t>(result.integer(0, 8));
    person.passwordHash = result.optionalText(0, 9);
    person.comment = result.text(0, 10);
    row.version = result.integer(0, 11);
    return dbcode::Ok;
}

DbCode PgStore::selectId(std::int32_t number, std::int16_t type, IdRecord& id, StoredRow& row) {
    PgResult result;
    const std::vector<PgParam> key = {std::int64_t{number}, std::int64_t{type}};
    const DbCode code =
        lineOpen_ ? lockingRead(kIdSelectInLineSql, key, result) : read(kIdSelectSql, key, result);
    if (code != dbcode::Ok) {
        return code;
    }
    if (result.rows() == 0) {
        return dbcode::NotFound;
    }
    row.rowId = result.integer(0, 0);
    id.owner = result.integer(0, 1);
    id.ownerName = result.text(0, 2);
    id.type = static_cast<std::int16_t>(result.integer(0, 3));
    id.number = static_cast<std::int32_t>(result.integer(0, 4));
    id.pin = result.text(0, 5);
    id.validity = static_cast<std::int16_t>(result.integer(0, 6));
    id.validFrom = static_cast<TimeValue>(result.integer(0, 7));
    id.validTo = static_cast<TimeValue>(result.integer(0, 8));
    row.version = result.integer(0, 9);
    return dbcode::Ok;
}

DbCode PgStore::holder(const char* sql, const std::vector<PgParam>& params,
                       std::optional<std::int64_t>& rowId) {
    PgResult result;
    if (const DbCode code = read(sql, params, result); code != dbcode::Ok) {
        return code;
    }
    rowId = result.rows() > 0 ? std::optional<std::int64_t>(result.integer(0, 0)) : std::nullopt;
    return dbcode::Ok;
}

DbCode PgStore::personWithName(std::string_view name, std::optional<std::int64_t>& rowId) {
    return holder(kNameHolderSql, {name}, rowId);
}

DbCode PgStore::personWithPcode(std::string_view pcode, std::optional<std::int64_t>& rowId) {
    return holder(kPcodeHolderSql, {pcode}, rowId);
}

DbCode PgStore::idWithTypeAndNumber(std::int16_t type, std::int32_t number,
                                    std::optional<std::int64_t>& rowId) {
    return holder(kPairHolderSql, {std::int64_t{type}, std::int64_t{number}}, rowId);
}

DbCode PgStore::owner(std::string_view name, std::optional<std::int64_t>& rowId,
                      std::string& storedName) {
    PgResult result;
    if (const DbCode code = read(kOwnerSql, {name}, result); code != dbcode::Ok) {
        return code;
    }
    rowId.reset();
    if (result.rows() > 0) {
        rowId = result.integer(0, 0);
        storedName = result.text(0, 1);
    }
    return dbcode::Ok;
}

DbCode PgStore::lookup(LookupTable table, std::string_view name, std::optional<std::int64_t>& id) {
    const int index = static_cast<int>(table);
    if (!groupOpen_) {
        return holder(kLookupSql[index], {name}, id);
    }
    // In a group: a name found once holds for the rest of the group (it is locked); a missing
    // one is asked for again, as another program may add it.
    auto& names = lookups_[static_cast<std::size_t>(index)];
    if (const auto found = names.find(name); found != names.end()) {
        id = found->second;
        return dbcode::Ok;
    }
    PgResult result;
    if (const DbCode code = lockingRead(kLookupLockSql[index], {name}, result);
        code != dbcode::Ok) {
        return code;
    }
    id.reset();
    if (result.rows() > 0) {
        id = result.integer(0, 0);
        names.emplace(std::string(name), *id);
    }
    return dbcode::Ok;
}

DbCode PgStore::storeRow(StoreChange change, std::vector<PgParam> fields,
                         const RowStatements& statements, const StoredRow& origin,
                         StoreResult& result) {
    PgResult rows;
    DbCode code = dbcode::Ok;
    if (change == StoreChange::Insert) {
        code = write(statements.insert, fields, rows);
    } else if (change == StoreChange::Update) {
        fields.emplace_back(origin.rowId);
        fields.emplace_back(origin.version);
        code = write(statements.update, fields, rows);
    } else {
        code = write(statements.remove, {origin.rowId, origin.version}, rows);
    }
    if (code == dbcode::Ok) {
        result.changes = rows.changes();
        result.rowId = change == StoreChange::Insert && rows.rows() > 0 ? rows.integer(0, 0) : 0;
    }
    return code;
}

DbCode PgStore::storePerson(StoreChange change, const PersonRecord& person, const StoredRow& origin,
                            StoreResult& result) {
    static const RowStatements kPerson{kPersonInsertSql, kPersonUpdateSql, kPersonDeleteSql};
    return storeRow(change,
                    change == StoreChange::Delete ? std::vector<PgParam>{} : PersonFields(person),
                    kPerson, origin, result);
}

DbCode PgStore::storeId(StoreChange change, const IdRecord& id, const StoredRow& origin,
                        StoreResult& result) {
    static const RowStatements kId{kIdInsertSql, kIdUpdateSql, kIdDeleteSql};
    return storeRow(change, change == StoreChange::Delete ? std::vector<PgParam>{} : IdFields(id),
                    kId, origin, result);
}

DbCode PgStore::beginLine() {
    if (groupOpen_ || dryRun_) {
        if (const DbCode code = checkLine(); code != dbcode::Ok) {
            return code;
        }
        // Set with the line's first statement: a line that never reaches the server costs
        // nothing.
        pending_.push_back({kLineSavepointSql, PendingKind::LineSavepoint, {}});
        lineOpen_ = true;
        return dbcode::Ok;
    }
    if (connection_->inTransaction()) {
        (void)connection_->exec(kRollbackSql);
    }
    broken_.clear();
    transactionSent_ = false;
    pending_.clear();
    pending_.push_back({kBeginSql, PendingKind::Begin, {}});
    lineOpen_ = true;
    return dbcode::Ok;
}

DbCode PgStore::commitLine() {
    if (const DbCode code = checkLine(); code != dbcode::Ok) {
        lineOpen_ = false;
        if (groupOpen_ || dryRun_) {
            // Only the line is lost: back to its savepoint, or the whole group when even that
            // fails.
            const std::string description = lastError_;
            (void)rollbackLine();
            return failWith(code, description);
        }
        endTransaction();
        return code;
    }
    lineOpen_ = false;
    if (groupOpen_ || dryRun_) {
        if (pending(kLineSavepointSql)) {
            // Nothing of the line reached the server.
            std::erase_if(pending_, [](const Pending& entry) {
                return entry.kind == PendingKind::LineSavepoint;
            });
            return dbcode::Ok;
        }
        // Released with the next statement. Should that fail, the group (or the dry run) is
        // undone whole and its later calls and its commit fail: the line is never kept alone.
        pending_.push_back({kLineReleaseSql, PendingKind::LineRelease, {}});
        return dbcode::Ok;
    }
    if (!transactionSent_) {
        endTransaction();  // the line sent nothing: there is nothing to commit
        return dbcode::Ok;
    }
    // In an aborted transaction COMMIT would answer as if it worked; checkLine() ruled that out.
    if (const DbCode code = control(kCommitSql); code != dbcode::Ok) {
        endTransaction();
        return code;
    }
    endTransaction();
    return dbcode::Ok;
}

void PgStore::endTransaction() {
    pending_.clear();
    if (connection_->inTransaction()) {
        (void)connection_->exec(kRollbackSql);
    }
    transactionSent_ = false;
    broken_.clear();
    for (auto& names : lookups_) {
        names.clear();
    }
}

DbCode PgStore::flush() {
    if (lineOpen_ || groupOpen_) {
        return failWith(cvsdbcode::LineMisuse, "dbFlush: a line or a group is open");
    }
    if (dryRun_) {
        return dbcode::Ok;  // a dry run commits nothing
    }
    const DbCode code = connection_->FlushCommits();
    return code == dbcode::Ok ? code : fail(code);
}

DbCode PgStore::rollbackLine() {
    lineOpen_ = false;
    if (!groupOpen_ && !dryRun_) {
        endTransaction();
        return dbcode::Ok;
    }
    // The line's look-ups may have taken locks that go with it.
    for (auto& names : lookups_) {
        names.clear();
    }
    if (pending(kLineSavepointSql)) {
        std::erase_if(pending_, [](const Pending& entry) {
            return entry.kind == PendingKind::LineSavepoint;
        });
        return dbcode::Ok;  // nothing of the line reached the server
    }
    if (!broken_.empty() || (transactionSent_ && !connection_->inTransaction())) {
        return dbcode::Ok;  // the group is gone already; its commit fails
    }
    // Back to the line's savepoint, which also gives up the row locks that the line took; the
    // lines before it stay in the group. This works in a transaction that a failed statement of
    // the line has aborted, too.
    std::size_t ignored = 0;
    if (connection_->batch({{kLineRollbackSql}, {kLineReleaseSql}}, ignored) != dbcode::Ok) {
        // The group cannot be trusted to hold only its kept lines: it is undone whole, and its
        // commit fails.
        const DbCode failure = fail(cvsdbcode::Failed);
        broken_ = lastError_;
        if (!dryRun_) {
            pending_.clear();
            if (connection_->inTransaction()) {
                (void)connection_->exec(kRollbackSql);
            }
        }
        return failure;
    }
    return dbcode::Ok;
}

void PgStore::undoGroup() {
    if (!dryRun_) {
        endTransaction();
        return;
    }
    // Inside a dry run only the group's savepoint is undone.
    for (auto& names : lookups_) {
        names.clear();
    }
    if (pending(kGroupSavepointSql)) {
        pending_.clear();  // nothing of the group reached the server
        return;
    }
    pending_.clear();
    std::size_t ignored = 0;
    if (broken_.empty() &&
        connection_->batch({{kGroupRollbackSql}, {kGroupReleaseSql}}, ignored) != dbcode::Ok) {
        broken_ = connection_->lastError();
    }
}

DbCode PgStore::beginGroup() {
    for (auto& names : lookups_) {
        names.clear();
    }
    if (dryRun_) {
        if (const DbCode code = checkLine(); code != dbcode::Ok) {
            return code;
        }
        pending_.push_back({kGroupSavepointSql, PendingKind::GroupSavepoint, {}});
        groupOpen_ = true;
        return dbcode::Ok;
    }
    endTransaction();
    // Sent with the group's first statement.
    pending_.push_back({kBeginSql, PendingKind::Begin, {}});
    groupOpen_ = true;
    return dbcode::Ok;
}

DbCode PgStore::commitGroup() {
    const DbCode lost = checkLine();
    groupOpen_ = false;
    if (lost != dbcode::Ok) {
        undoGroup();
        return lost;
    }
    // A journal entry that waits is sent with the commit, and fails it when it fails.
    const bool sent =
        pendingEntries() > 0 || (dryRun_ ? !pending(kGroupSavepointSql) : transactionSent_);
    if (!sent) {
        undoGroup();  // the group sent nothing: there is nothing to keep
        return dbcode::Ok;
    }
    // In an aborted transaction COMMIT would answer as if it worked; checkLine() ruled that out.
    // The release of the last line goes in the same round trip; should it fail, nothing of the
    // group is kept.
    if (const DbCode code = control(dryRun_ ? kGroupReleaseSql : kCommitSql); code != dbcode::Ok) {
        const std::string description = lastError_;
        if (dryRun_ && broken_.empty()) {
            broken_ = description;
        }
        undoGroup();
        return failWith(code, description);
    }
    if (!dryRun_) {
        endTransaction();
    } else {
        for (auto& names : lookups_) {
            names.clear();
        }
    }
    return dbcode::Ok;
}

void PgStore::rollbackGroup() {
    groupOpen_ = false;
    undoGroup();
}

DbCode PgStore::beginDryRun() {
    if (dryRun_) {
        return failWith(cvsdbcode::LineMisuse, "beginDryRun: a dry run is open already");
    }
    endTransaction();
    if (const DbCode code = connection_->exec(kBeginSql); code != dbcode::Ok) {
        return fail(code);
    }
    dryRun_ = true;
    transactionSent_ = true;
    return dbcode::Ok;
}

void PgStore::endDryRun() {
    lineOpen_ = false;
    groupOpen_ = false;
    dryRun_ = false;
    if (connection_) {
        endTransaction();  // undoes everything of the dry run
    }
}

namespace {

void ReadRun(const PgResult& result, DbRun& run) {
    run = DbRun{};
    run.id = result.integer(0, 0);
    CopyText(result.text(0, 1), run.sha256, sizeof run.sha256);
    run.size = static_cast<std::uint64_t>(result.integer(0, 2));
    CopyText(result.bytes(0, 3), run.name, sizeof run.name);
    run.lastLine = static_cast<std::uint32_t>(result.integer(0, 4));
    run.lineCount = static_cast<std::uint32_t>(result.integer(0, 5));
    run.errorCount = static_cast<std::uint32_t>(result.integer(0, 6));
    run.logSize = static_cast<std::uint64_t>(result.integer(0, 7));
    run.startedAt = result.integer(0, 8);
    run.updatedAt = result.integer(0, 9);
    run.finishedAt = result.integer(0, 10);
    CopyText(result.text(0, 11), run.host, sizeof run.host);
    run.pid = static_cast<std::int32_t>(result.integer(0, 12));
    run.fileDevice = static_cast<std::uint64_t>(result.integer(0, 13));
    run.fileInode = static_cast<std::uint64_t>(result.integer(0, 14));
    run.fileMtimeNs = result.integer(0, 15);
    run.fileCtimeNs = result.integer(0, 16);
    run.backedUpAt = result.integer(0, 17);
    run.kind = DbRunKind_FromName(result.text(0, 18).c_str());
}

// The identity fields of a claim, in the order of the claim statements' last parameters.
void AddFileFields(std::vector<PgParam>& params, const DbRun& run) {
    params.emplace_back(static_cast<std::int64_t>(run.fileDevice));
    params.emplace_back(static_cast<std::int64_t>(run.fileInode));
    params.emplace_back(run.fileMtimeNs);
    params.emplace_back(run.fileCtimeNs);
}

}  // namespace

DbCode PgStore::runFind(std::string_view sha256, std::uint64_t size, DbRun& run) {
    PgResult result;
    if (const DbCode code = read(kRunFindSql, {sha256, static_cast<std::int64_t>(size)}, result);
        code != dbcode::Ok) {
        return code;
    }
    if (result.rows() == 0) {
        return dbcode::NotFound;
    }
    ReadRun(result, run);
    return dbcode::Ok;
}

DbCode PgStore::runFindFile(std::uint64_t device, std::uint64_t inode, DbRun& run) {
    PgResult result;
    if (const DbCode code =
            read(kRunFindFileSql,
                 {static_cast<std::int64_t>(device), static_cast<std::int64_t>(inode)}, result);
        code != dbcode::Ok) {
        return code;
    }
    if (result.rows() == 0) {
        return dbcode::NotFound;
    }
    ReadRun(result, run);
    return dbcode::Ok;
}

DbCode PgStore::runRejects(std::int64_t runId, std::uint32_t afterLine, std::size_t limit,
                           std::vector<DbReject>& rejects) {
    PgResult result;
    if (const DbCode code =
            read(kRejectReadSql, {runId, std::int64_t{afterLine}, static_cast<std::int64_t>(limit)},
                 result);
        code != dbcode::Ok) {
        return code;
    }
    for (int row = 0; row < result.rows(); ++row) {
        rejects.push_back({static_cast<std::uint32_t>(result.integer(row, 0)),
                           static_cast<std::uint16_t>(result.integer(row, 1))});
    }
    return dbcode::Ok;
}

DbCode PgStore::runReject(const DbRun& run, std::uint32_t line, std::uint16_t message,
                          StoreResult& result) {
    if (groupOpen_ && !lineOpen_ && pendingEntries() < kPendingEntriesRoom) {
        // In a group outside a line nothing needs the answer now: the entry goes with the next
        // statement, so that a run of many rejected lines costs no round trip for each. Past
        // kPendingEntriesRoom of them the entry goes at once, and the others with it.
        if (const DbCode code = checkLine(); code != dbcode::Ok) {
            return code;
        }
        // Prepared now, so that only the server's answer can fail it later.
        if (const DbCode code = connection_->prepare(kRejectPendingSql); code != dbcode::Ok) {
            return fail(code);
        }
        pending_.push_back({kRejectPendingSql,
                            PendingKind::RejectEntry,
                            {run.id, std::int64_t{line}, std::int64_t{message},
                             std::string_view(run.host), std::int64_t{run.pid}}});
        result.changes = 1;
        return dbcode::Ok;
    }
    PgResult rows;
    const DbCode code = write(kRejectInsertSql,
                              {run.id, std::int64_t{line}, std::int64_t{message},
                               std::string_view(run.host), std::int64_t{run.pid}},
                              rows);
    if (code == dbcode::Ok) {
        result.changes = rows.changes();
    }
    return code;
}

DbCode PgStore::runDropRejects(const DbRun& run, std::uint32_t afterLine, StoreResult& result) {
    PgResult rows;
    const DbCode code = write(
        kRejectDropSql,
        {run.id, std::int64_t{afterLine}, std::string_view(run.host), std::int64_t{run.pid}}, rows);
    if (code == dbcode::Ok) {
        result.changes = rows.rows() > 0 ? rows.integer(0, 0) : 0;
    }
    return code;
}

DbCode PgStore::runBackedUp(const DbRun& run, StoreResult& result) {
    PgResult rows;
    const DbCode code = write(kRunBackedUpSql, {run.backedUpAt, run.id}, rows);
    if (code == dbcode::Ok) {
        result.changes = rows.changes();
    }
    return code;
}

DbCode PgStore::runWrite(RunWrite kind, const DbRun& run, const DbRun* seen, StoreResult& result) {
    PgResult rows;
    DbCode code = dbcode::Ok;
    switch (kind) {
        case RunWrite::Insert: {
            std::vector<PgParam> params = {std::string_view(run.sha256),
                                           static_cast<std::int64_t>(run.size),
                                           PgParam::Bytes(run.name),
                                           std::int64_t{run.lastLine},
                                           std::int64_t{run.lineCount},
                                           std::int64_t{run.errorCount},
                                           static_cast<std::int64_t>(run.logSize),
                                           run.startedAt,
                                           run.updatedAt,
                                           std::string_view(run.host),
                                           std::int64_t{run.pid}};
            AddFileFields(params, run);
            params.emplace_back(std::string_view(DbRunKind_Name(run.kind)));
            code = write(kRunInsertSql, params, rows);
            break;
        }
        case RunWrite::TakeOver: {
            std::vector<PgParam> params = {PgParam::Bytes(run.name),
                                           std::int64_t{run.lastLine},
                                           std::int64_t{run.lineCount},
                                           std::int64_t{run.errorCount},
                                           static_cast<std::int64_t>(run.logSize),
                                           run.startedAt,
                                           run.updatedAt,
                                           std::string_view(run.host),
                                           std::int64_t{run.pid},
                                           seen->id,
                                           std::string_view(seen->host),
                                           std::int64_t{seen->pid},
                                           seen->updatedAt};
            AddFileFields(params, run);
            code = write(kRunTakeOverSql, params, rows);
            if (code == dbcode::Ok) {
                result.changes = rows.rows() > 0 ? rows.integer(0, 0) : 0;
                result.rowId = 0;
                return code;
            }
            break;
        }
        case RunWrite::Progress:
            code = write(kRunProgressSql,
                         {std::int64_t{run.lastLine}, std::int64_t{run.lineCount},
                          std::int64_t{run.errorCount}, static_cast<std::int64_t>(run.logSize),
                          run.updatedAt, run.id, std::string_view(run.host), std::int64_t{run.pid}},
                         rows);
            break;
        case RunWrite::End:
            code =
                write(kRunEndSql,
                      {std::int64_t{run.lineCount}, std::int64_t{run.errorCount}, run.updatedAt,
                       run.finishedAt, run.id, std::string_view(run.host), std::int64_t{run.pid}},
                      rows);
            break;
    }
    if (code == dbcode::Ok) {
        result.changes = rows.changes();
        result.rowId = kind == RunWrite::Insert && rows.rows() > 0 ? rows.integer(0, 0) : 0;
    }
    return code;
}

DbCode PgStore::historyWrite(const std::vector<HistoryRow>& rows) {
    // Full statements of kHistoryRowsPerStatement entries, then one entry a statement.
    static const std::string kMany = HistoryInsertSql(kHistoryRowsPerStatement, '$');
    static const std::string kOne = HistoryInsertSql(1, '$');
    std::size_t next = 0;
    while (next < rows.size()) {
        const std::size_t count =
            rows.size() - next >= kHistoryRowsPerStatement ? kHistoryRowsPerStatement : 1;
        std::vector<PgParam> params;
        params.reserve(count * kHistoryColumns);
        for (std::size_t r = 0; r < count; ++r) {
            const HistoryRow& row = rows[next + r];
            params.emplace_back(row.runId);
            params.emplace_back(std::int64_t{row.line});
            params.emplace_back(row.at);
            params.emplace_back(std::int64_t{static_cast<std::int16_t>(row.action)});
            params.emplace_back(std::int64_t{static_cast<std::int16_t>(row.record)});
            params.emplace_back(row.subject);
            params.emplace_back(row.idType ? std::optional<std::int64_t>(*row.idType)
                                           : std::nullopt);
            params.emplace_back(row.idNumber ? std::optional<std::int64_t>(*row.idNumber)
                                             : std::nullopt);
            params.emplace_back(row.changes);
            params.emplace_back(row.secret);
        }
        PgResult result;
        if (const DbCode code = write(count == 1 ? kOne.c_str() : kMany.c_str(), params, result);
            code != dbcode::Ok) {
            return code;
        }
        next += count;
    }
    return dbcode::Ok;
}

DbCode PgStore::idsOfOwner(std::int64_t owner, std::vector<IdRecord>& ids) {
    PgResult result;
    if (const DbCode code = read(kIdsOfOwnerSql, {owner}, result); code != dbcode::Ok) {
        return code;
    }
    for (int row = 0; row < result.rows(); ++row) {
        IdRecord id;
        id.owner = result.integer(row, 1);
        id.ownerName = result.text(row, 2);
        id.type = static_cast<std::int16_t>(result.integer(row, 3));
        id.number = static_cast<std::int32_t>(result.integer(row, 4));
        id.pin = result.text(row, 5);
        id.validity = static_cast<std::int16_t>(result.integer(row, 6));
        id.validFrom = static_cast<TimeValue>(result.integer(row, 7));
        id.validTo = static_cast<TimeValue>(result.integer(row, 8));
        ids.push_back(std::move(id));
    }
    return dbcode::Ok;
}

DbCode PgStore::historyPrune(std::int64_t before, StoreResult& result) {
    PgResult rows;
    const DbCode code = write(kHistoryPruneSql, {before}, rows);
    if (code == dbcode::Ok) {
        result.changes = rows.changes();
    }
    return code;
}

bool PgStore::lastFailureRetryable() const {
    return connection_ && connection_->retryable();
}
