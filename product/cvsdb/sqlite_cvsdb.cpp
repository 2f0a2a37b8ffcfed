/*
 * Implements the database library by plugging an SQLite store into the rules base class.
 */
#include "product/cvsdb/sqlite_cvsdb.h"

#include <memory>
#include <utility>

#include "product/cvsdb/sqlite_store.h"

// Ownership of the store passes to the base; the clock in `options` reaches only the rules.
SqliteCvsdb::SqliteCvsdb(std::string databasePath, CvsdbOptions options)
    : CvsdbRules(std::make_unique<SqliteStore>(std::move(databasePath), options.busyTimeoutMs,
                                               options.access),
                 options) {}
