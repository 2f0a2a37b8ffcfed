// Where the library's reports go: to stderr while a headless command has asked for it
// (Cvsdb_SetReportsToStderr in cvsdb.h), as "PROGRAM: the sentence" (the program's own name),
// or the whole report with the library's context and call names when the details are asked for
// (Cvsdb_SetReportDetails, zal-cli -v); and to syslog (facility user, the program's name) with
// the whole report, unless stderr is the journal that systemd connected ($JOURNAL_STREAM), so
// that a service's failure is reported once.
//
// Texts are Windows-1252 bytes as the callers give them; they are written as UTF-8 with control
// characters replaced by blanks, so one report is always one line.
#pragma once

#include <string>
#include <string_view>

#include "database/cvsdb_library.h"

// One report: "code N, CONTEXT, OPERATION[, TEXT1][, TEXT2][: DETAIL]". `detail` is the library's
// own description of its latest failure (UTF-8), empty when it has none. A caller must never pass
// a password in any of the texts; the library itself never does.
void Cvsdb_WriteReport(DbCode code, std::string_view context, std::string_view operation,
                       std::string_view text1, std::string_view text2, std::string_view detail);

// A note of the library itself (UTF-8), such as why a database file was refused; the failure that
// follows it says the same, so it reaches stderr only with the details (Cvsdb_ReportRoute).
void Cvsdb_WriteNote(std::string_view text);

bool Cvsdb_ReportsToStderr();

// Whether `fd` is the journal stream that systemd names in $JOURNAL_STREAM ("DEVICE:INODE").
bool Cvsdb_StreamIsJournal(const char* journalStream, int fd);

// Where one report goes: `headless` a command that asked for stderr, `journal` its stderr is the
// journal, `details` the whole report was asked for (-v), `note` a note rather than a failure.
// Each failure reaches the journal once.
struct CvsdbReportRoute {
    bool toStderr = false;
    bool toSyslog = false;
};
CvsdbReportRoute Cvsdb_ReportRoute(bool headless, bool journal, bool details, bool note);

// What the operator is told of a failure: the library's own description of it, or, without one,
// that the operation failed with the code.
std::string Cvsdb_ReportSentence(DbCode code, std::string_view detail);
