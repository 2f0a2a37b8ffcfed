// Administration of a database, for the cvsdb command: creating it, the supervisor password, the
// lookup tables, listings, and copying a database to another store. `path` is a Database value
// (cvsdb.h): a file path or a PostgreSQL connection string. Texts in and out are UTF-8; every
// function returns false with a clear error text (naming the database or the value) and leaves
// the database unchanged when it fails.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "product/cvsdb/database_schema.h"

// A supervisor password: 1 to 20 Windows-1252 characters (what the login dialog takes), no
// control characters. False with the reason otherwise.
bool CvsdbAdmin_CheckSupervisorPassword(std::string_view password, std::string& error);

// Creates a new database at `path` with the supervisor password: a new file (never over an
// existing one), or on a server the schema in a database that holds none of it, in one
// transaction.
bool CvsdbAdmin_Init(const std::string& path, std::string_view password, std::string& error);

// Replaces the supervisor password of an existing database.
bool CvsdbAdmin_SetPassword(const std::string& path, std::string_view password, std::string& error);

// Adds names to a lookup table, all or none: each 1 to 20 Windows-1252 characters without
// control characters, none given twice and none present already.
bool CvsdbAdmin_AddNames(const std::string& path, LookupTable table,
                         const std::vector<std::string>& names, std::string& error);

// Brings the database to the current schema version, in one transaction, after it passed the
// full check (a file); a current database is left as it is. This is what a new version of the
// program needs once, before its read-only commands (which never migrate) can read the database.
bool CvsdbAdmin_Upgrade(const std::string& path, std::string& error);

enum class ListKind { Persons, Ids, Departments, AccessLevels, UserGroups, Languages, Runs };

// Tab-separated lines with a header line naming the columns. In values a backslash, tab, line
// feed and carriage return are written as \\, \t, \n and \r. Validity periods as local
// "YYYY-MM-DD HH:MM". Passwords are never listed, only whether a person has one. The runs of
// the run journal in the order they were first claimed, their times as
// "YYYY-MM-DD HH:MM:SS UTC", "unfinished" for a run that has not finished, and the process id
// empty when no process holds the run.
// `emit` receives each line as it is read (the header first), with its line feed, so that a
// listing of any size is printed without being held in memory; it returns false to stop (the
// output failed), and then the listing returns false with `error` empty. On a read failure the
// lines emitted so far stay emitted and `error` says why.
bool CvsdbAdmin_List(const std::string& path, ListKind kind,
                     const std::function<bool(std::string_view line)>& emit, std::string& error);
// The same listing as one text.
bool CvsdbAdmin_List(const std::string& path, ListKind kind, std::string& out, std::string& error);

// Which entries of the change history a listing shows: all, those of one person (as the entry
// names it: a person's name, an ID's owner), of one ID, or of one run of the journal.
struct HistoryFilter {
    enum class By { All, Person, Id, Run } by = By::All;
    std::string person;
    std::int16_t idType = 0;
    std::int32_t idNumber = 0;
    std::int64_t runId = 0;
};
// Parses "TYPE:NUMBER" of --id; false with the reason.
bool CvsdbAdmin_ParseIdKey(std::string_view text, HistoryFilter& filter, std::string& error);

// The change history, newest entry first, one line per changed field: as CvsdbAdmin_List does
// (tab-separated with a header: when, run, kind, file, line, action, record, person, id, field,
// old, new), or under `json` one JSON object per entry and line with its fields in "changes".
// Lookup values by name, periods as local "YYYY-MM-DD HH:MM", times as "YYYY-MM-DD HH:MM:SS
// UTC"; a password only as "set" or "changed"; a value of none empty (JSON null). Streams as
// CvsdbAdmin_List does, on a read-only open.
bool CvsdbAdmin_History(const std::string& path, const HistoryFilter& filter, bool json,
                        const std::function<bool(std::string_view line)>& emit, std::string& error);

// The rows of each table that a copy moved, by table name, in the schema's order.
using CvsdbCopyCounts = std::vector<std::pair<std::string, std::int64_t>>;

// Copies everything (lookups, supervisor, persons, IDs with their ids and password hashes, the
// run journal) from the database `from` to the database `to`, in one transaction on `to`, and
// compares the row counts of every table of both before it commits. `to` is created when it does
// not exist; otherwise it must hold no rows but a supervisor password, which the copy replaces.
// The source is read in one consistent snapshot and never changed.
bool CvsdbAdmin_Copy(const std::string& from, const std::string& to, CvsdbCopyCounts& counts,
                     std::string& error);
