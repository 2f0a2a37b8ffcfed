// zal-cli transfer [--backup] [--max-deletes N] [FILE]: one run on the configured transfer file,
// or on FILE.
#include "apps/cli/commands.h"
#include "apps/cli/console.h"
#include "apps/cli/console_transfer.h"
#include "apps/cli/exit_status.h"
#include "engine/input_pickup.h"
#include "engine/transfer_run.h"
#include "settings/settings.h"
#include "text/message_text.h"
#include "transfer/input_reader.h"

namespace {
constexpr const char* kMaxDeletesOption = "--max-deletes";
}  // namespace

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
    // A file that may still be written is refused like one in use (5458); the reason comes first.
    // Only watch waits for such a file to stay unchanged.
    if (const InputAvailability found = Input_Availability(inputPath.c_str());
        found.state == InputState::Unverified) {
        Console_WriteLine(stderr,
                          "zal-cli: " +
                              Console_FromCp1252(Pickup_UnverifiedReason(texts, inputPath, found) +
                                                 " " + Text_Get(texts, msg::TransferRefusesUnverified)));
    }
    const GuardLimit guard{options.maxDeletesGiven, options.maxDeletes};
    const TransferOutcome outcome = ConsoleTransfer_Run(
        texts, database, inputPath, options.backup ? BackupWhen::Always : BackupWhen::Never, guard,
        FileStamp{}, options.restart ? JournalUse::Restart : JournalUse::Resume);
    if (outcome.notRun) {
        return ConsoleTransfer_ExitStatus(outcome);
    }
    if (outcome.held) {
        // Nothing was applied and no log was touched: the operator decides.
        const std::string allowedBy =
            guard.given ? std::string(kMaxDeletesOption) : Settings_KeyName(SettingKey::MaxDeletes);
        Console_WriteLine(stderr, Console_Text(texts, msg::TransferTitle) + ": " +
                                      ConsoleTransfer_HeldText(texts, outcome, allowedBy));
        if (outcome.guard.result == msg::Success && !guard.given) {
            Console_WriteLine(stderr, std::string("zal-cli: ") + kMaxDeletesOption +
                                          " N applies the file, with up to N deletes, in this run");
        }
        return ConsoleTransfer_ExitStatus(outcome);
    }
    Console_WriteLine(stdout, ConsoleTransfer_Summary(texts, outcome));
    if (!outcome.lastStatus.empty()) {
        Console_WriteLine(stdout, outcome.lastStatus);
    }
    if (!outcome.note.empty()) {
        Console_WriteLine(stdout, outcome.note);
    }
    return ConsoleTransfer_ExitStatus(outcome);
}
