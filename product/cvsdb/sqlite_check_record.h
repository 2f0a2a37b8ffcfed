// The record of a database file's last full check, kept beside it in `<file>.checked`, so that
// a file that has not changed since is not verified whole again at every open.
//
// The record holds the file's stamp: device, inode, size, modification time (nanoseconds) and
// the header's file change counter. A file whose log (`<file>-wal`) holds anything has no stamp:
// what the log holds is no part of the checked file. The record is written atomically (a new
// file renamed over it, mode 600) and is only a shortcut: one that is missing, unreadable, a
// link, owned by another account, writable by its group or others, or that does not match the
// file's stamp exactly is ignored, and the file is checked again.
#pragma once

#include <optional>
#include <string>

// The file's current stamp; nothing when it cannot be read or its log is not empty.
std::optional<std::string> SqliteCheckRecord_Stamp(const std::string& databasePath);

// Whether the record beside the file holds exactly its current stamp.
bool SqliteCheckRecord_Matches(const std::string& databasePath);

// Records the file's current stamp, if it has one. A record that cannot be written (a read-only
// folder) is left out: the next open checks the file again.
void SqliteCheckRecord_Write(const std::string& databasePath);

// The name of the record of `databasePath`.
std::string SqliteCheckRecord_Path(const std::string& databasePath);
