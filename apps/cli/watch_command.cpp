// zal-cli watch [--interval SECONDS]: automatic mode without a display. Every interval it looks
// for the transfer file; when the file is there and no other program holds it open, it runs a
// transfer, backs the file up and waits again. The settings are read again at every poll.
#include <chrono>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "apps/cli/commands.h"
#include "apps/cli/console.h"
#include "apps/cli/console_transfer.h"
#include "apps/cli/exit_status.h"
#include "apps/cli/stop_signal.h"
#include "settings/settings.h"
#include "transfer/input_reader.h"

namespace {

std::int16_t CurrentMode() {
    std::int16_t mode = 0;
    (void)Settings_GetMode(mode);  // 0 when the entry is missing, which the message tells
    return mode;
}

}  // namespace

int Command_Watch(const TextProvider& texts, Database& database, const WatchOptions& options) {
    const std::int16_t mode = CurrentMode();
    if (mode != kModeAutomatic) {
        Console_WriteLine(
            stderr, fmt::format("zal-cli: watch runs only in automatic mode (Mode=2 in ZAL.INI), "
                                "and the mode is {}; set it with: zal-cli mode automatic",
                                mode == 0 ? std::string("not set") : std::to_string(mode)));
        return kExitFatal;
    }

    char path[kSettingRoom];
    MessageId pathResult = Settings_GetTransferPath(path);
    Console_WriteLine(stdout,
                      fmt::format("{}: {} ({} s)", Console_Text(texts, msg::OptionAutomatic), path,
                                  options.intervalSeconds));

    const auto interval = std::chrono::seconds(options.intervalSeconds);
    bool waitingForMode = false;
    // A refused Input or Router.Exe is shown once when it appears; the watch goes on, so that a
    // corrected setting is taken up at the next poll.
    MessageId shownPathResult = msg::Success;
    // The file that was skipped as applied before, said once until another one turns up.
    std::string shownSkip;
    while (true) {
        if (pathResult != shownPathResult) {
            if (pathResult != msg::Success) {
                Console_ShowFailure(texts, msg::TransferTitle, pathResult);
                Console_ShowRefusal(SettingKey::RouterExe);
                Console_ShowRefusal(SettingKey::Input);
            }
            shownPathResult = pathResult;
        }
        if (StopSignal_Wait(interval)) {
            break;
        }
        pathResult = Settings_GetTransferPath(path);
        if (pathResult != msg::Success || Input_CheckAvailable(path) != msg::Success) {
            continue;
        }
        // A mode changed by hand in the meantime leaves the file for the operator.
        if (!Settings_IsAutomatic()) {
            if (!waitingForMode) {
                Console_WriteLine(
                    stdout, fmt::format("{}: {}", path, Console_Text(texts, msg::OptionManual)));
                waitingForMode = true;
            }
            continue;
        }
        waitingForMode = false;

        const TransferOutcome outcome = ConsoleTransfer_Run(
            texts, database, path, BackupWhen::AutomaticModeOn, JournalUse::SkipApplied);
        if (outcome.notRun) {
            continue;
        }
        if (outcome.skipped) {
            const std::string said = std::string(path) + "\n" + outcome.lastStatus;
            if (said != shownSkip) {
                Console_WriteLine(stderr, fmt::format("{}: {}", path, outcome.lastStatus));
                shownSkip = said;
            }
            continue;
        }
        shownSkip.clear();
        Console_WriteLine(stdout,
                          fmt::format("{}: {}", path, ConsoleTransfer_Summary(texts, outcome)));
        if (outcome.aborted) {
            return kExitAborted;
        }
    }
    return kExitOk;
}
