/*
 * Wraps libpq: opens a session with fixed settings, runs statements on it, and turns results and
 * failures into the library's own types and codes. Connect hands out a connection only after every
 * check and setting has succeeded. run and batch execute statements that `prepared` creates once
 * per SQL text and connection, while exec sends plain SQL that may hold several commands. A failed
 * statement leaves its SQLSTATE and message in lastState_ and lastError_, where a later failure
 * overwrites them. batch switches the connection into pipeline mode and has to read back every
 * answer before ordinary calls work again.
 */
#include "product/cvsdb/pg_connection.h"

#include <cstdlib>

#include <fmt/format.h>

#include "product/cvsdb/cvsdb_codes.h"
#include "product/cvsdb/location_text.h"

namespace {

// One line of a libpq message, without its trailing line feed.
std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    // A message of several lines becomes one: "ERROR: a" and "DETAIL: b" on two lines end up
    // joined by a blank.
    for (char& c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

// A NULL comes back as an empty string here; optionalText keeps the two apart. The length is
// libpq's own, so nothing is cut at a zero byte.
std::string PgResult::text(int row, int column) const {
    return std::string(PQgetvalue(result_.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}

std::optional<std::string> PgResult::optionalText(int row, int column) const {
    if (null(row, column)) {
        return std::nullopt;
    }
    return text(row, column);
}

// NULL gives 0, the same as a stored 0; use optionalInteger where the difference matters.
std::int64_t PgResult::integer(int row, int column) const {
    if (null(row, column)) {
        return 0;
    }
    return std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

std::optional<std::int64_t> PgResult::optionalInteger(int row, int column) const {
    if (null(row, column)) {
        return std::nullopt;
    }
    return integer(row, column);
}

// Expects a bytea column in text form, as run requests its results: \x4142 gives the two bytes AB.
// NULL and a failed decoding both give an empty string.
std::string PgResult::bytes(int row, int column) const {
    if (null(row, column)) {
        return {};
    }
    std::size_t length = 0;
    unsigned char* decoded = PQunescapeBytea(
        reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row, column)), &length);
    if (decoded == nullptr) {
        return {};
    }
    // Built with an explicit length because the bytes may contain zeros. The decoded buffer
    // belongs to libpq's allocator, so it is copied and then released with PQfreemem.
    std::string out(reinterpret_cast<const char*>(decoded), length);
    PQfreemem(decoded);
    return out;
}

// The number of rows the statement touched, which libpq reports as text: "3" after an UPDATE of
// three rows. A command that counts no rows, such as BEGIN, gives an empty text and so 0.
std::int64_t PgResult::changes() const {
    const char* tuples = result_ ? PQcmdTuples(result_.get()) : "";
    return tuples[0] == '\0' ? 0 : std::strtoll(tuples, nullptr, 10);
}

// Maps the server's five-character SQLSTATE to the library's codes. 23505 is a violated unique
// constraint, so the value is in use already.
DbCode Pg_CodeOfState(std::string_view state) {
    if (state == "23505") {
        return dbcode::InUse;
    }
    // A violated foreign key: a row that this one refers to is gone, or the row is still referred
    // to.
    if (state == "23503") {
        return dbcode::Changed;
    }
    // A lock not obtained within lock_timeout, a serialization failure and a deadlock. All three
    // come from other sessions' work at the same moment, so the same work may succeed when tried
    // again.
    if (state == "55P03" || state == "40001" || state == "40P01") {
        return dbcode::Busy;
    }
    return cvsdbcode::Failed;
}

bool Pg_IsConnectionString(std::string_view location) {
    return Cvsdb_IsConnectionString(location);
}

// Closes the session; the server then rolls back an open transaction and forgets the prepared
// statements.
PgConnection::~PgConnection() {
    PQfinish(conn_);
}

// Parses the string, refuses a password in it, connects, and then sets up the session. `out` is
// assigned at the very end, so a failed call leaves it untouched and gives CannotOpen with the
// reason.
DbCode PgConnection::Connect(const std::string& conninfo, int busyTimeoutMs,
                             std::unique_ptr<PgConnection>& out, std::string& reason,
                             CvsdbAccess access) {
    // A password in the setting would sit in clear text in an INI file that many can read.
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &parseError);
    if (options == nullptr) {
        // libpq may quote a part of the string, which can be the password.
        reason = fmt::format(
            "the database connection string cannot be read: {}",
            Cvsdb_MaskedText(Trimmed(parseError ? parseError : "out of memory"), conninfo));
        PQfreemem(parseError);
        return cvsdbcode::CannotOpen;
    }
    bool hasPassword = false;
    // The array ends with a null keyword and reflects the string alone, not the environment or the
    // password file, so a password kept there does not trigger the refusal. An empty password=
    // does not count either.
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (std::string_view(option->keyword) == "password" && option->val != nullptr &&
            option->val[0] != '\0') {
            hasPassword = true;
        }
    }
    PQconninfoFree(options);
    if (hasPassword) {
        reason =
            "the database connection string holds a password; keep it in the password file "
            "(~/.pgpass or PGPASSFILE) or a service file instead";
        return cvsdbcode::CannotOpen;
    }
    // Blocks until the attempt has succeeded or failed. libpq returns an object for a failed
    // attempt too; null means that memory ran out.
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (conn == nullptr) {
        reason = "the database server cannot be reached: out of memory";
        return cvsdbcode::CannotOpen;
    }
    // Owns the libpq connection from here on, so each early return below closes it.
    std::unique_ptr<PgConnection> connection(new PgConnection(conn));
    if (PQstatus(conn) != CONNECTION_OK) {
        // libpq's own reason says what failed (no server, a refused role, a missing database);
        // a server that asks for a password libpq has not got is told apart.
        const std::string why = Cvsdb_MaskedText(Trimmed(PQerrorMessage(conn)), conninfo);
        reason = PQconnectionNeedsPassword(conn)
                     ? fmt::format(
                           "the database server asks for a password, and libpq found "
                           "none (~/.pgpass, PGPASSFILE or a service file): {}",
                           why)
                     : fmt::format(
                           "the database server refused the connection or cannot be "
                           "reached: {}",
                           why);
        return cvsdbcode::CannotOpen;
    }
    // Returns 0 on success. The server then converts between its own encoding and UTF-8, so text
    // crosses this class as UTF-8 in both directions.
    if (PQsetClientEncoding(conn, "UTF8") != 0) {
        reason = fmt::format("{}: the client encoding UTF8 cannot be set: {}",
                             connection->describe(), Trimmed(PQerrorMessage(conn)));
        return cvsdbcode::CannotOpen;
    }
    // The timeout is a number of ours, never text from outside.
    // A read-only program gets a session whose transactions cannot write at all.
    const std::string settings = fmt::format(
        "SET lock_timeout = {}; SET default_transaction_isolation = 'read committed'; "
        "SET standard_conforming_strings = on; SET synchronous_commit = off; "
        "SET default_transaction_read_only = {}",
        busyTimeoutMs, access == CvsdbAccess::ReadOnly ? "on" : "off");
    // All settings go out in one round trip, which exec allows and a prepared statement would not.
    // With synchronous_commit off a COMMIT returns before it is on disk; FlushCommits is there to
    // wait for that.
    if (connection->exec(settings.c_str()) != dbcode::Ok) {
        reason = fmt::format("{}: {}", connection->describe(), connection->lastError());
        return cvsdbcode::CannotOpen;
    }
    out = std::move(connection);
    return dbcode::Ok;
}

// Built from the database and host names rather than from the connection string, so it can stand
// in messages as it is. A missing host reads as localhost.
std::string PgConnection::describe() const {
    const char* db = PQdb(conn_);
    const char* host = PQhost(conn_);
    return fmt::format("database {} on {}", db ? db : "?", host && host[0] ? host : "localhost");
}

// A failed transaction counts as well, since it stays open until a ROLLBACK. A broken connection
// reports an unknown status and gives false.
bool PgConnection::inTransaction() const {
    const PGTransactionStatusType status = PQtransactionStatus(conn_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

// Records the SQLSTATE and message and returns the matching code. It reads the result without
// releasing it, so callers must clear it afterwards, not before.
DbCode PgConnection::failure(PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    lastState_ = state ? state : "";
    const char* message = result ? PQresultErrorMessage(result) : nullptr;
    lastError_ = Trimmed(message && message[0] ? message : PQerrorMessage(conn_));
    if (lastState_.empty()) {
        return cvsdbcode::Failed;  // no answer from the server: a lost connection
    }
    return Pg_CodeOfState(lastState_);
}

// Sends the text as it is, so it may hold several commands separated by semicolons. The server
// stops at the first one that fails, and the result describes the last one run.
DbCode PgConnection::exec(const char* sql) {
    PGresult* raw = PQexec(conn_, sql);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const DbCode code = failure(raw);
        PQclear(raw);
        return code;
    }
    PQclear(raw);
    return dbcode::Ok;
}

// Looks the SQL text up among the statements of this connection and prepares it on first use.
// `name` points into prepared_, and batch holds several such pointers while more are added, so
// that container must keep its elements in place when it grows.
DbCode PgConnection::prepared(const char* sql, const std::string*& name) {
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
        // With two statements stored the next one is s3. The names stay unique as long as entries
        // are not removed.
        std::string statement = fmt::format("s{}", prepared_.size() + 1);
        PGresult* prepared = PQprepare(conn_, statement.c_str(), sql, 0, nullptr);
        const bool ok = prepared && PQresultStatus(prepared) == PGRES_COMMAND_OK;
        if (!ok) {
            const DbCode code = failure(prepared);
            PQclear(prepared);
            return code;
        }
        PQclear(prepared);
        // Entered only after the server has accepted the statement, so a failed one is prepared
        // afresh next time.
        found = prepared_.emplace(sql, std::move(statement)).first;
    }
    name = &found->second;
    return dbcode::Ok;
}

namespace {

// The parameters of a statement as libpq takes them; they point into `params`.
struct ParamArrays {
    // A null `params` means a statement without parameters, which a step of a batch may have.
    explicit ParamArrays(const std::vector<PgParam>* params) {
        const std::size_t count = params ? params->size() : 0;
        values.resize(count);
        lengths.resize(count);
        formats.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const PgParam& param = (*params)[i];
            // An absent value becomes a null pointer, which libpq sends as SQL NULL.
            values[i] = param.value ? param.value->data() : nullptr;
            lengths[i] = param.value ? static_cast<int>(param.value->size()) : 0;
            formats[i] = param.binary ? 1 : 0;
        }
    }
    int count() const { return static_cast<int>(values.size()); }
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
};

}  // namespace

// On success `result` takes over the libpq result and releases it later; on failure it stays as it
// was and the raw result is cleared here.
DbCode PgConnection::run(const char* sql, const std::vector<PgParam>& params, PgResult& result) {
    const std::string* name = nullptr;
    if (const DbCode code = prepared(sql, name); code != dbcode::Ok) {
        return code;
    }
    const ParamArrays arrays(&params);
    PGresult* raw = PQexecPrepared(conn_, name->c_str(), arrays.count(), arrays.values.data(),
                                   arrays.lengths.data(), arrays.formats.data(), 0);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const DbCode code = failure(raw);
        PQclear(raw);
        return code;
    }
    result = PgResult(raw);
    return dbcode::Ok;
}

// Sends all steps without waiting in between, then reads the answers in the same order, which
// saves a round trip per step. `failed` becomes the index of the first step that failed, or the
// number of steps when none is to blame. Earlier steps may have filled their results before a
// later one fails, so use them only when the code is Ok.
DbCode PgConnection::batch(const std::vector<Step>& steps, std::size_t& failed) {
    failed = steps.size();
    // Statements are prepared before the pipeline, once per connection.
    std::vector<const std::string*> names(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // libpq does not allow PQprepare in pipeline mode. Returning here also leaves the
        // connection in its normal mode.
        if (const DbCode code = prepared(steps[i].sql, names[i]); code != dbcode::Ok) {
            failed = i;
            return code;
        }
    }
    const auto lost = [&](std::size_t index) {
        failed = index;
        // Clears the state of an earlier failure, which would otherwise seem to belong to this
        // one.
        lastState_.clear();
        lastError_ = Trimmed(PQerrorMessage(conn_));
        if (lastError_.empty()) {
            lastError_ = "the connection to the database server was lost";
        }
        return cvsdbcode::Failed;
    };
    if (PQenterPipelineMode(conn_) != 1) {
        return lost(0);
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // May go out of scope after each send, because libpq copies the values into its own
        // buffer.
        const ParamArrays arrays(steps[i].params);
        if (PQsendQueryPrepared(conn_, names[i]->c_str(), arrays.count(), arrays.values.data(),
                                arrays.lengths.data(), arrays.formats.data(), 0) != 1) {
            // Nothing can be read back from a connection that cannot send.
            return lost(i);
        }
    }
    // Marks the end of the batch and flushes it. It is also the point where the server starts
    // processing again after a failed step.
    if (PQpipelineSync(conn_) != 1) {
        return lost(0);
    }
    // Every step's answer ends with a null result; the sync's answer closes the batch. After a
    // failure the server skips the remaining steps (PGRES_PIPELINE_ABORTED).
    DbCode code = dbcode::Ok;
    // With three steps of which the second fails, the answers are a result, an error and an
    // aborted marker: step 0 has its result, `failed` is 1, and the loop still reads the third
    // answer.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        PGresult* raw = PQgetResult(conn_);
        // A missing answer means the connection gives nothing more. An error found earlier
        // explains that better than a lost connection, so it takes precedence.
        if (raw == nullptr) {
            return code != dbcode::Ok ? code : lost(i);
        }
        const ExecStatusType status = PQresultStatus(raw);
        // An aborted step is not at fault itself; the step that caused it has been recorded
        // already.
        if (status == PGRES_PIPELINE_ABORTED) {
            PQclear(raw);
        } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            if (code == dbcode::Ok) {
                code = failure(raw);
                failed = i;
            }
            PQclear(raw);
        } else if (steps[i].result != nullptr) {
            *steps[i].result = PgResult(raw);
        } else {
            PQclear(raw);
        }
        // Reads up to the null that ends this step's answers; anything left over would be taken
        // for the answer of the next step.
        while ((raw = PQgetResult(conn_)) != nullptr) {
            const bool fatal = PQresultStatus(raw) == PGRES_FATAL_ERROR;
            if (fatal && code == dbcode::Ok) {
                code = failure(raw);
                failed = i;
            }
            PQclear(raw);
            // Without a connection neither further answers nor the sync can follow, so the batch
            // ends with the first failure.
            if (fatal && PQstatus(conn_) == CONNECTION_BAD) {
                return code;
            }
        }
    }
    // The sync's answer is a single result, read once. PQclear accepts null when it is missing.
    PGresult* sync = PQgetResult(conn_);
    const bool synced = sync != nullptr && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    // Pipeline mode can be left only when all answers have been read, and exec and run need the
    // normal mode. A failure here gives the number of steps as the index, as it belongs to no
    // single one.
    if (!synced || PQexitPipelineMode(conn_) != 1) {
        return code != dbcode::Ok ? code : lost(steps.size());
    }
    return code;
}

// Makes the earlier asynchronous commits durable. The server writes its log in order, so once this
// transaction's commit is on disk, those before it are too. txid_current gives the transaction an
// id; without one it would write no commit record and have nothing to wait for. SET LOCAL ends
// with the transaction, so the session returns to its usual setting.
DbCode PgConnection::FlushCommits() {
    if (const DbCode code = exec("BEGIN; SET LOCAL synchronous_commit = on; "
                                 "SELECT txid_current(); COMMIT");
        code != dbcode::Ok) {
        // A command that fails before the COMMIT leaves the transaction open, and it would spoil
        // the next statements on this connection.
        if (inTransaction()) {
            (void)exec("ROLLBACK");
        }
        return code;
    }
    return dbcode::Ok;
}
