#include "product/cvsdb/sqlite_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/folder_owner.h"
#include "product/cvsdb/cvsdb_codes.h"
#include "product/cvsdb/database_schema.h"
#include "product/cvsdb/sqlite_check_record.h"

namespace {

constexpr std::size_t kHeaderSize = 100;
// How much log a connection writes before it is copied into the database file, with two syncs
// (a writer's on a helper thread, wal_checkpointer.h). A transfer commits its lines in groups;
// checkpoints every 4 MiB took a third of a large run's time, while at 16 MiB a run of 200,000
// lines has only a few of them. A power loss
// may undo the commits since the last sync; the run journal, committed with the lines, then
// resumes the file after the last line that is still there, and dbFlush checkpoints the whole log
// before a file is backed up.
constexpr int kCheckpointBytes = 16 * 1024 * 1024;
constexpr char kSqliteMagic[] = "SQLite format 3";  // 16 bytes with its NUL

std::uint32_t BigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The checks that need no SQLite: the file is there and its header names this product's schema.
DbCode CheckHeader(const std::string& path, std::string& reason) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        reason = errno == ENOENT ? fmt::format("the database file {} does not exist", path)
                                 : fmt::format("the database file {} cannot be read: {}", path,
                                               std::strerror(errno));
        return cvsdbcode::CannotOpen;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = fmt::format("{} is not a regular file", path);
        return cvsdbcode::CannotOpen;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = fmt::format("the database file {} cannot be read: {}", path, std::strerror(errno));
        return cvsdbcode::CannotOpen;
    }
    std::array<unsigned char, kHeaderSize> header{};
    std::size_t got = 0;
    while (got < header.size()) {
        const ssize_t n = ::read(fd, header.data() + got, header.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < header.size() || std::memcmp(header.data(), kSqliteMagic, sizeof kSqliteMagic) != 0) {
        reason = fmt::format(
            "{} is not a database of this product (no SQLite database, or damaged)", path);
        return cvsdbcode::CannotOpen;
    }
    const std::uint32_t applicationId = BigEndian32(&header[68]);
    const std::uint32_t version = BigEndian32(&header[60]);
    if (applicationId != static_cast<std::uint32_t>(kCvsdbApplicationId)) {
        reason = fmt::format("{} is the database of another program (application id {:#010x})",
                             path, applicationId);
        return cvsdbcode::CannotOpen;
    }
    if (version > static_cast<std::uint32_t>(kCvsdbSchemaVersion)) {
        reason = fmt::format("{} has schema version {}, newer than version {} of this program",
                             path, version, kCvsdbSchemaVersion);
        return cvsdbcode::CannotOpen;
    }
    if (version < static_cast<std::uint32_t>(kCvsdbOldestVersion)) {
        reason = fmt::format("{} has the unknown schema version {}", path, version);
        return cvsdbcode::CannotOpen;
    }
    return dbcode::Ok;
}

// SQLite counts every allocation under a global mutex unless told not to; this program never
// asks for those counts. The setting must come before SQLite's first use and is refused (and
// harmless) after it.
void TurnOffMemoryStatistics() {
    static const bool done = [] {
        (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)done;
}

bool IsBusy(int rc) {
    return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED;
}

// How many of the problems that a full check finds its refusal quotes.
constexpr int kQuotedProblems = 3;

// How much of the content an open verifies.
enum class Verify {
    Whole,     // PRAGMA integrity_check: every page, and every index against its table
    Quick,     // PRAGMA quick_check, which does not compare indexes with their tables
    Recorded,  // nothing more: the file is unchanged since its last full check
};

// The checks on the content, on a read-only connection that never writes the file: the schema's
// tables, and the pages as `verify` says.
DbCode CheckContent(const std::string& path, int busyTimeoutMs, Verify verify,
                    std::string& reason) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    DbCode code = dbcode::Ok;
    auto refuse = [&](std::string why) {
        reason = fmt::format("{} is damaged: {}", path, why);
        code = cvsdbcode::CannotOpen;
    };
    if (rc != SQLITE_OK) {
        refuse(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return code;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);

    static const char* const kTablesSql =
        "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('department', "
        "'access_level', 'user_group', 'language', 'supervisor', 'person', 'person_id')";
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, kTablesSql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
    }
    if (rc == SQLITE_ROW && sqlite3_column_int(stmt, 0) != 7) {
        refuse("tables of the schema are missing");
    } else if (IsBusy(rc)) {
        reason = fmt::format("{} is locked by another program", path);
        code = dbcode::Busy;
    } else if (rc != SQLITE_ROW) {
        refuse(sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);

    if (code == dbcode::Ok && verify == Verify::Whole) {
        // The check reads every page more than once: a larger page cache than the default 2 MB
        // saves most of the rereads.
        (void)sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    }
    if (code == dbcode::Ok && verify != Verify::Recorded) {
        stmt = nullptr;
        rc = sqlite3_prepare_v2(
            db, verify == Verify::Whole ? "PRAGMA integrity_check(3)" : "PRAGMA quick_check", -1,
            &stmt, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
        }
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            if (text == nullptr || std::strcmp(text, "ok") != 0) {
                std::string problems = text ? text : "the integrity check failed";
                for (int quoted = 1; quoted < kQuotedProblems && sqlite3_step(stmt) == SQLITE_ROW;
                     ++quoted) {
                    if (const auto* more =
                            reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) {
                        problems += fmt::format("; {}", more);
                    }
                }
                refuse(problems);
            }
        } else if (IsBusy(rc)) {
            reason = fmt::format("{} is locked by another program", path);
            code = dbcode::Busy;
        } else {
            refuse(sqlite3_errmsg(db));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return code;
}

void RemoveDatabaseFiles(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        ::unlink((path + suffix).c_str());
    }
}

}  // namespace

SqliteConnection::~SqliteConnection() {
    // The helper's connection closes first, so that this one, the last, copies the log and
    // removes it.
    if (checkpointer_) {
        sqlite3_wal_hook(db_, nullptr, nullptr);
        checkpointer_.reset();
    }
    for (auto& [sql, stmt] : statements_) {
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db_);
    // The file was sound at the open and only SQLite has written it since: its new stamp spares
    // the next open the full check (the stamp is empty while another connection keeps a log).
    if (recordOnClose_) {
        SqliteCheckRecord_Write(path_);
    }
}

DbCode SqliteConnection::Configure(sqlite3* db, int busyTimeoutMs, bool keepJournalMode,
                                   std::string& reason) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    for (const char* sql :
         {"PRAGMA foreign_keys = ON", "PRAGMA synchronous = NORMAL", "PRAGMA journal_mode = WAL"}) {
        if (keepJournalMode && std::strcmp(sql, "PRAGMA journal_mode = WAL") == 0) {
            continue;
        }
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            reason = sqlite3_errmsg(db);
            return IsBusy(rc) ? dbcode::Busy : cvsdbcode::CannotOpen;
        }
    }
    // A checkpoint (two syncs) after about every kCheckpointBytes of log, whatever the page size.
    sqlite3_stmt* stmt = nullptr;
    int pageSize = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        pageSize = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    if (pageSize > 0) {
        sqlite3_wal_autocheckpoint(db, static_cast<int>(kCheckpointBytes / pageSize));
    }
    return dbcode::Ok;
}

DbCode SqliteConnection::Open(const std::string& path, int busyTimeoutMs, CvsdbAccess access,
                              std::unique_ptr<SqliteConnection>& out, std::string& reason) {
    TurnOffMemoryStatistics();
    DbCode code = CheckHeader(path, reason);
    // Writes that are kept need a file that is sound as a whole; a file that has not changed
    // since its last full check (its record matches) is that already.
    const bool writes = access == CvsdbAccess::Write;
    if (code == dbcode::Ok) {
        const Verify verify = !writes                           ? Verify::Quick
                              : SqliteCheckRecord_Matches(path) ? Verify::Recorded
                                                                : Verify::Whole;
        code = CheckContent(path, busyTimeoutMs, verify, reason);
    }
    if (code != dbcode::Ok) {
        return code;
    }
    sqlite3* db = nullptr;
    // Each connection is used by one thread only: it needs none of SQLite's own mutexes.
    const bool readOnly = access == CvsdbAccess::ReadOnly;
    const int rc = sqlite3_open_v2(
        path.c_str(), &db,
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        reason = fmt::format("the database file {} cannot be opened{}: {}", path,
                             readOnly ? "" : " for writing",
                             db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return cvsdbcode::CannotOpen;
    }
    // Only a writer changes the journal mode of a file (to WAL); a reader or a dry run leaves the
    // file as it finds it.
    code = Configure(db, busyTimeoutMs, !writes, reason);
    if (code == dbcode::Ok) {
        code = writes ? Migrate(db, reason) : RefuseOlder(db, reason);
    }
    if (code != dbcode::Ok) {
        reason = fmt::format("the database file {} cannot be prepared: {}", path, reason);
        sqlite3_close(db);
        return code;
    }
    out.reset(new SqliteConnection(db, path));
    out->recordOnClose_ = writes;
    if (writes) {
        out->checkpointOffThread();
    }
    return dbcode::Ok;
}

DbCode SqliteConnection::RefuseOlder(sqlite3* db, std::string& reason) {
    std::int32_t version = 0;
    const int rc = ReadVersion(db, version);
    if (rc != SQLITE_OK) {
        reason = sqlite3_errmsg(db);
        return IsBusy(rc) ? dbcode::Busy : cvsdbcode::CannotOpen;
    }
    if (version < kCvsdbSchemaVersion) {
        reason = fmt::format(
            "it has the older schema version {}; {} brings it to version {} (this command "
            "changes nothing)",
            version, kCvsdbUpgradeCommand, kCvsdbSchemaVersion);
        return cvsdbcode::CannotOpen;
    }
    return dbcode::Ok;
}

int SqliteConnection::ReadVersion(sqlite3* db, std::int32_t& version) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            version = sqlite3_column_int(stmt, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(stmt);
    return rc;
}

DbCode SqliteConnection::Migrate(sqlite3* db, std::string& reason) {
    // The version is read through SQLite, as the log has it (the header that CheckHeader read
    // may be older), and read again inside the write transaction, since another program may
    // have migrated the file meanwhile. A current file takes no write lock here. Every step
    // above the file's version runs in the one transaction, which a failed step rolls back whole
    // (the file itself is untouched until the commit: the steps go into the log).
    std::int32_t version = 0;
    int rc = ReadVersion(db, version);
    if (rc == SQLITE_OK && version == kCvsdbSchemaVersion) {
        return dbcode::Ok;
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = ReadVersion(db, version);
    }
    std::int32_t failedStep = kCvsdbSchemaVersion;
    for (int i = 0; rc == SQLITE_OK && i < kCvsdbMigrationCount; ++i) {
        if (kCvsdbMigrations[i].version > version) {
            rc = sqlite3_exec(db, kCvsdbMigrations[i].sql, nullptr, nullptr, nullptr);
            failedStep = kCvsdbMigrations[i].version;
        }
    }
    if (rc == SQLITE_OK && version != kCvsdbSchemaVersion) {
        const std::string sql = fmt::format("PRAGMA user_version = {};", kCvsdbSchemaVersion);
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        reason = fmt::format("the migration to schema version {} failed: {}", failedStep,
                             sqlite3_errmsg(db));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return IsBusy(rc) ? dbcode::Busy : cvsdbcode::CannotOpen;
    }
    return dbcode::Ok;
}

DbCode SqliteConnection::Create(const std::string& path, int busyTimeoutMs,
                                std::unique_ptr<SqliteConnection>& out, std::string& reason) {
    TurnOffMemoryStatistics();
    // The hashes it will hold are for its owner only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = errno == EEXIST
                     ? fmt::format("{} exists already", path)
                     : fmt::format("{} cannot be created: {}", path, std::strerror(errno));
        return cvsdbcode::CannotOpen;
    }
    ::close(fd);
    // Made by root in a folder of another account (or shared with a group), the file gets that
    // owner and group; SQLite gives its -wal and -shm files the same owner and bits.
    if (!FolderOwner_AdoptPath(path.c_str())) {
        reason = fmt::format("{} cannot be given its folder's owner and group: {}", path,
                             std::strerror(errno));
        ::unlink(path.c_str());
        return cvsdbcode::CannotOpen;
    }

    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        // The header is written in rollback-journal mode, before WAL, so the main file always
        // carries the product's mark.
        const std::string sql = fmt::format(
            "PRAGMA page_size = {}; BEGIN; PRAGMA application_id = {}; PRAGMA user_version = {}; "
            "{} {} COMMIT;",
            kCvsdbPageSize, kCvsdbApplicationId, kCvsdbSchemaVersion, kCvsdbSchemaSql,
            Cvsdb_MigrationsSql());
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    DbCode code = dbcode::Ok;
    if (rc != SQLITE_OK) {
        reason = fmt::format("{} cannot be created: {}", path,
                             db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        code = cvsdbcode::CannotOpen;
    } else {
        code = Configure(db, busyTimeoutMs, false, reason);
        if (code != dbcode::Ok) {
            reason = fmt::format("{} cannot be created: {}", path, reason);
        }
    }
    if (code != dbcode::Ok) {
        sqlite3_close(db);
        RemoveDatabaseFiles(path);
        return code;
    }
    out.reset(new SqliteConnection(db, path));
    out->recordOnClose_ = true;  // a new file is sound
    out->checkpointOffThread();
    return dbcode::Ok;
}

sqlite3_stmt* SqliteConnection::statement(const char* sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) {
        return found->second;
    }
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        lastPrepareResult_ = rc;
        return nullptr;
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

DbCode SqliteConnection::failure(int rc) {
    lastError_ = fmt::format("{} ({})", sqlite3_errmsg(db_), sqlite3_errstr(rc));
    if (IsBusy(rc)) {
        return dbcode::Busy;
    }
    switch (rc) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            return dbcode::InUse;
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            return dbcode::Changed;
        default:
            return cvsdbcode::Failed;
    }
}

DbCode SqliteConnection::exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? dbcode::Ok : failure(rc);
}

namespace {

// Steps a cached statement once and resets it, so that no statement stays active.
int StepOnce(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

int SqliteConnection::openInner() {
    // The held transaction may have been ended by SQLite itself after a failure (a full disk,
    // say); a savepoint outside it would begin a transaction that commits for real.
    if (sqlite3_get_autocommit(db_) != 0) {
        lastError_ = "the dry run's transaction was ended by an earlier failure";
        return SQLITE_ABORT;
    }
    sqlite3_stmt* stmt = statement("SAVEPOINT zal_inner");
    const int rc = stmt ? StepOnce(stmt) : lastPrepareResult_;
    innerOpen_ = rc == SQLITE_OK;
    return rc;
}

int SqliteConnection::begin() {
    if (inTransaction()) {
        return SQLITE_OK;
    }
    if (held_) {
        return openInner();
    }
    sqlite3_stmt* stmt = statement("BEGIN");
    return stmt ? StepOnce(stmt) : lastPrepareResult_;
}

int SqliteConnection::beginWrite() {
    if (held_) {
        return openInner();
    }
    sqlite3_stmt* stmt = statement("BEGIN IMMEDIATE");
    return stmt ? StepOnce(stmt) : lastPrepareResult_;
}

int SqliteConnection::commit() {
    if (held_) {
        if (sqlite3_get_autocommit(db_) != 0) {
            innerOpen_ = false;
            lastError_ = "the dry run's transaction was ended by an earlier failure";
            return SQLITE_ABORT;
        }
        sqlite3_stmt* stmt = statement("RELEASE zal_inner");
        const int rc = stmt ? StepOnce(stmt) : lastPrepareResult_;
        if (rc == SQLITE_OK) {
            innerOpen_ = false;
        }
        return rc;
    }
    sqlite3_stmt* stmt = statement("COMMIT");
    return stmt ? StepOnce(stmt) : lastPrepareResult_;
}

void SqliteConnection::rollback() {
    if (!inTransaction()) {
        innerOpen_ = false;
        return;
    }
    if (held_) {
        innerOpen_ = false;
        // ROLLBACK TO keeps the savepoint open; RELEASE then drops it, which writes nothing.
        if (sqlite3_exec(db_, "ROLLBACK TO zal_inner; RELEASE zal_inner", nullptr, nullptr,
                         nullptr) != SQLITE_OK) {
            // Without its savepoint the held transaction cannot be trusted: undo all of it.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return;
    }
    if (sqlite3_stmt* stmt = statement("ROLLBACK");
        stmt == nullptr || StepOnce(stmt) != SQLITE_OK) {
        // Without its cached statement (out of memory) the rollback still has to happen.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

int SqliteConnection::beginHeld() {
    if (held_ || sqlite3_get_autocommit(db_) == 0) {
        lastError_ = "a dry run needs a connection without an open transaction";
        return SQLITE_MISUSE;
    }
    sqlite3_stmt* stmt = statement("BEGIN IMMEDIATE");
    const int rc = stmt ? StepOnce(stmt) : lastPrepareResult_;
    if (rc == SQLITE_OK) {
        held_ = true;
        innerOpen_ = false;
    }
    return rc;
}

void SqliteConnection::endHeld() {
    if (!held_) {
        return;
    }
    held_ = false;
    innerOpen_ = false;
    if (sqlite3_get_autocommit(db_) == 0) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void SqliteConnection::checkpointOffThread() {
    int pageSize = 0;
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            pageSize = sqlite3_column_int(stmt, 0);
        }
        sqlite3_finalize(stmt);
    }
    if (pageSize <= 0) {
        return;
    }
    checkpointer_ = WalCheckpointer::Start(path_, kCheckpointBytes / pageSize);
    if (checkpointer_) {
        // Replaces SQLite's automatic checkpoint, which is a WAL hook too.
        sqlite3_wal_hook(db_, &SqliteConnection::WalCommitted, checkpointer_.get());
    }
}

int SqliteConnection::WalCommitted(void* checkpointer, sqlite3* db, const char* name,
                                   int logFrames) {
    if (static_cast<WalCheckpointer*>(checkpointer)->committed(logFrames)) {
        (void)sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    return SQLITE_OK;
}

DbCode SqliteConnection::Checkpoint() {
    // A checkpoint of the helper would make the full one below fail as busy.
    if (checkpointer_) {
        checkpointer_->waitIdle();
    }
    int logFrames = 0;
    int copiedFrames = 0;
    const int rc =
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, &logFrames, &copiedFrames);
    if (rc == SQLITE_OK && copiedFrames == logFrames) {
        return dbcode::Ok;
    }
    if (rc != SQLITE_OK && !IsBusy(rc)) {
        return failure(rc);
    }
    // The rest of the log could not be copied yet; syncing the log itself keeps it safe.
    const std::string walPath = path_ + "-wal";
    const int fd = ::open(walPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        lastError_ = fmt::format("{} cannot be opened: {}", walPath, std::strerror(errno));
        return cvsdbcode::Failed;
    }
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0) {
        lastError_ = fmt::format("{} cannot be synced: {}", walPath, std::strerror(error));
        return cvsdbcode::Failed;
    }
    return dbcode::Ok;
}

Query::~Query() {
    if (stmt_ != nullptr) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

void Query::bind(int index, std::int64_t value) {
    if (stmt_ != nullptr) {
        sqlite3_bind_int64(stmt_, index, value);
    }
}

void Query::bind(int index, std::string_view text) {
    if (stmt_ != nullptr) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
}

void Query::bind(int index, const std::optional<std::int64_t>& value) {
    if (value) {
        bind(index, *value);
    } else if (stmt_ != nullptr) {
        sqlite3_bind_null(stmt_, index);
    }
}

void Query::bind(int index, const std::optional<std::string>& text) {
    if (text) {
        bind(index, std::string_view(*text));
    } else if (stmt_ != nullptr) {
        sqlite3_bind_null(stmt_, index);
    }
}

int Query::step() {
    return stmt_ == nullptr ? prepareResult_ : sqlite3_step(stmt_);
}

std::int64_t Query::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::optional<std::int64_t> Query::optionalInteger(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return integer(column);
}

std::string Query::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
}

std::optional<std::string> Query::optionalText(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return text(column);
}
