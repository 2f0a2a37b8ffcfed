// A Database value (cvsdb.h) as messages show it: a file path as it is, a PostgreSQL connection
// string without its password. Every message, report and listing that names a database goes
// through Cvsdb_MaskedLocation, so that a password never leaves the program.
#pragma once

#include <string>
#include <string_view>

// The value without the blanks (spaces, tabs, line ends) around it.
std::string Cvsdb_TrimmedLocation(std::string_view location);

// Whether a (trimmed) Database value names a PostgreSQL server rather than a file: a
// postgresql:// or postgres:// URI, or a libpq keyword string beginning with host=, hostaddr=,
// dbname= or service=.
bool Cvsdb_IsConnectionString(std::string_view location);

// `location` with the value of every password it holds replaced by ***, in each form that libpq
// reads: keyword strings (password=x, password = 'x y', with backslash escapes), URIs
// (postgresql://user:x@host/db) and their query parameters (?password=x, also with a
// percent-encoded key). A dbname that holds a connection string with a password is replaced
// whole. A file path comes back as it is.
std::string Cvsdb_MaskedLocation(std::string_view location);

// `text` (a message of libpq, say) with every password that `location` holds replaced by ***,
// wherever it appears.
std::string Cvsdb_MaskedText(std::string_view text, std::string_view location);
