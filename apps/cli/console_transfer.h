// One transfer run on the terminal, shared by the transfer and watch commands: the run with a
// ConsoleSink, the backup when asked, and what came of it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "apps/cli/console.h"
#include "database/database.h"
#include "engine/delete_guard.h"
#include "engine/transfer_outcome.h"
#include "engine/transfer_run.h"
#include "platform/shared_file.h"
#include "text/text_provider.h"

// The engine's outcome with what the terminal's sink saw of the run.
struct ConsoleOutcome : TransferOutcome {
    bool notRun = false;              // a setting that the run needs was refused (shown on stderr):
                                      // nothing was read or written
    bool startFailed = false;         // a failure was reported (shown on stderr)
    bool databaseFailure = false;     // a line was rejected because the database failed
    std::uint64_t rejectedLines = 0;  // also past the counters' 32-bit wrap
    std::string lastStatus;           // UTF-8: the end text of the run
    std::string note;       // UTF-8: the note of a run with applied lines; empty when none
    std::string errorText;  // UTF-8: the text of failure.id; empty when there was none
    double seconds = 0;     // how long the run and its backup took
};

// The delete guard of one run: MaxDeletes, or a limit given on the command line.
struct GuardLimit {
    bool given = false;         // zal-cli transfer --max-deletes N
    std::uint32_t deletes = 0;  // N; 0 turns the guard off for the run
};

enum class BackupWhen {
    Never,
    Always,           // zal-cli transfer --backup
    AutomaticModeOn,  // the automatic completion: only when Mode, read again, is still 2
};

// Runs Transfer_Run on `inputPath` (bytes as the file system names them, at most 259) into
// `database` with the journal used as `journal` says, then moves the file to its backup name as
// `backup` says. A file that holds more deletes than the limit is not run (outcome.held). Refused
// run settings (RunConfig_Read) are shown on stderr.
// `quietStamp`: the run's TransferRun::quietStamp (watch, for a file that it saw unchanged for an
// interval); none for every other run. With `checkLog` (a path of at most 259 bytes) the run is a
// check (TransferRun::dryRun) that writes its log there; `backup` and `journal` then do not apply.
// `observer` (null in zal-cli) is told of the run's points (TransferRun::observer); `fileSystem`
// (null in zal-cli: the system's) takes the log's and the backup's steps (TransferRun::fileSystem).
ConsoleOutcome ConsoleTransfer_Run(const TextProvider& texts, const ConsoleMode& mode,
                                   Database& database, const std::string& inputPath,
                                   BackupWhen backup, const GuardLimit& guard = {},
                                   const FileStamp& quietStamp = {},
                                   JournalUse journal = JournalUse::Resume,
                                   const std::string* checkLog = nullptr,
                                   RunObserver* observer = nullptr,
                                   FileSystem* fileSystem = nullptr);

// What the delete guard said of a held file (outcome.held), UTF-8: the text of
// msg::DeletesHeld with `allowedBy`, or the failure that kept the file from being counted.
std::string ConsoleTransfer_HeldText(const TextProvider& texts, const ConsoleOutcome& outcome,
                                     std::string_view allowedBy);

// The summary of the run (the text of msg::SummaryComplete, or msg::SummaryAborted after an abort),
// UTF-8.
std::string ConsoleTransfer_Summary(const TextProvider& texts, const ConsoleOutcome& outcome);

// Where the run moved the previous log (the text of msg::LogArchived), UTF-8; empty when it did
// not move one.
std::string ConsoleTransfer_ArchivedText(const TextProvider& texts, const ConsoleOutcome& outcome);

// The exit status: fatal before aborted before rejected lines.
int ConsoleTransfer_ExitStatus(const ConsoleOutcome& outcome);
