// What a program means to do with the database it opens, which decides how it is opened.
#pragma once

enum class CvsdbAccess {
    // Writes that are kept (a transfer, a deletion, an edit, cvsdb's write commands). The file
    // is verified whole first (sqlite_check_record.h), and a database of an older schema
    // version is brought to the current one.
    Write,
    // A dry run that writes inside one transaction and undoes it (zal-cli check). Nothing that
    // it writes is kept; a database of an older schema version is refused, never migrated.
    DryRun,
    // Reads only (listings, a login without a run): a read-only connection (SQLite
    // SQLITE_OPEN_READONLY, PostgreSQL default_transaction_read_only). A database of an older
    // schema version is refused, never migrated.
    ReadOnly,
};

// The command that brings a database of an older schema version to the current one; the
// refusals of DryRun and ReadOnly name it.
inline constexpr const char* kCvsdbUpgradeCommand = "cvsdb upgrade";
