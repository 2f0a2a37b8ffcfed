// Administration of a database file, for the cvsdb command: creating it, the supervisor
// password, the lookup tables, and listings. Texts in and out are UTF-8; every function returns
// false with a clear error text (naming the file or the value) and leaves the file unchanged
// when it fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "product/cvsdb/database_schema.h"

// A supervisor password: 1 to 20 Windows-1252 characters (what the login dialog takes), no
// control characters. False with the reason otherwise.
bool CvsdbAdmin_CheckSupervisorPassword(std::string_view password, std::string& error);

// Creates a new database at `path` (never over an existing file) with the supervisor password.
bool CvsdbAdmin_Init(const std::string& path, std::string_view password, std::string& error);

// Replaces the supervisor password of an existing database.
bool CvsdbAdmin_SetPassword(const std::string& path, std::string_view password, std::string& error);

// Adds names to a lookup table, all or none: each 1 to 20 Windows-1252 characters without
// control characters, none given twice and none present already.
bool CvsdbAdmin_AddNames(const std::string& path, LookupTable table,
                         const std::vector<std::string>& names, std::string& error);

enum class ListKind { Persons, Ids, Departments, AccessLevels, UserGroups, Languages, Runs };

// Tab-separated lines with a header line naming the columns. In values a backslash, tab, line
// feed and carriage return are written as \\, \t, \n and \r. Validity periods as local
// "YYYY-MM-DD HH:MM". Passwords are never listed, only whether a person has one. The runs of
// the run journal in the order they were first claimed, their times as
// "YYYY-MM-DD HH:MM:SS UTC", "unfinished" for a run that has not finished, and the process id
// empty when no process holds the run.
bool CvsdbAdmin_List(const std::string& path, ListKind kind, std::string& out, std::string& error);
