#include "apps/cli/console_transfer.h"

#include "apps/cli/console.h"
#include "apps/cli/console_sink.h"
#include "apps/cli/exit_status.h"
#include "apps/cli/progress_bar.h"
#include "engine/log_archive.h"
#include "engine/transfer_run.h"
#include "settings/settings.h"
#include "text/message_text.h"

namespace {

TransferOutcome Refused(const TextProvider& texts, SettingKey key) {
    Console_ShowFailure(texts, msg::TransferTitle, msg::OwnSettingMissing);
    Console_ShowRefusal(key);
    TransferOutcome refused;
    refused.notRun = true;
    return refused;
}

}  // namespace

TransferOutcome ConsoleTransfer_Run(const TextProvider& texts, Database& database,
                                    const std::string& inputPath, BackupWhen backup,
                                    const GuardLimit& guard, const FileStamp& quietStamp) {
    TransferRun run{};
    // A value that names nothing known is not guessed at: no run, nothing touched.
    if (Settings_GetEncoding(run.encoding) != msg::Success) {
        return Refused(texts, SettingKey::Encoding);
    }
    if (Settings_GetArchiveKeep(run.archiveKeep) != msg::Success) {
        return Refused(texts, SettingKey::ArchiveKeep);
    }
    DeleteLimit limit;
    if (guard.given) {
        limit.kind = guard.deletes == 0 ? DeleteLimit::Kind::Off : DeleteLimit::Kind::Count;
        limit.value = guard.deletes;
    } else if (Settings_GetMaxDeletes(limit) != msg::Success) {
        return Refused(texts, SettingKey::MaxDeletes);
    }
    Text_Copy(run.inputPath, kPathRoom, inputPath);
    run.quietStamp = quietStamp;

    // The deletes are counted before any line is applied. A file that cannot be opened goes on to
    // the run, which says why it is not there or not free, as it always has.
    const DeleteGuardCheck check = DeleteGuard_Check(database, run.inputPath, run.encoding, limit);
    if (check.over || (check.result != msg::Success && check.result != msg::InputOpenFailed)) {
        TransferOutcome held;
        held.held = true;
        held.guard = check;
        return held;
    }

    const ProgressStyle style = ConsoleSink_DefaultStyle();
    const std::uint64_t expected =
        style == ProgressStyle::Bar ? ProgressBar_CountLines(run.inputPath) : 0;
    ConsoleSink sink(run, texts, style, expected);
    Transfer_Run(run, database, sink, texts);
    sink.finish();

    TransferOutcome outcome;
    outcome.startFailed = sink.failureReported();
    outcome.aborted = run.abortRequested;
    outcome.databaseFailure = sink.databaseFailure();
    outcome.lineCount = run.lineCount;
    outcome.errorCount = run.errorCount;
    outcome.rejectedLines = sink.totalErrors();
    // The end text of the run, as the Transfer dialog shows it: an aborted run ends by saying so,
    // and one that did not get through its file (the failure was shown) has no end text.
    if (outcome.aborted) {
        outcome.lastStatus = Console_Text(texts, msg::RunAborted);
    } else if (run.started && !run.readFailed) {
        outcome.lastStatus = Console_FromCp1252(sink.lastStatus());
    }
    outcome.note = Console_FromCp1252(sink.note());
    outcome.archivedLog = run.archivedLog;

    bool backUp = backup == BackupWhen::Always;
    if (backup == BackupWhen::AutomaticModeOn) {
        backUp = Settings_IsAutomatic();
    }
    if (backUp && Transfer_BackUp(run, database, sink, texts) != msg::Success) {
        outcome.backupFailed = true;
    }
    return outcome;
}

std::string ConsoleTransfer_HeldText(const TextProvider& texts, const TransferOutcome& outcome,
                                     std::string_view allowedBy) {
    if (outcome.guard.result != msg::Success) {
        return Console_Text(texts, outcome.guard.result);
    }
    return Console_FromCp1252(DeleteGuard_Text(texts, msg::DeletesHeld, outcome.guard, allowedBy));
}

std::string ConsoleTransfer_Summary(const TextProvider& texts, const TransferOutcome& outcome) {
    char summary[kTextRoom];
    Text_FormatMessage(texts, outcome.aborted ? msg::SummaryAborted : msg::SummaryComplete, summary,
                       sizeof summary, outcome.lineCount, outcome.errorCount);
    return Console_FromCp1252(summary);
}

int ConsoleTransfer_ExitStatus(const TransferOutcome& outcome) {
    if (outcome.notRun || outcome.held || outcome.startFailed || outcome.backupFailed ||
        outcome.databaseFailure) {
        return kExitFatal;
    }
    if (outcome.aborted) {
        return kExitAborted;
    }
    return outcome.rejectedLines != 0 ? kExitRejected : kExitOk;
}
