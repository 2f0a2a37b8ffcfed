#include "apps/cli/console_transfer.h"

#include "apps/cli/console.h"
#include "apps/cli/console_sink.h"
#include "apps/cli/exit_status.h"
#include "apps/cli/progress_bar.h"
#include "engine/transfer_run.h"
#include "settings/settings.h"
#include "text/message_text.h"

TransferOutcome ConsoleTransfer_Run(const TextProvider& texts, Database& database,
                                    const std::string& inputPath, BackupWhen backup,
                                    const FileStamp& quietStamp) {
    TransferRun run{};
    // An Encoding that names no known encoding is not guessed at: no run, nothing touched.
    if (Settings_GetEncoding(run.encoding) != msg::Success) {
        Console_ShowFailure(texts, msg::TransferTitle, msg::OwnSettingMissing);
        Console_ShowRefusal(SettingKey::Encoding);
        TransferOutcome refused;
        refused.notRun = true;
        return refused;
    }
    Text_Copy(run.inputPath, kPathRoom, inputPath);
    run.quietStamp = quietStamp;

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
    outcome.lastStatus = Console_FromCp1252(sink.lastStatus());
    outcome.note = Console_FromCp1252(sink.note());

    bool backUp = backup == BackupWhen::Always;
    if (backup == BackupWhen::AutomaticModeOn) {
        backUp = Settings_IsAutomatic();
    }
    if (backUp) {
        const MessageId backedUp = Transfer_BackupInput(run, database);
        if (backedUp != msg::Success) {
            sink.reportFailure(backedUp);
            outcome.backupFailed = true;
        }
    }
    return outcome;
}

std::string ConsoleTransfer_Summary(const TextProvider& texts, const TransferOutcome& outcome) {
    char summary[kTextRoom];
    Text_FormatMessage(texts, outcome.aborted ? msg::SummaryAborted : msg::SummaryComplete, summary,
                       sizeof summary, outcome.lineCount, outcome.errorCount);
    return Console_FromCp1252(summary);
}

int ConsoleTransfer_ExitStatus(const TransferOutcome& outcome) {
    if (outcome.notRun || outcome.startFailed || outcome.backupFailed || outcome.databaseFailure) {
        return kExitFatal;
    }
    if (outcome.aborted) {
        return kExitAborted;
    }
    return outcome.rejectedLines != 0 ? kExitRejected : kExitOk;
}
