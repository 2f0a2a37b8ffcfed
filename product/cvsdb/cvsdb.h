// The product's database library: how the front ends get one, on SQLite or PostgreSQL.
#pragma once

#include <memory>
#include <string>

#include "database/cvsdb_library.h"
#include "product/cvsdb/cvsdb_access.h"
#include "product/cvsdb/location_text.h"

// The installation's plugin folder (store_plugin.h).
std::string StorePlugin_InstalledFolder();

// Where the database lives: key Database of CORVN.INI, section [Corvane-S v8]. A path is an
// SQLite file (relative to the folder of CORVN.INI); a PostgreSQL connection URI
// (postgresql://user@host:port/dbname?...) or a libpq keyword string beginning with host=,
// hostaddr=, dbname= or service= names a server database. When the key is missing, corvane.db
// beside CORVN.INI.
std::string Cvsdb_DefaultDatabasePath();

// A library on the database at `databasePath` (a file or a connection string, as above). The
// database is opened at the first call that needs it; one that is missing, damaged, foreign or of
// a newer schema makes every call fail with a reported code and is never modified.
// `access` says what the caller does with it (cvsdb_access.h): a read-only command passes
// CvsdbAccess::ReadOnly, zal-cli check CvsdbAccess::DryRun. Blanks around `databasePath` are
// ignored. A connection string loads the PostgreSQL store from the plugin in `pluginFolder`
// (store_plugin.h): the installation's for the programs, the build tree's for the tests. When it
// cannot be loaded, the library's calls fail as on a database that cannot be opened, and the
// report names the package to install. `history` false: the library records no change history
// (History=0 in ZAL.INI).
std::unique_ptr<CvsdbLibrary> Cvsdb_Create(
    const std::string& databasePath, CvsdbAccess access = CvsdbAccess::Write,
    const std::string& pluginFolder = StorePlugin_InstalledFolder(), bool history = true);

// A library on Cvsdb_DefaultDatabasePath().
std::unique_ptr<CvsdbLibrary> Cvsdb_CreateDefault(CvsdbAccess access = CvsdbAccess::Write,
                                                  bool history = true);

// Reports (dbReportError) go to syslog; a headless command sends them to stderr instead when
// stderr is the journal, else as well (cvsdb_report.h).
void Cvsdb_SetReportsToStderr(bool enabled);
// With details, stderr gets the whole report (the library's context and call names) instead of
// the operator's sentence: zal-cli -v.
void Cvsdb_SetReportDetails(bool enabled);
