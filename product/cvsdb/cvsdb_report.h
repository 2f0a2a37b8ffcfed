// Where the library's reports go: always to syslog (facility user, ident "cvsdb"), and to stderr
// while a headless command has asked for it (Cvsdb_SetReportsToStderr in cvsdb.h).
//
// Texts are Windows-1252 bytes as the callers give them; they are written as UTF-8 with control
// characters replaced by blanks, so one report is always one line.
#pragma once

#include <string_view>

#include "database/cvsdb_library.h"

// One report: "code N, CONTEXT, OPERATION[, TEXT1][, TEXT2][: DETAIL]". `detail` is the library's
// own description of its latest failure (UTF-8), empty when it has none. A caller must never pass
// a password in any of the texts; the library itself never does.
void Cvsdb_WriteReport(DbCode code, std::string_view context, std::string_view operation,
                       std::string_view text1, std::string_view text2, std::string_view detail);

// A note of the library itself (UTF-8), such as why a database file was refused.
void Cvsdb_WriteNote(std::string_view text);

bool Cvsdb_ReportsToStderr();
