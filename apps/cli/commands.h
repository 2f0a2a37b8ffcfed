// The commands of zal-cli. Each runs after the session has started and the supervisor has logged
// in, and returns the process's exit status (exit_status.h). Those that use the database get the
// session's, with its tables open.
#pragma once

#include <cstdint>
#include <string>

#include "apps/cli/console.h"
#include "database/database.h"
#include "engine/run_observer.h"
#include "platform/file_system.h"
#include "text/text_provider.h"

class CurrentLanguage;

struct TransferOptions {
    std::string file;              // empty: the configured transfer file
    bool backup = false;           // move the file to its backup name after the run
    bool maxDeletesGiven = false;  // --max-deletes N: N instead of MaxDeletes for this run
    std::uint32_t maxDeletes = 0;
    bool restart = false;              // ignore the run journal: apply from the first line
    RunObserver* observer = nullptr;   // told of the run's points; none in zal-cli
    FileSystem* fileSystem = nullptr;  // the log's and backup's file steps; none: the system's
    ConsoleMode mode;
};
int Command_Transfer(const TextProvider& texts, Database& database, const TransferOptions& options);

struct CheckOptions {
    std::string file;              // empty: the configured transfer file
    std::string log;               // empty: the log goes to stdout
    bool maxDeletesGiven = false;  // --max-deletes N, as for transfer
    std::uint32_t maxDeletes = 0;
    ConsoleMode mode;
};
// A dry run: everything that transfer would do, then all of it undone in the database; the log
// goes to stdout or to options.log, never beside the transfer file. The exit status is the one
// that transfer would give.
int Command_Check(const TextProvider& texts, Database& database, const CheckOptions& options);

struct WatchOptions {
    int intervalSeconds = 30;
    RunObserver* observer = nullptr;   // told of each run's points; none in zal-cli
    FileSystem* fileSystem = nullptr;  // each run's log and backup steps; none: the system's
    ConsoleMode mode;
};
int Command_Watch(const TextProvider& texts, Database& database, const WatchOptions& options);

struct DeleteOptions {
    bool rest = false;  // Delete Rest from the first person of the personnel list
    bool yes = false;   // no confirmation
};
int Command_Delete(const TextProvider& texts, Database& database, const DeleteOptions& options);

// Without a value: show the current setting and the choices. With one: write it.
int Command_Mode(const TextProvider& texts, const std::string& value);
int Command_Input(const TextProvider& texts, const std::string& value);
// Switches `language`, whose texts the command shows.
int Command_Language(CurrentLanguage& language, const char* languageDirectory,
                     const std::string& value);
