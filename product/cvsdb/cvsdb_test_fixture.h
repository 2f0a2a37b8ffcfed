// The fixture of the database library's tests: a fresh copy of a small database per test, the
// library on it with its three handles open, and raw SQL access to look behind the library.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "product/cvsdb/cvsdb_admin.h"
#include "product/cvsdb/sqlite_cvsdb.h"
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

class CvsdbTest : public ::testing::Test {
  protected:
    // A fixed clock: 2024-05-06 07:08.
    static TimeValue FixedNow() { return tmMakeTime(6, 5, 2024, 7, 8, 0); }

    void SetUp() override {
        path = dir.write("corvane.db", ReadWholeFile(TemplateDatabase()));
        lib = makeLibrary();
        ASSERT_EQ(lib->prListOpen(&list), 0);
        ASSERT_EQ(lib->prOpenAcess(&persons, kDbAccessReadWrite), 0);
        ASSERT_EQ(lib->idOpenAcess(&ids, kDbAccessReadWrite), 0);
    }

    std::unique_ptr<SqliteCvsdb> makeLibrary(int busyTimeoutMs = 2000) {
        CvsdbOptions options;
        options.busyTimeoutMs = busyTimeoutMs;
        options.clock = &FixedNow;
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

    std::vector<std::string> rows(const std::string& sql) { return RawRows(path, sql); }

    TempDir dir;
    std::string path;
    std::unique_ptr<SqliteCvsdb> lib;
    DbHandle list = 0;
    DbHandle persons = 0;
    DbHandle ids = 0;
};
