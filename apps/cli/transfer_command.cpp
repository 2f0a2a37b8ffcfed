// zal-cli transfer [--backup] [FILE]: one run on the configured transfer file, or on FILE.
#include "apps/cli/commands.h"
#include "apps/cli/console.h"
#include "apps/cli/console_transfer.h"
#include "apps/cli/exit_status.h"
#include "engine/transfer_run.h"
#include "settings/settings.h"

int Command_Transfer(const TextProvider& texts, Database& database,
                     const TransferOptions& options) {
    std::string inputPath;
    if (options.file.empty()) {
        char configured[kSettingRoom];
        const MessageId result = Settings_GetTransferPath(configured);
        if (result != msg::Success) {
            Console_ShowFailure(texts, msg::TransferTitle, result);
            Console_ShowRefusal(SettingKey::RouterExe);
            Console_ShowRefusal(SettingKey::Input);
            return kExitFatal;
        }
        inputPath = configured;
    } else {
        // A path on the command line is used as its bytes, as the file system names it.
        if (options.file.size() >= static_cast<std::size_t>(kPathRoom)) {
            Console_WriteLine(stderr, "zal-cli: the path of the transfer file is longer than " +
                                          std::to_string(kPathRoom - 1) + " characters");
            return kExitFatal;
        }
        inputPath = options.file;
    }

    Console_WriteLine(stdout, Console_Label(texts, msg::InputTitle) + ": " + inputPath);
    const TransferOutcome outcome = ConsoleTransfer_Run(
        texts, database, inputPath, options.backup ? BackupWhen::Always : BackupWhen::Never,
        options.restart ? JournalUse::Restart : JournalUse::Resume);
    if (outcome.notRun) {
        return ConsoleTransfer_ExitStatus(outcome);
    }
    Console_WriteLine(stdout, ConsoleTransfer_Summary(texts, outcome));
    Console_WriteLine(stdout, outcome.lastStatus);
    if (!outcome.note.empty()) {
        Console_WriteLine(stdout, outcome.note);
    }
    return ConsoleTransfer_ExitStatus(outcome);
}
