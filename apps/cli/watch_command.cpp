// zal-cli watch [--interval SECONDS]: automatic mode without a display. It looks for the transfer
// file every interval, and at once when a file of that name is closed after writing or moved into
// its folder (inotify); when the pickup takes the file, it runs a transfer, backs the file up and
// waits again. The settings are read again at every look. A file that deletes more persons than
// MaxDeletes allows stays where it is, and is told once on stderr.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "apps/cli/commands.h"
#include "apps/cli/console.h"
#include "apps/cli/console_transfer.h"
#include "apps/cli/exit_status.h"
#include "apps/cli/json_summary.h"
#include "apps/cli/said_once.h"
#include "apps/cli/stop_signal.h"
#include "apps/cli/watch_delivery.h"
#include "apps/cli/watch_observer.h"
#include "engine/input_pickup.h"
#include "engine/run_config.h"
#include "platform/directory_watch.h"
#include "settings/settings.h"
#include "text/message_text.h"

namespace {

std::int16_t CurrentMode() {
    std::int16_t mode = 0;
    (void)Settings_GetMode(mode);  // 0 when the entry is missing, which the message tells
    return mode;
}

// The inotify watch on the transfer file's folder. A failure is said once (once for the whole
// watch when the system has no inotify, once per folder that cannot be watched); the watch then
// goes on at its interval alone.
class FolderWake {
  public:
    FolderWake(const TextProvider& texts, const ConsoleMode& mode, std::chrono::seconds interval)
        : texts_(texts), mode_(mode), interval_(interval) {
        if (!watch_.available()) {
            say(Text_FormatString(Text_Get(texts_, msg::NoInotify), watch_.failure(),
                                  Pickup_IntervalText(texts_, interval_)));
        }
    }

    void follow(const std::string& transferPath) {
        if (!watch_.available() || watch_.follow(transferPath)) {
            return;
        }
        if (watch_.folder() != refusedFolder_) {
            refusedFolder_ = watch_.folder();
            say(Text_FormatString(Text_Get(texts_, msg::FolderNotWatched), refusedFolder_,
                                  watch_.failure(), Pickup_IntervalText(texts_, interval_)));
        }
    }

    int fd() const { return watch_.fd(); }
    // True when the pending events are about the transfer file.
    bool consume() { return watch_.consume(); }

  private:
    void say(const std::string& text) const {
        Console_WriteLine(Console_Notice(mode_), "zal-cli: " + Console_FromCp1252(text));
    }

    const TextProvider& texts_;
    ConsoleMode mode_;
    std::chrono::seconds interval_;
    DirectoryWatch watch_;
    std::string refusedFolder_;
};

// With --json, one summary line per run, as transfer would give it.
void PrintJson(const ConsoleMode& mode, const char* path, const ConsoleOutcome& outcome) {
    if (mode.json) {
        JsonSummary_Print(JsonSummary_Of("watch", path, outcome,
                                         outcome.started ? outcome.logPath : "",
                                         ConsoleTransfer_ExitStatus(outcome)));
    }
}

}  // namespace

int Command_Watch(const TextProvider& texts, Database& database, const WatchOptions& options) {
    const std::int16_t mode = CurrentMode();
    if (mode != kModeAutomatic) {
        const std::string shown =
            mode == 0 ? Text_Get(texts, msg::ModeNotSet) : std::to_string(mode);
        Console_WriteLine(stderr,
                          "zal-cli: " + Console_FromCp1252(Text_FormatString(
                                            Text_Get(texts, msg::WatchNeedsAutomatic), shown)));
        return kExitFatal;
    }

    const auto interval = std::chrono::seconds(options.intervalSeconds);
    char path[kSettingRoom];
    MessageId pathResult = Settings_GetTransferPath(path);
    // Watched before the first line, so that no file closed after it goes unnoticed.
    FolderWake wake(texts, options.mode, interval);
    if (pathResult == msg::Success) {
        wake.follow(path);
    }
    Console_WriteLine(Console_Report(options.mode),
                      fmt::format("{}: {} ({} s)", Console_ControlText(texts, msg::OptionAutomatic),
                                  path, options.intervalSeconds));
    std::optional<SystemJournal> journal;
    if (Journal_StderrIsJournal()) {
        journal.emplace();
    }
    WatchObserver observer =
        WatchObserver_Start(texts, options.mode, journal ? &*journal : nullptr);
    // The run's points also reach the observer that the caller gave (the tests' seam).
    observer.forwardTo(options.observer);

    InputPickup pickup(interval);
    bool waitingForMode = false;
    // A refused Input or Router.Exe is shown once when it appears; the watch goes on, so that a
    // corrected setting is taken up at the next poll.
    MessageId shownPathResult = msg::Success;
    // With InputPattern the first look is at once: files delivered while the watch was stopped.
    auto nextLook = std::chrono::steady_clock::now() +
                    (WatchDelivery_PatternSet() ? std::chrono::seconds(0) : interval);
    // A file that the delete guard holds back is told once, and left where it is.
    DeleteGuardNotice held;
    // The file that was skipped as applied before, said once until another one turns up.
    std::string shownSkip;
    // A refused run setting, said once until it changes or is put right.
    SaidOnce refusal;
    while (true) {
        if (pathResult != shownPathResult) {
            if (pathResult != msg::Success) {
                Console_ShowFailure(texts, msg::TransferTitle, pathResult);
                Console_ShowRefusal(SettingKey::RouterExe);
                Console_ShowRefusal(SettingKey::Input);
            }
            shownPathResult = pathResult;
            observer.settingsError(pathResult);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            nextLook - std::chrono::steady_clock::now());
        const WaitEnd woke = StopSignal_WaitFor(
            wake.fd(), std::clamp(left, std::chrono::milliseconds(0), observer.untilWatchdog()));
        observer.keepAlive();
        if (woke == WaitEnd::Stop) {
            observer.stopping();
            break;
        }
        // Events about other files (this program's own log and backup among them) change
        // nothing: the wait goes on to the same moment. A look reads every pending event.
        const bool aboutTheFile = wake.consume();
        if (woke == WaitEnd::Readable && !aboutTheFile) {
            continue;
        }
        nextLook = std::chrono::steady_clock::now() + interval;
        observer.look();
        pathResult = Settings_GetTransferPath(path);
        if (pathResult != msg::Success) {
            continue;
        }
        wake.follow(path);
        if (!WatchDelivery_Pick(path, observer.status().held)) {
            continue;
        }
        const PickupDecision decision = pickup.look(path);
        if (decision.firstWait) {
            Console_WriteLine(Console_Notice(options.mode),
                              "zal-cli: " + Console_FromCp1252(Pickup_WaitNote(
                                                texts, path, decision.found, pickup.interval())));
        }
        if (decision.state == PickupState::Waiting) {
            // Looked at again the moment its quiet interval is over.
            nextLook = std::min(nextLook, std::chrono::steady_clock::now() + decision.waitLeft);
            continue;
        }
        if (decision.state != PickupState::Take) {
            continue;
        }
        // A mode changed by hand in the meantime leaves the file for the operator.
        if (!Settings_IsAutomatic()) {
            if (!waitingForMode) {
                Console_WriteLine(
                    Console_Report(options.mode),
                    fmt::format("{}: {}", path, Console_ControlText(texts, msg::OptionManual)));
                waitingForMode = true;
            }
            continue;
        }
        waitingForMode = false;
        // A run setting that names nothing known keeps the file where it is; it is said once,
        // and again only when it changes, or after it was put right and goes wrong again.
        if (const RunConfigRead settings = RunConfig_Read(); !settings.ok()) {
            if (refusal.sayAgain(Settings_Refusal(settings.refused))) {
                Console_ShowFailure(texts, msg::TransferTitle, settings.result);
                Console_ShowRefusal(settings.refused);
            }
            continue;
        }
        refusal.clear();

        observer.runStarted(path);
        const ConsoleOutcome outcome = ConsoleTransfer_Run(
            texts, options.mode, database, path, BackupWhen::AutomaticModeOn, GuardLimit{},
            decision.quietStamp, JournalUse::SkipApplied, nullptr, &observer, options.fileSystem);
        observer.runEnded(path, outcome);
        // The next look comes an interval after the end of the run, or with the next file.
        nextLook = std::chrono::steady_clock::now() + interval;
        if (WatchDelivery_PatternSet() && !outcome.held && outcome.end != RunEnd::Skipped) {
            nextLook = std::chrono::steady_clock::now();
        }
        if (outcome.notRun) {
            continue;
        }
        if (outcome.held) {
            if (held.firstTime(path)) {
                Console_WriteLine(
                    stderr,
                    fmt::format("{}: {}", path,
                                ConsoleTransfer_HeldText(
                                    texts, outcome, Settings_KeyName(SettingKey::MaxDeletes))));
                PrintJson(options.mode, path, outcome);
            }
            continue;
        }
        held.clear();
        if (outcome.end == RunEnd::Skipped) {
            const std::string said = std::string(path) + "\n" + outcome.lastStatus;
            if (said != shownSkip) {
                Console_WriteLine(Console_Notice(options.mode),
                                  fmt::format("{}: {}", path, outcome.lastStatus));
                shownSkip = said;
            }
            continue;
        }
        shownSkip.clear();
        // A run that could not start has said why; it read no lines to sum up.
        if (outcome.started) {
            Console_WriteLine(Console_Report(options.mode),
                              fmt::format("{}: {}", path, ConsoleTransfer_Summary(texts, outcome)));
        }
        if (const std::string archived = ConsoleTransfer_ArchivedText(texts, outcome);
            !archived.empty()) {
            Console_WriteLine(Console_Report(options.mode), fmt::format("{}: {}", path, archived));
        }
        if (outcome.started &&
            (outcome.end == RunEnd::Stopped || outcome.end == RunEnd::ReadFailed) &&
            !outcome.note.empty()) {
            Console_WriteLine(Console_Report(options.mode),
                              fmt::format("{}: {}", path, outcome.note));
        }
        PrintJson(options.mode, path, outcome);
        if (outcome.end == RunEnd::Aborted) {
            observer.stopping();
            return kExitAborted;
        }
    }
    return kExitOk;
}
