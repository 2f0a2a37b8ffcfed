// The transfer run: reads a transfer file line by line, applies each data line to the database,
// logs every rejected line with the reason, and closes the log with a summary.
#pragma once

#include <cstdint>

#include "base/message_ids.h"
#include "base/sizes.h"
#include "database/database.h"
#include "engine/transfer_sink.h"
#include "platform/cp1252.h"
#include "platform/shared_file.h"
#include "record/transfer_record.h"
#include "text/text_provider.h"

// The values of a transfer run. The host owns them, sets inputPath and encoding before each run
// and may keep them for the next one (the record and the line buffer are reused). Runs with
// their own TransferRun and their own Database are independent, also when one runs inside the
// other's sink.
struct TransferRun {
    char inputPath[kPathRoom];  // full path of the transfer file; set by the host
    char logPath[kPathRoom];    // derived from inputPath at the start of every run
    TextEncoding encoding;      // of a transfer file without a byte-order mark; set by the host
    FileStamp quietStamp;       // set by the host before each run: a transfer file of which it
                                // cannot be told whether another program holds it is taken
                                // only while it still looks like this (the automatic pickup
                                // saw it unchanged for an interval); none: never taken
    std::uint32_t lineCount;    // lines delivered by the reader
    std::uint32_t errorCount;   // data lines rejected
    MessageId lastResult;       // result of the latest start step or line
    bool abortRequested;        // set by the host inside pumpMessages
    bool inputOpened;           // this run got past opening the transfer file
    bool started;               // every start step succeeded: the file was read and logged
    bool readFailed;            // reading stopped at a read failure: the lines after it were
                                // neither applied nor logged
    TransferRecord record;      // reused for every data line
    char lineBuffer[1024];      // the line in hand: at most 1023 characters

    // The archive of old logs and backups (engine/log_archive.h).
    std::uint32_t archiveKeep;    // ArchiveKeep, set by the host: how many of each kind to keep;
                                  // 0 archives nothing
    char archivedLog[kPathRoom];  // where this run moved the previous log; empty when it did not
};

// One complete run on run.inputPath with a reader of its own: start steps, line loop, abort
// drain if needed, end steps. Each data line is applied to `database`, whose tables must be open.
// Texts come from `texts`; everything shown goes through `sink`.
void Transfer_Run(TransferRun& run, Database& database, TransferSink& sink,
                  const TextProvider& texts);

// The file step of the automatic completion: makes the run's changes to `database` durable, then
// moves the transfer file to its backup name. 0, or the failure to report (msg::BackupRenameFailed,
// msg::InputOpenFailed, msg::CommitFailed). A run that never opened its transfer file, failed to
// start, or stopped at a read failure (its unread lines are nowhere else) leaves it in place and
// returns 0.
[[nodiscard]] MessageId Transfer_BackupInput(const TransferRun& run, Database& database);

// Whether Transfer_BackupInput would move the transfer file: the run opened it, started, and did
// not stop at a read failure.
bool Transfer_HasBackupToMake(const TransferRun& run);
