// One transfer run on the terminal, shared by the transfer and watch commands: the run with a
// ConsoleSink, the backup when asked, and what came of it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "database/database.h"
#include "engine/delete_guard.h"
#include "engine/transfer_run.h"
#include "platform/shared_file.h"
#include "text/text_provider.h"

struct TransferOutcome {
    bool notRun = false;           // a setting that the run needs was refused (shown on stderr):
                                   // nothing was read or written
    bool startFailed = false;      // a start step failed (shown on stderr)
    bool aborted = false;          // SIGINT or SIGTERM aborted the run
    bool databaseFailure = false;  // a line was rejected because the database failed
    bool backupFailed = false;     // the backup was asked for and failed (shown on stderr)
    bool held = false;       // the delete guard held the file back, or could not count it (then
                             // guard.result says why): nothing was applied or written; not shown
    DeleteGuardCheck guard;  // the delete guard's count, when it counted
    bool skipped = false;    // applied before and unchanged (watch): nothing was done
    bool stopped = false;    // a log or journal write failed: unfinished, to be resumed
    std::uint32_t lineCount = 0;  // the run's counters, as the log's summary gives them
    std::uint32_t errorCount = 0;
    std::uint64_t rejectedLines = 0;  // also past the counters' 32-bit wrap
    std::string lastStatus;           // UTF-8: the end text of the run
    std::string note;         // UTF-8: the note of a run with applied lines; empty when none
    std::string archivedLog;  // where the run moved the previous log; empty when it did not
    std::string logPath;      // the log that the run wrote (bytes as the file system names them)
    TextEncoding logEncoding = TextEncoding::Windows1252;  // of the log's lines
    std::uint32_t appliedAdd = 0;                          // this run's lines applied, by action
    std::uint32_t appliedUpdate = 0;
    std::uint32_t appliedDelete = 0;
    std::uint32_t appliedIgnore = 0;
    bool started = false;  // every start step succeeded: the log was made
    bool resumed = false;  // the run went on after the last line done of an unfinished run
    std::map<MessageId, std::uint64_t> rejectedBy;  // the rejected lines by message number
    std::string sha256;  // the file's content as the run read it; empty when it did not
    std::uint64_t size = 0;
    double seconds = 0;      // how long the run and its backup took
    std::string backupPath;  // where the backup moved the file; empty when it did not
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
// settings (Encoding, ArchiveKeep, GroupLines, GroupMillis, MaxDeletes) are shown on stderr.
// `quietStamp`: the run's TransferRun::quietStamp (watch, for a file that it saw unchanged for an
// interval); none for every other run. With `checkLog` (a path of at most 259 bytes) the run is a
// check (TransferRun::dryRun) that writes its log there; `backup` and `journal` then do not apply.
TransferOutcome ConsoleTransfer_Run(const TextProvider& texts, Database& database,
                                    const std::string& inputPath, BackupWhen backup,
                                    const GuardLimit& guard = {}, const FileStamp& quietStamp = {},
                                    JournalUse journal = JournalUse::Resume,
                                    const std::string* checkLog = nullptr);

// What the delete guard said of a held file (outcome.held), UTF-8: the text of
// msg::DeletesHeld with `allowedBy`, or the failure that kept the file from being counted.
std::string ConsoleTransfer_HeldText(const TextProvider& texts, const TransferOutcome& outcome,
                                     std::string_view allowedBy);

// The crash tests' hook: when the environment variable ZAL_TEST_CRASH_AT holds
// "<point>:<line>" (point: done, logged, group or summary), the process kills itself with SIGKILL
// at that point of the run (run.testHook). No hook without the variable.
RunTestHook ConsoleTransfer_CrashHook();

// The summary of the run (the text of msg::SummaryComplete, or msg::SummaryAborted after an abort),
// UTF-8.
std::string ConsoleTransfer_Summary(const TextProvider& texts, const TransferOutcome& outcome);

// The exit status: fatal before aborted before rejected lines.
int ConsoleTransfer_ExitStatus(const TransferOutcome& outcome);
