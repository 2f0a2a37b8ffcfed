#include "apps/cli/console_transfer.h"

#include <chrono>
#include <cstdlib>
#include <utility>

#include "apps/cli/console.h"
#include "apps/cli/console_sink.h"
#include "apps/cli/exit_status.h"
#include "apps/cli/progress_bar.h"
#include "engine/log_archive.h"
#include "engine/run_config.h"
#include "engine/transfer_run.h"
#include "settings/settings.h"
#include "text/message_text.h"
#include "transfer/transfer_log.h"

namespace {

ConsoleOutcome Refused(const TextProvider& texts, SettingKey key) {
    Console_ShowFailure(texts, msg::TransferTitle, msg::OwnSettingMissing);
    Console_ShowRefusal(key);
    ConsoleOutcome refused;
    refused.notRun = true;
    return refused;
}

}  // namespace

ConsoleOutcome ConsoleTransfer_Run(const TextProvider& texts, const ConsoleMode& mode,
                                   Database& database, const std::string& inputPath,
                                   BackupWhen backup, const GuardLimit& guard,
                                   const FileStamp& quietStamp, JournalUse journal,
                                   const std::string* checkLog, RunObserver* observer,
                                   FileSystem* fileSystem) {
    TransferRun run{};
    run.journal = journal;
    if (checkLog != nullptr) {
        run.dryRun = true;
        backup = BackupWhen::Never;
        Text_Copy(run.logPath, kPathRoom, *checkLog);
    }
    run.observer = observer;
    run.fileSystem = fileSystem;
    // A value that names nothing known is not guessed at: no run, nothing touched. A limit
    // given on the command line stands for MaxDeletes, which is then not needed.
    const RunConfigRead read = RunConfig_Read();
    if (!read.ok() && !(guard.given && read.refused == SettingKey::MaxDeletes)) {
        return Refused(texts, read.refused);
    }
    run.config = read.config;
    DeleteLimit limit = read.config.maxDeletes;
    if (guard.given) {
        limit.kind = guard.deletes == 0 ? DeleteLimit::Kind::Off : DeleteLimit::Kind::Count;
        limit.value = guard.deletes;
    }
    Text_Copy(run.inputPath, kPathRoom, inputPath);
    run.quietStamp = quietStamp;

    // The deletes are counted before any line is applied. A file that cannot be opened goes on to
    // the run, which says why it is not there or not free, as it always has.
    const DeleteGuardCheck check =
        DeleteGuard_Check(database, run.inputPath, run.config.encoding, limit);
    if (check.over || (check.result != msg::Success && check.result != msg::InputOpenFailed)) {
        ConsoleOutcome held;
        held.held = true;
        held.guard = check;
        return held;
    }

    const auto started = std::chrono::steady_clock::now();
    const ProgressStyle style = ConsoleSink_DefaultStyle(mode);
    // The bar is sized by the run itself, from the pass that copies the file (showLineTotal).
    ConsoleSink sink(run, texts, style, 0, mode);
    HeldInput held = Transfer_Run(run, database, sink, texts);
    if (backup == BackupWhen::Never) {
        held.release();  // no backup follows: the file is free again at the run's end
    }
    sink.finish();

    ConsoleOutcome outcome;
    static_cast<TransferOutcome&>(outcome) = Transfer_Outcome(run);
    outcome.startFailed = sink.failureReported();
    outcome.databaseFailure = sink.databaseFailure();
    outcome.rejectedLines = sink.totalErrors();
    // The end text of the run, as the Transfer dialog shows it: an aborted run ends by saying so,
    // and one that did not get through its file (the failure was shown) has no end text. A file
    // skipped as applied before keeps the reason as its end text.
    if (outcome.end == RunEnd::Aborted) {
        outcome.lastStatus = Console_Text(texts, msg::RunAborted);
    } else if (outcome.end == RunEnd::Skipped || outcome.end == RunEnd::Finished) {
        outcome.lastStatus = Console_FromCp1252(sink.lastStatus());
    }
    outcome.note = Console_FromCp1252(sink.note());

    bool backUp = backup == BackupWhen::Always;
    if (backup == BackupWhen::AutomaticModeOn) {
        backUp = Settings_IsAutomatic();
    }
    const bool backupToMake = backUp && Transfer_HasBackupToMake(run);
    if (const MessageId backedUp =
            backUp ? Transfer_ArchiveAndBackUpInput(std::move(held), run, database, sink, texts)
                   : msg::Success;
        backedUp != msg::Success) {
        outcome.backupFailed = true;
        if (outcome.failure.id == msg::Success) {
            outcome.failure = run.failure;
            outcome.failure.id = backedUp;
            if (outcome.failure.path.empty()) {
                outcome.failure.path = run.inputPath;
            }
        }
    } else if (backupToMake) {
        char backupPath[kPathRoom];
        if (Backup_MakePath(run.inputPath, backupPath)) {
            outcome.backupPath = backupPath;
        }
    }
    held.release();
    if (outcome.failure.id != msg::Success) {
        outcome.errorText = Console_Text(texts, outcome.failure.id);
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

std::string ConsoleTransfer_HeldText(const TextProvider& texts, const ConsoleOutcome& outcome,
                                     std::string_view allowedBy) {
    if (outcome.guard.result != msg::Success) {
        return Console_Text(texts, outcome.guard.result);
    }
    return Console_FromCp1252(DeleteGuard_Text(texts, msg::DeletesHeld, outcome.guard, allowedBy));
}

std::string ConsoleTransfer_Summary(const TextProvider& texts, const ConsoleOutcome& outcome) {
    char summary[kTextRoom];
    Text_FormatMessage(texts,
                       outcome.end == RunEnd::Aborted ? msg::SummaryAborted : msg::SummaryComplete,
                       summary, sizeof summary, outcome.lineCount, outcome.errorCount);
    return Console_FromCp1252(summary);
}

std::string ConsoleTransfer_ArchivedText(const TextProvider& texts, const ConsoleOutcome& outcome) {
    if (outcome.archivedLog.empty()) {
        return {};
    }
    return Console_FromCp1252(
        Text_FormatString(Text_Get(texts, msg::LogArchived), outcome.archivedLog.c_str()));
}

int ConsoleTransfer_ExitStatus(const ConsoleOutcome& outcome) {
    if (outcome.notRun || outcome.held || outcome.startFailed || outcome.backupFailed ||
        outcome.databaseFailure || outcome.end == RunEnd::Stopped) {
        return kExitFatal;
    }
    if (outcome.end == RunEnd::Aborted) {
        return kExitAborted;
    }
    return outcome.rejectedLines != 0 ? kExitRejected : kExitOk;
}
