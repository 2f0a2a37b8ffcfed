// Private profile (INI) files with the Windows semantics.
//
// Section and key names are compared without regard to case; blanks around names and values are
// dropped, and one pair of quotes around a whole value is removed. Lines that begin with ";" are
// comments. A file named without a directory lives in the Windows directory (windows_dir.h).
// A write keeps every other line, comment and the order, creates the file, section or entry as
// needed, and replaces the file atomically (temporary file, then rename).
//
// A profile file is a regular file of at most 1 MiB. Anything else at its name (a FIFO, a
// device, a directory, a larger file) is never waited on, read or replaced: a read finds no
// entry, as for a file that cannot be read, a write fails, and Profile_Problem says why.
#pragma once

#include <string>

// Copies the value, or `defaultValue` when the entry (or the file) is missing, cut to room - 1
// characters, and returns the number of characters copied. A present entry with an empty value
// copies nothing and returns 0.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* buffer, int room, const char* fileName);

// As GetPrivateProfileString, but a value (or default) longer than room - 1 characters is never
// cut: `buffer` is left empty and -1 is returned, so that a caller can refuse it.
int GetPrivateProfileStringWhole(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, int room, const char* fileName);

// The entry as an integer (leading digits, optional sign), or `defaultValue` when the entry is
// missing. A value that is not a number gives 0.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                         const char* fileName);

// Writes the entry; a result greater than 0 is success.
int WritePrivateProfileString(const char* section, const char* key, const char* value,
                              const char* fileName);

// Why the profile file `fileName` (named as for the routines above) cannot be read, for the
// operator, to follow its path and a colon: "a FIFO, not a regular file; ...", "larger than 1 MiB;
// ...", or the system's words ("Permission denied"). Empty when the file can
// be read and when there is no file.
std::string Profile_Problem(const char* fileName);
