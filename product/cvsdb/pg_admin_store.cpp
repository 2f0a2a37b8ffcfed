// The administration's store on a PostgreSQL database.
#include <functional>

#include <fmt/format.h>

#include "product/cvsdb/admin_store.h"
#include "product/cvsdb/cvsdb_codes.h"
#include "product/cvsdb/location_text.h"
#include "product/cvsdb/pg_connection.h"
#include "product/cvsdb/pg_migration.h"
#include "product/cvsdb/pg_schema.h"

namespace {

// Milliseconds. Connect makes it the session's lock_timeout, so a statement waits at most 5
// seconds for a lock before the server ends it with an error.
constexpr int kAdminBusyTimeoutMs = 5000;
// The type number the server reports for a bytea column; run and each use it to tell which values
// need decoding.
constexpr Oid kByteaOid = 17;

// Administers one PostgreSQL database over a single connection, which exists, create or open makes
// on first use and which is then kept. The transaction and statement calls use that connection
// without testing for it, so one of the three has to have connected before them. Statements go
// straight to libpq with parameters, either collecting all rows (run) or handing them over one by
// one (each). create leaves its transaction open, and the caller ends it with commit or rollback.
class PgAdminStore : public AdminStore {
  public:
    PgAdminStore(std::string conninfo, CvsdbAccess access)
        : conninfo_(std::move(conninfo)), access_(access) {}

    // Connecting fills connection_, hence the cast in a const method. False covers both an
    // unreachable server and a database without the schema; the reason is not passed on.
    bool exists() const override {
        std::string error;
        return const_cast<PgAdminStore*>(this)->connect(error) && hasSchema();
    }

    bool create(std::string& error) override {
        if (!connect(error)) {
            return false;
        }
        if (!checkEncoding(error)) {
            return false;
        }
        // Tested before BEGIN, so that this refusal leaves no transaction behind.
        if (hasSchema()) {
            error = fmt::format("{} holds a database of this product already", name());
            return false;
        }
        if (!begin(error)) {
            return false;
        }
        // The schema is built inside the transaction, and PostgreSQL undoes table creation too, so
        // the rollback leaves no half-made schema. It also frees the kept connection for the next
        // call.
        if (std::string reason; PgSchema_Apply(*connection_, 0, reason) != dbcode::Ok) {
            error = fmt::format("{}: the schema cannot be created: {}", name(), reason);
            rollback();
            return false;
        }
        return true;
    }

    bool open(std::string& error) override {
        if (!connect(error) || !checkEncoding(error)) {
            return false;
        }
        return Pg_PrepareSchema(*connection_, access_, error) == dbcode::Ok;
    }

    bool begin(std::string& error) override { return execute("BEGIN", error); }
    // Every read in this transaction sees the database as its first query found it, so several
    // tables read in turn fit together even while others write. The server refuses writes in it.
    bool beginSnapshot(std::string& error) override {
        return execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error);
    }

    bool commit(std::string& error) override {
        // The server answers COMMIT in a failed transaction by rolling back, without reporting an
        // error. Without this test execute would report success for work that is lost.
        if (PQtransactionStatus(connection_->handle()) == PQTRANS_INERROR) {
            error = fmt::format("{}: the transaction failed", name());
            rollback();
            return false;
        }
        if (!execute("COMMIT", error)) {
            rollback();
            return false;
        }
        return true;
    }

    // Does nothing without a connection or an open transaction, so failure paths can call it
    // without checking first.
    void rollback() override {
        if (connection_ && connection_->inTransaction()) {
            (void)connection_->exec("ROLLBACK");
        }
    }

    void discard() override { rollback(); }

    // Runs one statement and appends its rows to those already in `rows`, which may be null when
    // they are not wanted. `code` and `error` are written on failure only.
    bool run(const std::string& sql, const std::vector<AdminValue>& params,
             std::vector<AdminRow>* rows, DbCode& code, std::string& error) override {
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size());
        std::vector<int> formats(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            // The arrays point into `params` and copy nothing, so `params` must outlive the call
            // to libpq. A null pointer is sent as SQL NULL.
            values[i] = params[i].text ? params[i].text->data() : nullptr;
            lengths[i] = params[i].text ? static_cast<int>(params[i].text->size()) : 0;
            // Format 1 sends the raw bytes with their length, so zero bytes survive. For text
            // parameters libpq ignores the length and reads up to the terminating zero.
            formats[i] = params[i].bytes ? 1 : 0;
        }
        PgResult result(PQexecParams(connection_->handle(), sql.c_str(),
                                     static_cast<int>(params.size()), nullptr, values.data(),
                                     lengths.data(), formats.data(), 0));
        PGresult* raw = result.raw();
        // libpq returns no result at all when, for instance, memory runs out. That counts as a
        // fatal error and, having no SQLSTATE, ends as Failed.
        const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
            code = state ? Pg_CodeOfState(state) : cvsdbcode::Failed;
            error = failureText(raw);
            return false;
        }
        if (rows != nullptr) {
            for (int r = 0; r < result.rows(); ++r) {
                AdminRow row;
                for (int c = 0; c < result.columns(); ++c) {
                    // NULL has to be tested first: libpq returns an empty string for it, which
                    // would otherwise pass as an empty value.
                    if (result.null(r, c)) {
                        row.emplace_back();
                    } else if (PQftype(raw, c) == kByteaOid) {
                        // Results are requested in text form, so a bytea arrives as text such as
                        // \x4142 and is decoded here to its two bytes.
                        row.emplace_back(result.bytes(r, c));
                    } else {
                        row.emplace_back(result.text(r, c));
                    }
                }
                rows->push_back(std::move(row));
            }
        }
        return true;
    }

    // Hands each row to `take` as it arrives, so a large table does not have to fit in memory. The
    // same row object is refilled every time, so `take` must copy what it wants to keep. A `take`
    // that returns false ends the reading early, which still counts as success.
    bool each(const std::string& sql, const std::vector<AdminValue>& params,
              const std::function<bool(const AdminRow& row)>& take, DbCode& code,
              std::string& error) override {
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size());
        std::vector<int> formats(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            values[i] = params[i].text ? params[i].text->data() : nullptr;
            lengths[i] = params[i].text ? static_cast<int>(params[i].text->size()) : 0;
            formats[i] = params[i].bytes ? 1 : 0;
        }
        PGconn* conn = connection_->handle();
        // Single-row mode: libpq hands over each row as it arrives instead of the whole result.
        if (PQsendQueryParams(conn, sql.c_str(), static_cast<int>(params.size()), nullptr,
                              values.data(), lengths.data(), formats.data(), 0) == 0) {
            code = cvsdbcode::Failed;
            error = failureText(nullptr);
            return false;
        }
        (void)PQsetSingleRowMode(conn);
        bool stopped = false;
        // After a stop or a failure the loop goes on reading, but passes on no more rows and keeps
        // the first error.
        bool failed = false;
        AdminRow row;
        // Every result of the statement is read, so that the connection is ready for the next.
        while (PGresult* next = PQgetResult(conn)) {
            PgResult result(next);
            const ExecStatusType status = PQresultStatus(next);
            if (status == PGRES_SINGLE_TUPLE && !stopped && !failed) {
                row.clear();
                for (int c = 0; c < result.columns(); ++c) {
                    if (result.null(0, c)) {
                        row.emplace_back();
                    } else if (PQftype(next, c) == kByteaOid) {
                        row.emplace_back(result.bytes(0, c));
                    } else {
                        row.emplace_back(result.text(0, c));
                    }
                }
                if (!take(row)) {
                    // Set before the cancel: the server usually answers a cancelled statement with
                    // an error, and the test for failures below must not count that one.
                    stopped = true;
                    // The rest of the rows is not wanted: ask the server to stop sending them.
                    if (PGcancel* cancel = PQgetCancel(conn)) {
                        char ignored[256];
                        (void)PQcancel(cancel, ignored, sizeof ignored);
                        PQfreeCancel(cancel);
                    }
                }
            } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK &&
                       status != PGRES_COMMAND_OK && !stopped && !failed) {
                // An error can arrive after rows have been handed over, so what `take` has
                // gathered is complete only when this method returns true without a stop.
                failed = true;
                const char* state = PQresultErrorField(next, PG_DIAG_SQLSTATE);
                code = state ? Pg_CodeOfState(state) : cvsdbcode::Failed;
                error = failureText(next);
            }
        }
        return !failed;
    }

    // Moves the sequence behind `id` past rows that were inserted with their own ids. With a
    // highest id of 7 it is set to 8, and the `false` makes 8 itself the next id given out; an
    // empty table starts at 1.
    bool afterCopy(const char* table, std::string& error) override {
        if (std::string_view(table) == "supervisor" || std::string_view(table) == "run_reject") {
            return true;  // its id is fixed, or it has none
        }
        // The table name comes from the fixed list of the schema's tables.
        const std::string sql = fmt::format(
            "SELECT setval(pg_get_serial_sequence('{0}', 'id'), coalesce(max(id), 0) + 1, false) "
            "FROM {0}",
            table);
        DbCode code = dbcode::Ok;
        return run(sql, {}, nullptr, code, error);
    }

    std::string name() const override {
        return connection_ ? connection_->describe() : std::string("the database server");
    }

  private:
    // The failure's description, naming the database, from its result (or the connection).
    std::string failureText(PGresult* raw) const {
        // A result may be missing or carry no message; the connection's last message then serves
        // instead.
        const char* message = raw ? PQresultErrorMessage(raw) : "";
        std::string text =
            fmt::format("{}: {}", name(),
                        message && message[0] ? message : PQerrorMessage(connection_->handle()));
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }

    bool connect(std::string& error) {
        // Connect fills connection_ on success only, so after a failure the next call tries again.
        if (connection_) {
            return true;
        }
        return PgConnection::Connect(conninfo_, kAdminBusyTimeoutMs, connection_, error, access_) ==
               dbcode::Ok;
    }

    // to_regclass gives NULL for an unknown table instead of an error, so the answer is a plain t
    // or f and no transaction is broken by asking. A query that fails counts as no schema.
    bool hasSchema() const {
        PgResult result;
        return connection_->run("SELECT to_regclass('cvsdb_schema') IS NOT NULL", {}, result) ==
                   dbcode::Ok &&
               result.rows() == 1 && result.text(0, 0) == "t";
    }

    // Asks for the encoding in which the database stores text. The client encoding would tell
    // nothing, as Connect sets it to UTF8 for every session.
    bool checkEncoding(std::string& error) {
        PgResult result;
        if (connection_->run("SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE "
                             "datname = current_database()",
                             {}, result) != dbcode::Ok) {
            error = fmt::format("{}: {}", name(), connection_->lastError());
            return false;
        }
        if (result.rows() != 1 || result.text(0, 0) != "UTF8") {
            error = fmt::format(
                "{} is not in the encoding UTF8 (create it with ENCODING 'UTF8' TEMPLATE "
                "template0)",
                name());
            return false;
        }
        return true;
    }

    bool execute(const char* sql, std::string& error) {
        if (connection_->exec(sql) != dbcode::Ok) {
            error = fmt::format("{} cannot be changed: {}", name(), connection_->lastError());
            return false;
        }
        return true;
    }

    std::string conninfo_;
    CvsdbAccess access_;
    std::unique_ptr<PgConnection> connection_;
};

}  // namespace

// Does not contact the server yet; a wrong connection string shows at the first exists, create or
// open.
std::unique_ptr<AdminStore> PgAdminStore_Create(const std::string& conninfo, CvsdbAccess access) {
    return std::make_unique<PgAdminStore>(conninfo, access);
}
