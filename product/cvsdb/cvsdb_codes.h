// The codes of the SQLite database library beyond the ones its callers tell apart
// (database/cvsdb_library.h). Callers report these through dbReportError; the report then also
// carries the library's own description of the latest failure.
#pragma once

#include "database/cvsdb_library.h"

namespace cvsdbcode {
constexpr DbCode Failed = 1;      // a database error (I/O, full disk, an unexpected SQLite result)
constexpr DbCode BadHandle = 2;   // the handle is not open, or belongs to another kind of table
constexpr DbCode CannotOpen = 3;  // the database file is missing, damaged, foreign or too new
constexpr DbCode NothingToStore = 5;  // a commit without a fitting record in the edit buffer
constexpr DbCode Incomplete = 6;      // a commit of a new record that lacks a required field
constexpr DbCode NoSupervisor = 7;    // the database holds no supervisor password
constexpr DbCode TooManyHandles = 8;  // every handle number is in use
constexpr DbCode LineMisuse = 9;      // dbBeginLine inside a line, dbCommitLine outside one
}  // namespace cvsdbcode
