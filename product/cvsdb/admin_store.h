// The administration's view of a database (cvsdb_admin.h): statements with text parameters and
// text results on either store, and the making of a new database. SQL texts use $1, $2, ... in
// the order of their first use, which both stores read.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/cvsdb_library.h"
#include "product/cvsdb/cvsdb_access.h"

// A parameter or a result value: text, NULL (no value), or bytes that need not be UTF-8 (the run
// journal's names; a bytea column on PostgreSQL, text on SQLite).
struct AdminValue {
    std::optional<std::string> text;
    bool bytes = false;
};
using AdminRow = std::vector<std::optional<std::string>>;

class AdminStore {
  public:
    virtual ~AdminStore() = default;

    // Whether the database exists with this product's schema tables (without opening a missing
    // file or changing anything).
    virtual bool exists() const = 0;
    // Begins a new database: creates its schema in a write transaction that commit() completes
    // and discard() removes again. SQLite: a new file, never over an existing path; PostgreSQL:
    // the migration in a database that holds none of its tables.
    virtual bool create(std::string& error) = 0;
    // Opens an existing database of this product's schema.
    virtual bool open(std::string& error) = 0;
    // A write transaction, or a read-only snapshot for reading consistently.
    virtual bool begin(std::string& error) = 0;
    virtual bool beginSnapshot(std::string& error) = 0;
    // Commits and makes the changes durable.
    virtual bool commit(std::string& error) = 0;
    virtual void rollback() = 0;
    // Undoes create() after a later step failed.
    virtual void discard() = 0;

    // Runs one statement. `rows` (when given) receives the result rows as text; columns of
    // bytes come back as their bytes. False with the error, and `code` the library code of the
    // failure (dbcode::InUse for a unique value).
    virtual bool run(const std::string& sql, const std::vector<AdminValue>& params,
                     std::vector<AdminRow>* rows, DbCode& code, std::string& error) = 0;

    // Runs one statement and gives each result row to `row` as it is read, without holding the
    // rows read before (a listing of any size). `row` returns false to stop: the rest of the
    // result is dropped, and each() returns true. False with the error and `code` on a failure,
    // also one after some rows were given.
    virtual bool each(const std::string& sql, const std::vector<AdminValue>& params,
                      const std::function<bool(const AdminRow& row)>& row, DbCode& code,
                      std::string& error) = 0;

    // After rows were copied in with their ids: lets new rows of `table` get ids above them.
    virtual bool afterCopy(const char* table, std::string& error) = 0;

    // The database as messages name it (a path, or database and host; never a password).
    virtual std::string name() const = 0;
};

// The installation's plugin folder (store_plugin.h).
std::string StorePlugin_InstalledFolder();

// The store for a Database value (cvsdb.h): a PostgreSQL connection string or a file path,
// blanks around it ignored. `access` (cvsdb_access.h) is what the command does with it: open()
// of a CvsdbAccess::ReadOnly store never changes the database. A connection string loads the
// PostgreSQL plugin from `pluginFolder` (store_plugin.h); when it cannot be loaded, every call
// of the store fails with the reason, which names the package to install.
std::unique_ptr<AdminStore> AdminStore_For(
    const std::string& location, CvsdbAccess access = CvsdbAccess::Write,
    const std::string& pluginFolder = StorePlugin_InstalledFolder());

std::unique_ptr<AdminStore> SqliteAdminStore_Create(const std::string& path, CvsdbAccess access);
// In the PostgreSQL plugin only.
std::unique_ptr<AdminStore> PgAdminStore_Create(const std::string& conninfo, CvsdbAccess access);
