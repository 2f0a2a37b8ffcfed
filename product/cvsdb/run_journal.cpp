// The run journal of SqliteCvsdb: the run table (database_schema.h). Each write runs in the open
// line, so that it is kept or undone with the line's changes, or else in a write transaction of
// its own. The names are the transfer file's path bytes, kept as they are.
#include <cstdio>
#include <string>

#include "product/cvsdb/sqlite_connection.h"
#include "product/cvsdb/sqlite_cvsdb.h"

namespace {

const char* const kFindSql =
    "SELECT id, sha256, size, name, last_line, line_count, error_count, log_size, started_at, "
    "updated_at, coalesce(finished_at, 0), host, pid FROM run WHERE sha256 = ?1 AND size = ?2 "
    "ORDER BY finished_at IS NOT NULL, finished_at DESC, id DESC LIMIT 1";
const char* const kInsertSql =
    "INSERT INTO run (sha256, size, name, last_line, line_count, error_count, log_size, "
    "started_at, updated_at, finished_at, host, pid) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, NULL, ?10, ?11)";
const char* const kTakeOverSql =
    "UPDATE run SET name = ?3, last_line = ?4, line_count = ?5, error_count = ?6, log_size = ?7, "
    "started_at = ?8, updated_at = ?9, host = ?10, pid = ?11 WHERE id = ?12 AND finished_at IS "
    "NULL AND host = ?13 AND pid = ?14 AND updated_at = ?15";
const char* const kProgressSql =
    "UPDATE run SET last_line = ?1, line_count = ?2, error_count = ?3, log_size = ?4, "
    "updated_at = ?5 WHERE id = ?6 AND host = ?7 AND pid = ?8 AND finished_at IS NULL";
const char* const kEndSql =
    "UPDATE run SET line_count = ?1, error_count = ?2, updated_at = ?3, "
    "finished_at = nullif(?4, 0), pid = 0 WHERE id = ?5 AND host = ?6 AND pid = ?7 AND "
    "finished_at IS NULL";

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
}

}  // namespace

DbCode SqliteCvsdb::journalWrite(const char* sql, const std::function<void(Query&)>& bind,
                                 std::int64_t& changes) {
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    if (writesHeld()) {
        if (const DbCode code = checkLine(); code != dbcode::Ok) {
            return code;
        }
        Query query(*connection_, sql);
        bind(query);
        const int rc = query.step();
        if (rc != SQLITE_DONE) {
            return fail(rc);
        }
        changes = sqlite3_changes64(connection_->handle());
        return dbcode::Ok;
    }
    if (editPending()) {
        return note(cvsdbcode::LineMisuse, "a journal write outside a line with an edit pending");
    }
    connection_->rollback();  // a read transaction left by the last edit's reads
    int rc = connection_->beginWrite();
    if (rc == SQLITE_OK) {
        Query query(*connection_, sql);
        bind(query);
        rc = query.step();
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        changes = sqlite3_changes64(connection_->handle());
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

DbCode SqliteCvsdb::dbRunFind(const char* sha256, std::uint64_t size, DbRun* run) {
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    SettleOnReturn settleOnReturn{*this};
    Query query(*connection_, kFindSql);
    query.bind(1, std::string_view(sha256 ? sha256 : ""));
    query.bind(2, static_cast<std::int64_t>(size));
    const int rc = query.step();
    if (rc == SQLITE_DONE) {
        return dbcode::NotFound;
    }
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    *run = DbRun{};
    run->id = query.integer(0);
    CopyText(query.text(1), run->sha256, sizeof run->sha256);
    run->size = static_cast<std::uint64_t>(query.integer(2));
    CopyText(query.text(3), run->name, sizeof run->name);
    run->lastLine = static_cast<std::uint32_t>(query.integer(4));
    run->lineCount = static_cast<std::uint32_t>(query.integer(5));
    run->errorCount = static_cast<std::uint32_t>(query.integer(6));
    run->logSize = static_cast<std::uint64_t>(query.integer(7));
    run->startedAt = query.integer(8);
    run->updatedAt = query.integer(9);
    run->finishedAt = query.integer(10);
    CopyText(query.text(11), run->host, sizeof run->host);
    run->pid = static_cast<std::int32_t>(query.integer(12));
    return dbcode::Ok;
}

DbCode SqliteCvsdb::dbRunClaim(DbRun* run, const DbRun* seen) {
    std::int64_t changes = 0;
    if (seen == nullptr) {
        // The unique index on the unfinished runs refuses a second claim of the same content.
        const DbCode code = journalWrite(
            kInsertSql, [&](Query& query) { BindClaim(query, *run); }, changes);
        if (code == dbcode::Ok) {
            run->id = sqlite3_last_insert_rowid(connection_->handle());
        }
        return code;
    }
    const DbCode code = journalWrite(
        kTakeOverSql,
        [&](Query& query) {
            BindClaim(query, *run);
            query.bind(12, seen->id);
            query.bind(13, std::string_view(seen->host));
            query.bind(14, std::int64_t{seen->pid});
            query.bind(15, seen->updatedAt);
        },
        changes);
    if (code != dbcode::Ok) {
        return code;
    }
    if (changes == 0) {
        return note(dbcode::Changed, "the run was claimed by another program meanwhile");
    }
    run->id = seen->id;
    return dbcode::Ok;
}

DbCode SqliteCvsdb::dbRunProgress(const DbRun& run) {
    std::int64_t changes = 0;
    const DbCode code = journalWrite(
        kProgressSql,
        [&](Query& query) {
            query.bind(1, std::int64_t{run.lastLine});
            query.bind(2, std::int64_t{run.lineCount});
            query.bind(3, std::int64_t{run.errorCount});
            query.bind(4, static_cast<std::int64_t>(run.logSize));
            query.bind(5, run.updatedAt);
            query.bind(6, run.id);
            query.bind(7, std::string_view(run.host));
            query.bind(8, std::int64_t{run.pid});
        },
        changes);
    if (code == dbcode::Ok && changes == 0) {
        return note(dbcode::Changed, "the run is no longer claimed by this program");
    }
    return code;
}

DbCode SqliteCvsdb::dbRunEnd(const DbRun& run) {
    std::int64_t changes = 0;
    const DbCode code = journalWrite(
        kEndSql,
        [&](Query& query) {
            query.bind(1, std::int64_t{run.lineCount});
            query.bind(2, std::int64_t{run.errorCount});
            query.bind(3, run.updatedAt);
            query.bind(4, run.finishedAt);
            query.bind(5, run.id);
            query.bind(6, std::string_view(run.host));
            query.bind(7, std::int64_t{run.pid});
        },
        changes);
    if (code == dbcode::Ok && changes == 0) {
        return note(dbcode::Changed, "the run is no longer claimed by this program");
    }
    return code;
}
