// The product's database library on SQLite: how the front ends get one.
#pragma once

#include <memory>
#include <string>

#include "database/cvsdb_library.h"

// Where the database file lives: key Database of CORVN.INI, section [Corvane-S v8]; when the key
// is missing, corvane.db beside CORVN.INI.
std::string Cvsdb_DefaultDatabasePath();

// A library on the database file at `databasePath`. The file is opened at the first call that
// needs it; a file that is missing, damaged, foreign or of a newer schema makes every call fail
// with a reported code and is never modified.
std::unique_ptr<CvsdbLibrary> Cvsdb_Create(const std::string& databasePath);

// A library on Cvsdb_DefaultDatabasePath().
std::unique_ptr<CvsdbLibrary> Cvsdb_CreateDefault();

// Reports (dbReportError) always go to syslog; a headless command also sends them to stderr.
void Cvsdb_SetReportsToStderr(bool enabled);
