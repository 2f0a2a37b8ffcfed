/*
 * Gives tests PostgreSQL databases of their own and raw SQL access to them. A request first
 * settles which server to use, then opens an administrative connection to its "postgres" database,
 * creates a database under a new name and hands back a conninfo string for it. That string is the
 * only handle: the raw query helpers connect with it, and dropping reads the database name back
 * out of it. Failures while creating come back as an empty string with the reason in the error
 * argument, while the raw helpers report theirs as test failures.
 */
#include "testing/pg_test_server.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>

#include <fmt/format.h>

#include "testing/cvsdb_test_fixture.h"

namespace {

// The type id that libpq reports for a boolean column; PgRawRows compares it with PQftype.
constexpr Oid kBoolOid = 16;
constexpr const char* kTemplateName = "zal_test_template";

// A cluster that this process started itself, stopped when the process ends.
class OwnCluster {
  public:
    // Runs at normal process exit, since the one instance is a function-local static.
    ~OwnCluster() { stop(); }

    // Returns the link of the running cluster, starting it on the first call. After a failed start
    // link_ stays empty, so the next call tries again and the destructor has nothing to stop.
    std::string start(std::string& error) {
        if (!link_.empty()) {
            return link_;
        }
        const char* source = std::getenv("ZAL_SOURCE_DIR");
        const std::string script =
            std::string(source ? source : ZAL_SOURCE_DIR_FALLBACK) + "/scripts/pg-test-cluster.sh";
        // The process id keeps test programs that run at the same time from sharing a cluster.
        const std::string link = fmt::format("/tmp/zal-pg-test-{}", ::getpid());
        const std::string command = fmt::format("bash '{}' start '{}' >/dev/null", script, link);
        if (std::system(command.c_str()) != 0) {
            error =
                "the PostgreSQL test cluster cannot be started (scripts/pg-test-cluster.sh; "
                "the server comes with the Debian package postgresql)";
            return {};
        }
        link_ = link;
        script_ = script;
        return link_;
    }

  private:
    void stop() {
        if (!link_.empty()) {
            const std::string command =
                fmt::format("bash '{}' stop '{}' >/dev/null 2>&1", script_, link_);
            // A cluster that is gone already is fine: nothing to stop.
            if (std::system(command.c_str()) != 0) {
                link_.clear();
            }
            link_.clear();
        }
    }
    std::string link_;
    std::string script_;
};

// Picks the server in a fixed order: the environment variable (empty counts as unset), then the
// fixture's cluster if its socket file exists, then a cluster of this process. Only the last can
// fail here.
std::string SocketDirectory(std::string& error) {
    if (const char* host = std::getenv("ZAL_TEST_PG_HOST"); host != nullptr && host[0] != '\0') {
        return host;
    }
    // The cluster of the CTest fixture, while it runs.
    if (::access(ZAL_PG_CLUSTER_LINK "/.s.PGSQL.5432", F_OK) == 0) {
        return ZAL_PG_CLUSTER_LINK;
    }
    static OwnCluster cluster;
    static std::mutex mutex;
    // start() reads and sets link_ without a lock of its own, so threads must enter it one at a
    // time to share one cluster.
    const std::lock_guard lock(mutex);
    return cluster.start(error);
}

// A connection to the server's own database, for creating and dropping databases.
PGconn* Admin(std::string& error) {
    const std::string conninfo = PgTestServer_Conninfo("postgres", error);
    if (conninfo.empty()) {
        return nullptr;
    }
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        error = fmt::format("the test server cannot be reached: {}", PQerrorMessage(conn));
        PQfinish(conn);
        return nullptr;
    }
    // The caller owns the connection and must call PQfinish on it.
    return conn;
}

// Accepts statements with and without rows. On a failed connection PQexec gives a null result,
// whose status is an error, so that case ends up in `error` too.
bool Exec(PGconn* conn, const std::string& sql, std::string& error) {
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) {
        error = fmt::format("{}: {}", sql, PQerrorMessage(conn));
    }
    PQclear(result);
    return ok;
}

// The process id separates programs and the counter separates calls within one: in process 812 the
// first call with "zal_test" gives zal_test_812_1. The names go into SQL unquoted, so prefixes
// must be plain lower-case identifiers.
std::string NewName(const char* prefix) {
    static std::atomic<int> counter{0};
    return fmt::format("{}_{}_{}", prefix, ::getpid(), ++counter);
}

// The template of the library's tests, made once per server: under an advisory lock, so that
// parallel test programs make it once, and renamed into place only when complete.
bool EnsureTemplate(PGconn* admin, std::string& error) {
    // Advisory locks count per database, so they exclude other programs only because Admin always
    // connects to "postgres".
    if (!Exec(admin, "SELECT pg_advisory_lock(4711)", error)) {
        return false;
    }
    const auto unlock = [&] {
        // A separate string, so that unlocking cannot overwrite the error that the caller is to
        // see.
        std::string ignored;
        Exec(admin, "SELECT pg_advisory_unlock(4711)", ignored);
    };
    PGresult* found = PQexecParams(admin, "SELECT 1 FROM pg_database WHERE datname = $1", 1,
                                   nullptr, &kTemplateName, nullptr, nullptr, 0);
    const bool exists = PQresultStatus(found) == PGRES_TUPLES_OK && PQntuples(found) == 1;
    PQclear(found);
    if (exists) {
        unlock();
        return true;
    }
    const std::string building = NewName("zal_test_building");
    bool ok =
        Exec(admin, fmt::format("CREATE DATABASE {} ENCODING 'UTF8' TEMPLATE template0", building),
             error);
    if (ok) {
        const std::string conninfo = PgTestServer_Conninfo(building, error);
        ok = CvsdbAdmin_Init(conninfo, kSupervisorPassword, error) &&
             CvsdbAdmin_AddNames(conninfo, LookupTable::Department, {"Sales", "Stock"}, error) &&
             CvsdbAdmin_AddNames(conninfo, LookupTable::AccessLevel, {"Staff"}, error) &&
             CvsdbAdmin_AddNames(conninfo, LookupTable::UserGroup, {"Group A"}, error) &&
             CvsdbAdmin_AddNames(conninfo, LookupTable::Language, {"English"}, error);
    }
    // PostgreSQL refuses to rename a database that has sessions, so the setup calls above must
    // have closed their connections by now.
    ok = ok &&
         Exec(admin, fmt::format("ALTER DATABASE {} RENAME TO {}", building, kTemplateName), error);
    unlock();
    return ok;
}

// With a null `from` the database is empty, made from template0. Otherwise `from` must be
// kTemplateName, the only template that EnsureTemplate makes.
std::string CreateDatabase(const char* from, std::string& error) {
    PGconn* admin = Admin(error);
    if (admin == nullptr) {
        return {};
    }
    const std::string name = NewName("zal_test");
    bool ok = true;
    if (from != nullptr) {
        ok = EnsureTemplate(admin, error);
        // A copy needs the template without connections; copies run one at a time.
        ok = ok && Exec(admin, "SELECT pg_advisory_lock(4712)", error);
        ok =
            ok && Exec(admin,
                       fmt::format("CREATE DATABASE {} TEMPLATE {} STRATEGY FILE_COPY", name, from),
                       error);
        std::string ignored;
        Exec(admin, "SELECT pg_advisory_unlock(4712)", ignored);
    } else {
        ok = Exec(admin, fmt::format("CREATE DATABASE {} ENCODING 'UTF8' TEMPLATE template0", name),
                  error);
    }
    PQfinish(admin);
    return ok ? PgTestServer_Conninfo(name, error) : std::string();
}

std::string DatabaseOf(const std::string& conninfo) {
    // Relies on PgTestServer_Conninfo putting dbname last: everything after the 7 characters of
    // "dbname=" is taken as the name. Without that key the result is empty and nothing is dropped.
    const std::size_t at = conninfo.rfind("dbname=");
    return at == std::string::npos ? std::string() : conninfo.substr(at + 7);
}

}  // namespace

std::string PgTestServer_Conninfo(const std::string& dbname, std::string& error) {
    const std::string host = SocketDirectory(error);
    if (host.empty()) {
        return {};
    }
    return fmt::format("host={} user=postgres dbname={}", host, dbname);
}

std::string PgTestServer_CreateDatabase(std::string& error) {
    return CreateDatabase(nullptr, error);
}

std::string PgTestServer_CopyTemplate(std::string& error) {
    return CreateDatabase(kTemplateName, error);
}

void PgTestServer_Drop(const std::string& conninfo) {
    std::string error;
    PGconn* admin = Admin(error);
    if (admin == nullptr) {
        return;
    }
    const std::string name = DatabaseOf(conninfo);
    if (!name.empty()) {
        // FORCE ends sessions still connected to the database, which would otherwise make the drop
        // fail. Errors are not reported.
        Exec(admin, fmt::format("DROP DATABASE IF EXISTS {} WITH (FORCE)", name), error);
    }
    PQfinish(admin);
}

// Returns one string per row with columns joined by '|': a row of true, null and 'x' becomes
// "1|NULL|x". A failed connection or query adds a test failure and returns no rows, as does a
// statement that yields no result set.
std::vector<std::string> PgRawRows(const std::string& conninfo, const std::string& sql) {
    std::vector<std::string> rows;
    PGconn* conn = PQconnectdb(conninfo.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        ADD_FAILURE() << PQerrorMessage(conn) << " in " << sql;
    } else {
        for (int r = 0; r < PQntuples(result); ++r) {
            std::string row;
            for (int c = 0; c < PQnfields(result); ++c) {
                if (c > 0) {
                    row += '|';
                }
                std::string value = PQgetisnull(result, r, c) ? "NULL" : PQgetvalue(result, r, c);
                // The server sends booleans as "t" or "f" in text form; a null one must stay
                // "NULL" rather than turn into "0".
                if (PQftype(result, c) == kBoolOid && value != "NULL") {
                    value = value == "t" ? "1" : "0";
                }
                row += value;
            }
            rows.push_back(row);
        }
    }
    PQclear(result);
    PQfinish(conn);
    return rows;
}

// For statements whose rows don't matter; a failure is recorded in the running test, which
// continues.
void PgRawExec(const std::string& conninfo, const std::string& sql) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    std::string error;
    if (!Exec(conn, sql, error)) {
        ADD_FAILURE() << error;
    }
    PQfinish(conn);
}
