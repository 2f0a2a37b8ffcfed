// The transfer run: reads a transfer file line by line, applies each data line to the database,
// logs every rejected line with the reason, and closes the log with a summary.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/message_ids.h"
#include "base/sizes.h"
#include "database/database.h"
#include "engine/held_input.h"
#include "engine/run_config.h"
#include "engine/run_observer.h"
#include "engine/transfer_outcome.h"
#include "engine/transfer_sink.h"
#include "platform/cp1252.h"
#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "platform/shared_file.h"
#include "record/transfer_record.h"
#include "text/text_provider.h"
#include "transfer/input_reader.h"

// How a run uses the run journal of the database.
enum class JournalUse : std::uint8_t {
    // The default: an unfinished run of the same content (SHA-256 and size) is resumed after its
    // last line done; a file that a finished run applied is applied again, saying when it was.
    Resume,
    // As Resume, but the very file that a finished run read (the same device and inode, not
    // modified since) is not applied again (automatic mode): the run reads and writes nothing
    // and says why on the status line; when that run did not back it up, the backup is due
    // (backupDue). Another file of the same content is applied again.
    SkipApplied,
    // Earlier runs are ignored: the file is applied from its first line (it still claims it).
    Restart,
};

// What a run found and did. The run resets all of it as one at its start, so that nothing of one
// run is left in the next; a new result is a field here, with its value before a run.
struct RunResults {
    std::uint32_t lineCount = 0;          // lines delivered by the reader
    std::uint32_t errorCount = 0;         // data lines rejected
    MessageId lastResult = msg::Success;  // result of the latest start step or line
    bool abortRequested = false;  // a pump of the sink answered that the operator aborted the run
    bool inputOpened = false;     // this run got past opening the transfer file
    bool started = false;         // every start step succeeded: the file was read and logged
    bool readFailed = false;      // reading stopped at a read failure: the lines after it were
                                  // neither applied nor logged
    // The archive of old logs and backups (engine/log_archive.h), as config.archiveKeep says:
    // where this run moved the previous log; empty when it did not.
    char archivedLog[kPathRoom] = {};
    std::uint32_t resumedAfter = 0;  // 0, or the last line done of the unfinished run it resumed
    std::int64_t appliedBefore = 0;  // 0, or when a finished run applied the same content (UTC s)
    bool skipped = false;  // SkipApplied met a file applied before: nothing was read or written
    bool stopped = false;  // a log or journal write failed: the run stopped at that line
    TextEncoding inputEncoding = TextEncoding::Windows1252;  // how the file was read (and logged)
    // The data lines that this run applied (of a resumed run: since it resumed), by action.
    std::uint32_t appliedAdd = 0;
    std::uint32_t appliedUpdate = 0;
    std::uint32_t appliedDelete = 0;
    std::uint32_t appliedIgnore = 0;
    // The transfer file's content as the run read it at its start: SHA-256 (64 lower-case hex
    // digits) and size; empty and 0 when the run did not get that far or could not read it whole.
    char sha256[kDbDigestRoom] = {};
    std::uint64_t size = 0;
    // The rejected lines of the whole file by the message that rejected them: of a resumed run
    // also those of the runs before (from the journal), and after an abort the lines not
    // processed under msg::NoteRemainingNotProcessed. Sums to errorCount.
    std::map<MessageId, std::uint32_t> rejectedBy;
    // A run that stopped (or whose reading failed): the last line done, after which nothing was
    // applied.
    std::uint32_t stoppedAfter = 0;
    bool logRebuilt = false;  // the resume found its log missing or short and rebuilt it
    // The failure that ended the run or its start: its number, the path it concerns (the log, or
    // the transfer file) and the system's reason where the system gave one.
    RunFailure failure;
    // The transfer file as fstat gave it when the run opened it, before a byte was read: the
    // backup moves only that file, unchanged since (device 0 and inode 0: not opened).
    FileIdentity inputStamp;
    // The journal's entry of the run that applied the file (this run's, or the finished run of a
    // skipped file); 0 without one. Its backup is recorded there.
    std::int64_t journalRunId = 0;
    // A skipped file that a finished run read but did not move to its backup name: the backup
    // is still to be made, and nothing is applied.
    bool backupDue = false;
};

// A transfer run: what the host sets before each run, the buffers that the run reuses, and its
// results. The host owns it and may keep it for the next run. Runs with their own TransferRun
// and their own Database are independent, also when one runs inside the other's sink.
struct TransferRun : RunResults {
    char inputPath[kPathRoom];  // full path of the transfer file; set by the host
    char logPath[kPathRoom];    // derived from inputPath at the start of every run
    // The run's settings (engine/run_config.h), set by the host from RunConfig_Read: the
    // encoding of a file without a byte-order mark, ArchiveKeep, and the group commit: the lines
    // done are committed together, as savepoints of one group of the database, every groupLines
    // lines or once the group has been open groupMillis milliseconds, whichever comes first, and
    // at the end of the line loop. 0 or 1 commits every line on its own. A run without the
    // journal (its file could not be read whole) commits every line on its own too.
    RunConfig config;
    FileStamp quietStamp;    // set by the host before each run: a transfer file of which it
                             // cannot be told whether another program holds it is taken
                             // only while it still looks like this (the automatic pickup
                             // saw it unchanged for an interval); none: never taken
    JournalUse journal;      // set by the host; Resume when left zero
    RunObserver* observer;   // null; tests watch the run's points through one
    FileSystem* fileSystem;  // the log's and the backup's file steps; null: the system's
    // Set by the host: a check. The run does everything that a run does, with every line in the
    // database library's dry run (dbBeginDryRun), and undoes it all at its end. It neither reads
    // nor writes the run journal, archives nothing, and writes its log to logPath as the host
    // set it instead of beside the transfer file. A library that refuses the dry run fails the
    // start (msg::CommitFailed, or msg::CommitBusy when the database stays locked).
    bool dryRun;
    TransferRecord record;  // reused for every data line
    char lineBuffer[1024];  // the line in hand: at most 1023 characters
};

// One complete run on run.inputPath with a reader of its own: start steps, line loop, abort
// drain if needed, end steps. Each data line is applied to `database`, whose tables must be open.
// Texts come from `texts`; everything shown goes through `sink`.
// A run that started and was not stopped at a log or journal failure returns its transfer file
// still held open (HeldInput), so that its backup can move it before another process takes it;
// a host that does not back it up lets it go (dropping the handle does).
HeldInput Transfer_Run(TransferRun& run, Database& database, TransferSink& sink,
                       const TextProvider& texts);

// The file step of the automatic completion: makes the run's changes to `database` durable, then
// moves the transfer file to its backup name while `held` (the run's HeldInput, or none) still
// holds it, and releases it. 0, or
// the failure to report (msg::BackupRenameFailed, msg::InputOpenFailed, msg::CommitFailed). A run
// that never opened its transfer file, failed to start, was skipped, aborted, or stopped at a
// read, log or journal failure (its remaining lines are to be resumed) leaves it in place and
// returns 0.
// With `error`, a failed rename or delete stores the system's error number there (else 0).
[[nodiscard]] MessageId Transfer_FlushAndRenameInput(HeldInput held, const TransferRun& run,
                                                     Database& database, int* error = nullptr);

// How the run ended. The one place where a run's end is decided: the run itself, its backup and
// every host take it from here.
RunEnd Transfer_End(const TransferRun& run);

// What the run did, as the hosts show it (no guard or backup: the host adds those).
TransferOutcome Transfer_Outcome(const TransferRun& run);

// Whether Transfer_FlushAndRenameInput would move the transfer file: the run opened it, started,
// and finished every line (not skipped, aborted, or stopped at a read, log or journal failure),
// or it skipped the very file that a finished run read and did not back up (backupDue).
bool Transfer_HasBackupToMake(const TransferRun& run);
