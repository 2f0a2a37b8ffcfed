// The JSON summary of one run (--json of transfer, check and watch): one object on one line of
// stdout. README.md ("The JSON summary") documents every member.
#pragma once

#include <string>

#include "apps/cli/console_transfer.h"

// `command`: "transfer", "check" or "watch". `inputPath`: the transfer file as the command named
// it. `logPath`: the log to name, empty for none (a check's log on stdout, a run that never made
// one). `exitStatus`: the status that the run gives (watch: the one a transfer would give).
// Bytes of a path that are not UTF-8 become U+FFFD.
std::string JsonSummary_Of(const char* command, const std::string& inputPath,
                           const ConsoleOutcome& outcome, const std::string& logPath,
                           int exitStatus);

// Writes the summary and a line end to stdout, and flushes.
void JsonSummary_Print(const std::string& summary);
