// zal-cli status [--json]: what a watch is doing, from the status file that it keeps. It needs no
// login: the file holds no database details.
#pragma once

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

#include "apps/cli/status_file.h"
#include "text/text_provider.h"

struct StatusCommand {
    CLI::App* command = nullptr;
    bool json = false;
};

// Adds the command and its option to `app`; `status` must outlive the parse.
void StatusCommand_Add(CLI::App& app, StatusCommand& status);

// The report for the operator, one line each: whether a watch runs (and since when, on which
// folder), its current run, the last finished run, the held files, the last delivery and a late
// delivery.
std::string StatusCommand_Text(const TextProvider& texts, const StatusFound& found);

// The report as one JSON object on one line: {"running":bool,"file":path|null,"status":the
// status file's object|null}.
std::string StatusCommand_Json(const StatusFound& found);

// Runs the start-up checks (for the language's texts), reads the status file and prints the
// report; the exit status is kExitOk, or kExitFatal when a check fails or the only status file
// found cannot be read.
int Command_Status(const StatusCommand& status);
