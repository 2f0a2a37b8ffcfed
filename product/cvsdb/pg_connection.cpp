#include "product/cvsdb/pg_connection.h"

#include <cstdlib>

#include <fmt/format.h>

#include "product/cvsdb/cvsdb_codes.h"

namespace {

// One line of a libpq message, without its trailing line feed.
std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    for (char& c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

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
    std::string out(reinterpret_cast<const char*>(decoded), length);
    PQfreemem(decoded);
    return out;
}

std::int64_t PgResult::changes() const {
    const char* tuples = result_ ? PQcmdTuples(result_.get()) : "";
    return tuples[0] == '\0' ? 0 : std::strtoll(tuples, nullptr, 10);
}

DbCode Pg_CodeOfState(std::string_view state) {
    if (state == "23505") {
        return dbcode::InUse;
    }
    if (state == "23503") {
        return dbcode::Changed;
    }
    if (state == "55P03" || state == "40001" || state == "40P01") {
        return dbcode::Busy;
    }
    return cvsdbcode::Failed;
}

bool Pg_IsConnectionString(std::string_view location) {
    for (std::string_view prefix :
         {"postgresql://", "postgres://", "host=", "hostaddr=", "dbname=", "service="}) {
        if (location.substr(0, prefix.size()) == prefix) {
            return true;
        }
    }
    return false;
}

PgConnection::~PgConnection() {
    PQfinish(conn_);
}

DbCode PgConnection::Connect(const std::string& conninfo, int busyTimeoutMs,
                             std::unique_ptr<PgConnection>& out, std::string& reason) {
    // A password in the setting would sit in clear text in an INI file that many can read.
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &parseError);
    if (options == nullptr) {
        reason = fmt::format("the database connection string cannot be read: {}",
                             Trimmed(parseError ? parseError : "out of memory"));
        PQfreemem(parseError);
        return cvsdbcode::CannotOpen;
    }
    bool hasPassword = false;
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
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (conn == nullptr) {
        reason = "the database server cannot be reached: out of memory";
        return cvsdbcode::CannotOpen;
    }
    std::unique_ptr<PgConnection> connection(new PgConnection(conn));
    if (PQstatus(conn) != CONNECTION_OK) {
        reason =
            fmt::format("the database server cannot be reached: {}", Trimmed(PQerrorMessage(conn)));
        return cvsdbcode::CannotOpen;
    }
    if (PQsetClientEncoding(conn, "UTF8") != 0) {
        reason = fmt::format("{}: the client encoding UTF8 cannot be set: {}",
                             connection->describe(), Trimmed(PQerrorMessage(conn)));
        return cvsdbcode::CannotOpen;
    }
    // The timeout is a number of ours, never text from outside.
    const std::string settings = fmt::format(
        "SET lock_timeout = {}; SET default_transaction_isolation = 'read committed'; "
        "SET standard_conforming_strings = on; SET synchronous_commit = off",
        busyTimeoutMs);
    if (connection->exec(settings.c_str()) != dbcode::Ok) {
        reason = fmt::format("{}: {}", connection->describe(), connection->lastError());
        return cvsdbcode::CannotOpen;
    }
    out = std::move(connection);
    return dbcode::Ok;
}

std::string PgConnection::describe() const {
    const char* db = PQdb(conn_);
    const char* host = PQhost(conn_);
    return fmt::format("database {} on {}", db ? db : "?", host && host[0] ? host : "localhost");
}

bool PgConnection::inTransaction() const {
    const PGTransactionStatusType status = PQtransactionStatus(conn_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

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

DbCode PgConnection::run(const char* sql, const std::vector<PgParam>& params, PgResult& result) {
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
        const std::string name = fmt::format("s{}", prepared_.size() + 1);
        PGresult* prepared = PQprepare(conn_, name.c_str(), sql, 0, nullptr);
        const bool ok = prepared && PQresultStatus(prepared) == PGRES_COMMAND_OK;
        if (!ok) {
            const DbCode code = failure(prepared);
            PQclear(prepared);
            return code;
        }
        PQclear(prepared);
        found = prepared_.emplace(sql, name).first;
    }
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size());
    std::vector<int> formats(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        values[i] = params[i].value ? params[i].value->data() : nullptr;
        lengths[i] = params[i].value ? static_cast<int>(params[i].value->size()) : 0;
        formats[i] = params[i].binary ? 1 : 0;
    }
    PGresult* raw = PQexecPrepared(conn_, found->second.c_str(), static_cast<int>(params.size()),
                                   values.data(), lengths.data(), formats.data(), 0);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const DbCode code = failure(raw);
        PQclear(raw);
        return code;
    }
    result = PgResult(raw);
    return dbcode::Ok;
}

DbCode PgConnection::FlushCommits() {
    if (const DbCode code = exec("BEGIN; SET LOCAL synchronous_commit = on; "
                                 "SELECT txid_current(); COMMIT");
        code != dbcode::Ok) {
        if (inTransaction()) {
            (void)exec("ROLLBACK");
        }
        return code;
    }
    return dbcode::Ok;
}
