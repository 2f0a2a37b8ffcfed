// The archive of old logs and backups. Before a run empties a log that holds something, and
// before a backup replaces an old backup, the old file is moved into the folder "archive" beside
// the transfer file, under its name with the UTC time of the move: NewData.LOG becomes
// archive/NewData-20261222T031500Z.LOG. A name that is taken gets "-1", "-2" and so on; nothing
// in the archive is ever replaced. Of each kind (base name and extension) the newest
// RunConfig::archiveKeep files are kept and older ones removed; with archiveKeep 0 there is no
// archive, and logs are emptied and backups replaced as they always were.
//
// The archive folder must be a real directory: a symbolic link named "archive" is refused, and so
// is anything else that is not a directory. A new folder gets Archive_FolderMode of the transfer
// file's bits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/message_ids.h"
#include "engine/transfer_run.h"
#include "engine/transfer_sink.h"
#include "text/text_provider.h"
#include "transfer/transfer_log.h"

constexpr const char* kArchiveFolderName = "archive";

// The clock of the archive names, in seconds since 1970-01-01 00:00 UTC. Tests set their own;
// nullptr gives back the system's clock.
using ArchiveClock = std::int64_t (*)();
void Archive_SetClock(ArchiveClock clock);

// The archive name of `fileName` (a name without a directory) at `utcSeconds`: "NewData.LOG" gives
// "NewData-20261222T031500Z.LOG", and with a `suffix` above 0, "NewData-20261222T031500Z-1.LOG".
// Empty when the time cannot be written in 16 characters (after the year 9999).
std::string Archive_Name(std::string_view fileName, std::int64_t utcSeconds, unsigned suffix = 0);

// The bits of a new archive folder for a transfer file with the bits `inputMode`: the owner may
// do everything; group and others may list and enter it only where the log of that transfer file
// would be readable for them (Log_ModeFor), since the folder holds such logs.
unsigned Archive_FolderMode(unsigned inputMode);

struct ArchiveResult {
    MessageId result = msg::Success;  // 0, or msg::ArchiveFailed
    std::string movedTo;              // where the file went; empty when nothing was moved
    std::string failedAt;  // ArchiveFailed: the folder, or the name in it, that could not be used
    int error = 0;         // ArchiveFailed: the system's error number
};

// Moves the regular file at `path` into the archive folder beside `inputPath` (created with
// `folderMode` when missing), then removes the oldest archived files of its kind beyond the
// newest `keep`. Nothing at `path`, or something that is not a regular file, is left where it is
// (result 0, movedTo empty), so that the step that follows deals with it as it always did. A
// removal that fails only leaves one more old file in the archive.
ArchiveResult Archive_Move(const char* inputPath, const char* path, std::uint32_t keep,
                           unsigned folderMode);

// The operator's text of a failed result: msg::ArchiveFailed with the path and the system's
// reason (Windows-1252, not cut to a text buffer).
std::string Archive_FailureText(const TextProvider& texts, const ArchiveResult& result);

// The run's start step before it creates the log of the opened transfer file (whose bits are
// `inputMode`): with ArchiveKeep above 0, a log that holds something is archived and its new
// place kept in run.archivedLog. The archive folder is also made sure of when only an old backup
// is there, so that a folder that cannot be used stops the run before anything is applied, not
// at its backup. 0, or msg::ArchiveFailed, which is reported through `sink` with the path and
// the reason: the run must not start, and the old log is still where it was.
MessageId Archive_OldLog(TransferRun& run, TransferSink& sink, const TextProvider& texts,
                         unsigned inputMode);

// The backup of the automatic completion, for the hosts: when the run leaves a backup to make
// (Transfer_FlushAndRenameInput), an old backup is first archived (with ArchiveKeep above 0), then
// Transfer_FlushAndRenameInput moves the transfer file to its backup name. Every failure is
// reported through `sink`; the transfer file then stays where it is. The file that the run held
// (`held`) is released in every case. 0, or the failure.
[[nodiscard]] MessageId Transfer_ArchiveAndBackUpInput(HeldInput held, TransferRun& run,
                                                       Database& database, TransferSink& sink,
                                                       const TextProvider& texts);

// Reports the run's failure `id` through `sink`, naming what the system tells: a log failure
// (LogCreateFailed, LogOpenFailed, LogWriteFailed, LogCloseFailed) with the log's path and the
// system's reason, or as LinkRefused, LogNotOwn or LogHeld where `log` says why; a transfer file
// that could not be taken (InputOpenFailed, InputNotAvailable) because a refused link stands at
// `inputPath`, as LinkRefused. Every other failure is reported as its number.
void Transfer_ReportFailure(TransferSink& sink, const TextProvider& texts, const LogFile& log,
                            const char* inputPath, MessageId id);
