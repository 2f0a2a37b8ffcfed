// One libpq connection to a PostgreSQL database of this product, with its prepared statements.
//
// The connection string comes from key Database of CORVN.INI (a postgresql:// URI or a libpq
// keyword string); a password, if the server asks for one, comes from libpq's own sources
// (PGPASSFILE or ~/.pgpass, a service file), never from the INI file; a connection string that
// holds one is refused. The client encoding is UTF-8 and every lock is waited for at most the
// busy timeout (lock_timeout).
//
// Commits do not wait for the server's disk (synchronous_commit = off), as SQLite's
// synchronous=NORMAL does not: a committed change survives a killed client at once and a crash
// of the server once the server has written its log (within a fraction of a second), and
// FlushCommits() waits until every commit so far is on the server's disk.
//
// Statements are prepared once per connection (keyed by the address of their SQL text: pass only
// SQL texts with static storage) and run with their values as parameters; no value ever becomes
// part of SQL.
//
// batch() sends several statements at once and reads all their answers after one sync (libpq's
// pipeline mode), so that statements whose answers are not needed at once cost no round trip of
// their own; each answer, and the first failure, stays with the statement that caused it.
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/cvsdb_library.h"
#include "product/cvsdb/cvsdb_access.h"

// One parameter: a text (NULL when empty), or bytes sent as they are (a bytea column).
struct PgParam {
    std::optional<std::string> value;
    bool binary = false;

    PgParam() = default;
    PgParam(std::string_view text) : value(std::string(text)) {}
    PgParam(const std::string& text) : value(text) {}
    PgParam(const char* text) : value(std::string(text)) {}
    PgParam(std::int64_t number) : value(std::to_string(number)) {}
    PgParam(const std::optional<std::string>& text) : value(text) {}
    PgParam(const std::optional<std::int64_t>& number) {
        if (number) {
            value = std::to_string(*number);
        }
    }
    static PgParam Bytes(std::string_view bytes) {
        PgParam param{bytes};
        param.binary = true;
        return param;
    }
};

// The result of one statement; owns the PGresult.
class PgResult {
  public:
    PgResult() = default;
    explicit PgResult(PGresult* result) : result_(result, &PQclear) {}

    PGresult* raw() const { return result_.get(); }
    int rows() const { return result_ ? PQntuples(result_.get()) : 0; }
    int columns() const { return result_ ? PQnfields(result_.get()) : 0; }
    bool null(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
    std::string text(int row, int column) const;
    std::optional<std::string> optionalText(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    std::optional<std::int64_t> optionalInteger(int row, int column) const;
    // A bytea column, decoded.
    std::string bytes(int row, int column) const;
    // The rows that an INSERT, UPDATE or DELETE changed.
    std::int64_t changes() const;

  private:
    std::shared_ptr<PGresult> result_;
};

class PgConnection {
  public:
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects. dbcode::Ok with `out` set; cvsdbcode::CannotOpen with the reason when the server
    // cannot be reached or refuses the login, with libpq's own reason. The reason never holds a
    // password. With CvsdbAccess::ReadOnly every transaction of the session is read-only.
    static DbCode Connect(const std::string& conninfo, int busyTimeoutMs,
                          std::unique_ptr<PgConnection>& out, std::string& reason,
                          CvsdbAccess access = CvsdbAccess::Write);

    // Runs a statement with parameters (prepared once). dbcode::Ok with `result`, or the code of
    // the failure (Failure()), its description kept in lastError().
    DbCode run(const char* sql, const std::vector<PgParam>& params, PgResult& result);
    DbCode run(const char* sql, const std::vector<PgParam>& params) {
        PgResult ignored;
        return run(sql, params, ignored);
    }
    // Runs statements without parameters or results (transaction control, the schema).
    DbCode exec(const char* sql);

    // One statement of a batch: its SQL (static storage, as for run()), its parameters and where
    // its rows go (nullptr: nowhere).
    struct Step {
        const char* sql;
        const std::vector<PgParam>* params = nullptr;
        PgResult* result = nullptr;
    };
    // Runs the steps in order in one round trip. dbcode::Ok when every step succeeded; else the
    // code of the first failure (lastState(), lastError()) with `failed` its index: the server
    // skipped every step after it. A failure that leaves no answer at all (a lost connection)
    // gives cvsdbcode::Failed.
    DbCode batch(const std::vector<Step>& steps, std::size_t& failed);

    // Prepares a statement ahead of its first use: a statement that is to end a failed
    // transaction or savepoint (ROLLBACK TO, RELEASE after it) cannot be prepared inside it.
    DbCode prepare(const char* sql) {
        const std::string* name = nullptr;
        return prepared(sql, name);
    }

    // The SQLSTATE of the latest failure ("" when it had none, e.g. a lost connection).
    const std::string& lastState() const { return lastState_; }
    const std::string& lastError() const { return lastError_; }
    // Whether the latest failure is one that a retry of its transaction may pass: a
    // serialization failure or a deadlock.
    bool retryable() const { return lastState_ == "40001" || lastState_ == "40P01"; }

    // Waits until every commit of this connection is on the server's disk: a small transaction
    // that commits synchronously, whose commit record comes after all of them. No transaction
    // may be open.
    DbCode FlushCommits();

    // Whether a transaction is open (also a failed one, until it is ended).
    bool inTransaction() const;
    // The server's name for the database (for error texts), never a password.
    std::string describe() const;

    PGconn* handle() const { return conn_; }

  private:
    explicit PgConnection(PGconn* conn) : conn_(conn) {}
    // Keeps the failure's state and description and maps it to a library code.
    DbCode failure(PGresult* result);
    // The name of the prepared statement of `sql`, prepared at its first use.
    DbCode prepared(const char* sql, const std::string*& name);

    PGconn* conn_;
    std::unordered_map<const char*, std::string> prepared_;  // SQL text -> statement name
    std::string lastState_;
    std::string lastError_;
};

// Maps an SQLSTATE to a library code: a unique violation 23, a foreign key 19, a lock not
// granted in time (and a serialization failure or deadlock left after its retries) 4, anything
// else cvsdbcode::Failed.
DbCode Pg_CodeOfState(std::string_view state);

// Whether a Database value names a PostgreSQL server rather than a file: a postgresql:// or
// postgres:// URI, or a libpq keyword string beginning with host=, hostaddr=, dbname= or
// service=.
bool Pg_IsConnectionString(std::string_view location);
