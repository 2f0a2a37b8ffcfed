// The administration's store on an SQLite file.
#include <sys/stat.h>

#include <cstdio>

#include <fmt/format.h>

#include "product/cvsdb/admin_store.h"
#include "product/cvsdb/cvsdb_codes.h"
#include "product/cvsdb/sqlite_connection.h"

namespace {

// Five seconds, handed to the connection as its busy timeout when a file is created or opened.
constexpr int kAdminBusyTimeoutMs = 5000;

// Works through one connection, which `create` or `open` must obtain before any statement runs;
// only `rollback` and `discard` cope without it.
class SqliteAdminStore : public AdminStore {
  public:
    SqliteAdminStore(std::string path, CvsdbAccess access)
        : path_(std::move(path)), access_(access) {}

    bool exists() const override {
        struct stat info {};
        return ::stat(path_.c_str(), &info) == 0;
    }

    // Fails if the file exists, as SqliteConnection::Create opens it exclusively. On success a
    // write transaction is already open, so the caller fills the new database and then calls
    // `commit`. `created_` is set before `begin`, so that `discard` also removes the file when
    // `begin` fails.
    bool create(std::string& error) override {
        if (SqliteConnection::Create(path_, kAdminBusyTimeoutMs, connection_, error) !=
            dbcode::Ok) {
            return false;
        }
        created_ = true;
        return begin(error);
    }

    bool open(std::string& error) override {
        return SqliteConnection::Open(path_, kAdminBusyTimeoutMs, access_, connection_, error) ==
               dbcode::Ok;
    }

    // IMMEDIATE takes the write lock now, so a competing writer shows up here and not at the first
    // change. The plain BEGIN below takes no lock until the first statement.
    bool begin(std::string& error) override { return execute("BEGIN IMMEDIATE", error); }
    bool beginSnapshot(std::string& error) override { return execute("BEGIN", error); }

    // A COMMIT that fails may leave its transaction open, hence the rollback. When only the
    // checkpoint fails, the result is false too, but the commit already stands and no rollback can
    // undo it.
    bool commit(std::string& error) override {
        if (!execute("COMMIT", error)) {
            rollback();
            return false;
        }
        if (connection_->Checkpoint() != dbcode::Ok) {
            error = fmt::format("{} cannot be written: {}", path_, connection_->lastError());
            return false;
        }
        return true;
    }

    void rollback() override {
        if (connection_) {
            connection_->rollback();
        }
    }

    // The connection closes first, so that SQLite no longer uses the files being removed. A
    // database that was merely opened stays on disk.
    void discard() override {
        connection_.reset();
        if (created_) {
            for (const char* suffix : {"", "-wal", "-shm"}) {
                std::remove((path_ + suffix).c_str());
            }
        }
    }

    // Rows are appended to what `rows` already holds, and those read before a failure stay there.
    // With a null `rows` the statement still runs to its end.
    bool run(const std::string& sql, const std::vector<AdminValue>& params,
             std::vector<AdminRow>* rows, DbCode& code, std::string& error) override {
        return each(
            sql, params,
            [rows](const AdminRow& row) {
                if (rows != nullptr) {
                    rows->push_back(row);
                }
                return true;
            },
            code, error);
    }

    bool each(const std::string& sql, const std::vector<AdminValue>& params,
              const std::function<bool(const AdminRow& row)>& take, DbCode& code,
              std::string& error) override {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(connection_->handle(), sql.c_str(), -1, &stmt, nullptr);
        // Values are bound by name: params[0] goes to `$1`, params[1] to `$2`. A name that the
        // statement does not use has index 0 and is skipped, so one list can serve several
        // statements. A failed prepare skips both loops and is reported below.
        for (std::size_t i = 0; rc == SQLITE_OK && i < params.size(); ++i) {
            const std::string name = fmt::format("${}", i + 1);
            const int index = sqlite3_bind_parameter_index(stmt, name.c_str());
            if (index == 0) {
                continue;
            }
            const auto& text = params[i].text;
            rc = text ? sqlite3_bind_text(stmt, index, text->data(), static_cast<int>(text->size()),
                                          SQLITE_TRANSIENT)
                      : sqlite3_bind_null(stmt, index);
        }
        AdminRow row;
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = sqlite3_step(stmt);
            if (rc != SQLITE_ROW) {
                break;
            }
            // The same row object is refilled each time, so `take` must copy what it wants to
            // keep.
            row.clear();
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                // The text is fetched before its byte count, since the fetch may convert the value
                // and change its length. SQL NULL becomes an empty AdminValue, distinct from an
                // empty string.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                if (text == nullptr) {
                    row.emplace_back();
                } else {
                    row.emplace_back(
                        std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
                }
            }
            if (!take(row)) {
                rc = SQLITE_DONE;  // stopped by the caller: the rest is not read
                break;
            }
        }
        sqlite3_finalize(stmt);
        // SQLITE_DONE is the one good end, whether the rows ran out or `take` stopped. `code` and
        // `error` are set only on failure.
        if (rc != SQLITE_DONE) {
            code = connection_->failure(rc);
            error = fmt::format("{}: {}", path_, connection_->lastError());
            return false;
        }
        return true;
    }

    bool afterCopy(const char*, std::string&) override { return true; }  // rowids follow max

    std::string name() const override { return path_; }

  private:
    bool execute(const char* sql, std::string& error) {
        if (connection_->exec(sql) != dbcode::Ok) {
            error = fmt::format("{} cannot be changed: {}", path_, connection_->lastError());
            return false;
        }
        return true;
    }

    std::string path_;
    CvsdbAccess access_;
    std::unique_ptr<SqliteConnection> connection_;
    bool created_ = false;
};

}  // namespace

// Touches no file yet. `access` matters to `open` only; `create` does not use it.
std::unique_ptr<AdminStore> SqliteAdminStore_Create(const std::string& path, CvsdbAccess access) {
    return std::make_unique<SqliteAdminStore>(path, access);
}
