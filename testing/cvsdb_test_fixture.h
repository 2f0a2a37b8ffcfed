// The fixture of the database library's tests: a fresh copy of a small database per test, the
// library on it with its three handles open, and raw SQL access to look behind the library. The
// database is an SQLite file, or with CvsdbStoreTest a database on the PostgreSQL test server
// (pg_test_server.h), so that one suite checks both stores.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <string>
#include <vector>

#include "product/cvsdb/cvsdb_admin.h"
#include "product/cvsdb/pg_store.h"
#include "product/cvsdb/sqlite_cvsdb.h"
#include "testing/pg_test_server.h"
#include "testing/temp_dir.h"

// The supervisor password of the template database.
inline constexpr const char* kSupervisorPassword = "Super-1";

// A database with the supervisor password, departments "Sales" and "Stock", access level
// "Staff", user group "Group A" and language "English". Created once per test program; the
// hashing of the supervisor password is slow on purpose.
inline const std::string& TemplateDatabase() {
    static TempDir dir;
    static const std::string path = [] {
        const std::string file = dir.file("template.db");
        std::string error;
        bool ok = CvsdbAdmin_Init(file, kSupervisorPassword, error) &&
                  CvsdbAdmin_AddNames(file, LookupTable::Department, {"Sales", "Stock"}, error) &&
                  CvsdbAdmin_AddNames(file, LookupTable::AccessLevel, {"Staff"}, error) &&
                  CvsdbAdmin_AddNames(file, LookupTable::UserGroup, {"Group A"}, error) &&
                  CvsdbAdmin_AddNames(file, LookupTable::Language, {"English"}, error);
        EXPECT_TRUE(ok) << error;
        return file;
    }();
    return path;
}

// The rows of a query, each row's columns joined with "|" (NULL as "NULL").
inline std::vector<std::string> RawRows(const std::string& path, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    }
    while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            if (c > 0) {
                row += '|';
            }
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            row += text ? text : "NULL";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// Runs statements on the file, creating it when it is missing.
inline void RawExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_busy_timeout(db, 2000);
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        ADD_FAILURE() << (message ? message : "?") << " in " << sql;
    }
    sqlite3_free(message);
    sqlite3_close(db);
}

// Another program that writes to the database: a child process that takes the write lock
// (BEGIN IMMEDIATE and one insert of a department named `department`), holds it for `holdMs`
// milliseconds and then commits. The constructor returns once the child holds the lock. No
// connection of this process may be open on the file when it is made: the child must not
// inherit SQLite's state of an open file.
class WriteLockHolderProcess {
  public:
    WriteLockHolderProcess(const std::string& path, const char* department, int holdMs) {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        child_ = fork();
        if (child_ == 0) {
            close(ready[0]);
            sqlite3* db = nullptr;
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* insert = nullptr;
            int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) {
                rc = sqlite3_prepare_v2(db, "INSERT INTO department (name) VALUES (?1)", -1,
                                        &insert, nullptr);
            }
            if (rc == SQLITE_OK) {
                sqlite3_bind_text(insert, 1, department, -1, SQLITE_STATIC);
                rc = sqlite3_step(insert) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
            }
            sqlite3_finalize(insert);
            const char status = rc == SQLITE_OK ? 'y' : 'n';
            if (write(ready[1], &status, 1) != 1 || rc != SQLITE_OK) {
                _exit(1);
            }
            usleep(static_cast<useconds_t>(holdMs) * 1000);
            rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            _exit(rc == SQLITE_OK ? 0 : 1);
        }
        close(ready[1]);
        char status = 'n';
        holding_ = child_ > 0 && read(ready[0], &status, 1) == 1 && status == 'y';
        close(ready[0]);
    }
    ~WriteLockHolderProcess() { finish(); }
    WriteLockHolderProcess(const WriteLockHolderProcess&) = delete;
    WriteLockHolderProcess& operator=(const WriteLockHolderProcess&) = delete;

    bool holding() const { return holding_; }

    // Waits for the child; true when it committed its write.
    bool finish() {
        if (child_ > 0) {
            int status = 0;
            while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
            }
            committed_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            child_ = -1;
        }
        return committed_;
    }

  private:
    pid_t child_ = -1;
    bool holding_ = false;
    bool committed_ = false;
};

// Whether another connection could take the write lock of the file right now.
inline bool WriteLockIsFree(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const bool free = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return free;
}

enum class StoreKind { Sqlite, Postgres };

inline std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}

class CvsdbTest : public ::testing::Test {
  protected:
    // A fixed clock: 2024-05-06 07:08.
    static TimeValue FixedNow() { return tmMakeTime(6, 5, 2024, 7, 8, 0); }

    // The store of the test's database.
    virtual StoreKind store() const { return StoreKind::Sqlite; }
    bool postgres() const { return store() == StoreKind::Postgres; }

    void SetUp() override {
        if (postgres()) {
            std::string error;
            path = PgTestServer_CopyTemplate(error);
            ASSERT_FALSE(path.empty()) << error;
        } else {
            path = dir.write("corvane.db", ReadWholeFile(TemplateDatabase()));
        }
        lib = makeLibrary();
        ASSERT_EQ(lib->prListOpen(&list), 0);
        ASSERT_EQ(lib->prOpenAcess(&persons, kDbAccessReadWrite), 0);
        ASSERT_EQ(lib->idOpenAcess(&ids, kDbAccessReadWrite), 0);
    }

    void TearDown() override {
        lib.reset();
        if (postgres() && !path.empty()) {
            PgTestServer_Drop(path);
        }
    }

    std::unique_ptr<CvsdbRules> makeLibrary(int busyTimeoutMs = 2000) {
        CvsdbOptions options;
        options.busyTimeoutMs = busyTimeoutMs;
        options.clock = &FixedNow;
        if (postgres()) {
            return std::make_unique<CvsdbRules>(std::make_unique<PgStore>(path, busyTimeoutMs),
                                                options);
        }
        return std::make_unique<SqliteCvsdb>(path, options);
    }

    // Adds a person with a name and optionally a personnel code and department.
    DbCode addPerson(const char* name, const char* pcode = "", const char* department = "") {
        DbCode code = lib->prSetName(name, persons);
        if (code == 0)
            code = lib->prSetPcode(pcode, persons);
        if (code == 0)
            code = lib->prSetDepartment(department, persons);
        if (code == 0)
            code = lib->prAdd(persons);
        lib->prCancel(persons);
        return code;
    }

    // Adds an ID of `owner` with default PIN, validity and period.
    DbCode addId(const char* owner, std::int16_t type, std::int32_t number) {
        DbCode code = lib->idSetOwner(owner, ids);
        if (code == 0)
            code = lib->idSetType(type, ids);
        if (code == 0)
            code = lib->idSetNumber(number, ids);
        if (code == 0)
            code = lib->idAdd(ids);
        lib->idCancel(ids);
        return code;
    }

    std::vector<std::string> rows(const std::string& sql) {
        return postgres() ? PgRawRows(path, sql) : RawRows(path, sql);
    }
    void exec(const std::string& sql) { postgres() ? PgRawExec(path, sql) : RawExec(path, sql); }

    TempDir dir;
    std::string path;  // the SQLite file, or the connection string of the server's database
    std::unique_ptr<CvsdbRules> lib;
    DbHandle list = 0;
    DbHandle persons = 0;
    DbHandle ids = 0;
};

// The same tests on both stores: TEST_P(CvsdbStoreTest, ...), instantiated with
// INSTANTIATE_TEST_SUITE_P(Stores, CvsdbStoreTest, kBothStores, StoreKindName).
class CvsdbStoreTest : public CvsdbTest, public ::testing::WithParamInterface<StoreKind> {
  protected:
    StoreKind store() const override { return GetParam(); }
};

inline const auto kBothStores = ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres);
