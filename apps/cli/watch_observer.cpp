/*
 * Turns what happens in the watch into a status file, a metrics file, a service status line and
 * journal entries. The watch loop calls look at each poll and runStarted and runEnded around a
 * run, while the run itself reports through lineTotal and reached. They share status_ and
 * metrics_, which are updated first and then written out, the files before the status line. A
 * condition that lasts over many looks, such as a refused setting or a held file, is recorded when
 * it begins and not at each look. started comes first and stopping last.
 */
#include "apps/cli/watch_observer.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "apps/cli/progress_bar.h"
#include "platform/process_info.h"
#include "settings/settings.h"
#include "text/message_text.h"

namespace {

// The progress of a run reaches the status line and the status file at most this often.
constexpr auto kProgressEvery = std::chrono::seconds(1);

std::string Utc(std::int64_t seconds) {
    char text[kUtcTextRoom];
    Process_FormatUtc(seconds, text, sizeof text);
    return text;
}

template <typename... Args>
std::string Line(const TextProvider& texts, MessageId id, const Args&... arguments) {
    return Text_FormatString(Console_Text(texts, id), arguments...);
}

// The outcome's name in the status file and the metrics, and whether it counts as a success:
// every line was read and either applied or logged.
std::pair<std::string, bool> OutcomeName(const ConsoleOutcome& outcome) {
    // Tested before the end, so that a held file is named held whatever end its outcome carries.
    if (outcome.held) {
        return {"held", false};
    }
    switch (outcome.end) {
        case RunEnd::Finished:
            return {outcome.rejectedLines > 0 ? "rejected" : "success", true};
        case RunEnd::Aborted:
            return {"stopped", false};
        case RunEnd::Skipped:
            return {"skipped", false};
        // RunEnd::Stopped and RunEnd::ReadFailed land here as failed; the name "stopped" belongs
        // to Aborted alone.
        default:
            return {"failed", false};
    }
}

}  // namespace

WatchObserver::WatchObserver(const TextProvider& texts, const ConsoleMode& mode,
                             ServiceNotifier notifier, std::string statusPath, std::string folder,
                             SystemJournal* journal)
    : texts_(texts),
      mode_(mode),
      notifier_(std::move(notifier)),
      statusPath_(std::move(statusPath)),
      journal_(journal) {
    status_.pid = Process_Id();
    status_.sinceSeconds = Process_UtcNow();
    status_.folder = std::move(folder);
    metrics_.watchUp = true;
    // Built with 0 hours because the setting is first read in look(); checkDelivery puts in the
    // real value before it asks.
    late_ = LateDelivery(0, status_.sinceSeconds);
    // Due at once, so that the first keepAlive, in started(), already gives a sign of life when a
    // watchdog is set.
    nextWatchdog_ = std::chrono::steady_clock::now();
}

void WatchObserver::started() {
    notifier_.Ready();
    keepAlive();
    publish();
}

void WatchObserver::look() {
    keepAlive();
    // A held file that was taken away is held no longer.
    std::erase_if(status_.held,
                  [](const std::string& name) { return !std::filesystem::exists(name); });
    // The metrics keep just the number, so it has to be set again after each change of the held
    // list, as runEnded does too.
    metrics_.heldFiles = status_.held.size();
    std::uint32_t hours = 0;
    (void)Settings_GetExpectEvery(hours);  // 0 for a refused value, which the settings tell
    checkDelivery(hours, Process_UtcNow());
    publish();
}

// The hours are set before the question, so a changed setting counts in the same look. Must run
// before publish, which writes out the flag set here.
void WatchObserver::checkDelivery(std::uint32_t hours, std::int64_t nowSeconds) {
    late_.setExpectHours(hours);
    if (late_.look(nowSeconds)) {
        const std::string text = Line(texts_, msg::DeliveryLate, hours);
        Console_WriteLine(Console_Notice(mode_), "zal-cli: " + text);
        record(msg::DeliveryLate, JournalPriority::Warning, text, {});
    }
    // With 0 hours the flag is false whatever late() says, so switching the setting off clears the
    // notice at the next look.
    status_.deliveryLate = hours > 0 && late_.late();
}

// The longest time the watch loop may sleep. The loop passes it to std::clamp as the upper bound
// above a lower bound of 0, so it must not be negative: a deadline missed by 300 ms gives 0, not
// -300. Without a watchdog, a day serves as the bound.
std::chrono::milliseconds WatchObserver::untilWatchdog() const {
    if (notifier_.WatchdogInterval().count() <= 0) {
        return std::chrono::hours(24);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        nextWatchdog_ - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

// May be called as often as one likes, since it sends only when the deadline is reached.
void WatchObserver::keepAlive() {
    if (notifier_.WatchdogInterval().count() <= 0) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextWatchdog_) {
        notifier_.WatchdogAlive();
        // Counted from now and not from the old deadline, so that a late call is followed by a
        // full interval and not by a burst of signs to catch up.
        nextWatchdog_ = now + notifier_.WatchdogInterval();
    }
}

// Compares texts, so the same refusal is recorded once. Success becomes the empty text: it clears
// the stored error and publishes that, but puts nothing in the journal.
void WatchObserver::settingsError(MessageId id) {
    const std::string text = id == msg::Success ? std::string() : Console_Text(texts_, id);
    if (status_.settingsError != text) {
        status_.settingsError = text;
        if (!text.empty()) {
            record(id, JournalPriority::Error, text, {});
        }
        publish();
    }
}

// Writes the status file alone; the status line follows in lineTotal, when the total is known.
void WatchObserver::runStarted(const std::string& file) {
    runStarted_ = std::chrono::steady_clock::now();
    // The first progress is due a second into the run, so a shorter run reports no single lines.
    nextProgress_ = runStarted_ + kProgressEvery;
    WatchCurrentRun run;
    run.file = file;
    run.total = 0;  // known once the run has copied the file (lineTotal)
    run.startedSeconds = Process_UtcNow();
    // Set from here until runEnded; lineTotal and reached report nothing of their own without it.
    status_.current = run;
    status_.updatedSeconds = Process_UtcNow();
    writeStatus();
}

// The status file first, so that whoever reads the status line finds the file as new.
void WatchObserver::writeStatus() {
    std::string error;
    if (!WatchStatus_Write(statusPath_, status_, error)) {
        sayOnce(statusError_, statusPath_ + ": " + error);
    }
}

void WatchObserver::lineTotal(std::uint64_t lines) {
    if (next_ != nullptr) {
        next_->lineTotal(lines);
    }
    if (status_.current) {
        // The run is under way once its copy is made: said with the line total it now knows.
        status_.current->total = lines;
        status_.updatedSeconds = Process_UtcNow();
        writeStatus();
        sendStatusLine();
    }
}

void WatchObserver::reached(RunPoint point, std::uint32_t line) {
    // Passed on before the filters below, so the other observer gets each point, also those that
    // are dropped here.
    if (next_ != nullptr) {
        next_->reached(point, line);
    }
    if (point != RunPoint::LineDone || !status_.current) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // In a run begun at 0 s, a line done at 0.4 s is dropped; one at 1.2 s is written and moves
    // the next moment to 2.2 s.
    if (now < nextProgress_) {
        return;
    }
    nextProgress_ = now + kProgressEvery;
    // The watch loop stands still until the run returns, so during a long run the watchdog is
    // served from here.
    keepAlive();
    WatchCurrentRun& run = *status_.current;
    run.line = line;
    // The line has to be set before this call, which reads it. The elapsed time goes in as whole
    // seconds; an estimate that is left empty shows as a question mark in the status line.
    run.etaSeconds = WatchStatus_Eta(
        run.line, run.total,
        std::chrono::duration_cast<std::chrono::seconds>(now - runStarted_).count());
    status_.updatedSeconds = Process_UtcNow();
    std::string error;
    if (!WatchStatus_Write(statusPath_, status_, error)) {
        sayOnce(statusError_, statusPath_ + ": " + error);
    }
    sendStatusLine();
}

void WatchObserver::runEnded(const std::string& file, const ConsoleOutcome& outcome) {
    const std::int64_t now = Process_UtcNow();
    // A delivery is dated by the start of its run: one that runs from 10:00 to 10:20 counts for
    // 10:00. It must be read before the reset below drops it.
    const std::int64_t delivered = status_.current ? status_.current->startedSeconds : now;
    status_.current.reset();
    // The last run, the held list and the counters stay as they were; publishing only takes the
    // current run out of the status.
    if (outcome.notRun) {
        publish();
        return;
    }
    // Asked before the list changes below. It tells a file newly held from one met again at a
    // later look.
    const bool heldBefore =
        std::find(status_.held.begin(), status_.held.end(), file) != status_.held.end();
    // A file held at 10:00, still held at 10:01 and let through at 10:05 counts as a delivery at
    // 10:00 and at 10:05, but not at 10:01.
    if (outcome.end != RunEnd::Skipped && !(outcome.held && heldBefore)) {
        // A file taken up, run or held, is a delivery; one applied before is not a new one.
        status_.lastDeliverySeconds = delivered;
        metrics_.lastDeliverySeconds = delivered;
        // The flag is cleared by hand as well, because checkDelivery runs only at the next look
        // and the publish below would still call the delivery late.
        late_.delivered(delivered);
        status_.deliveryLate = false;
    }
    const auto [name, success] = OutcomeName(outcome);
    if (outcome.held) {
        if (!heldBefore) {
            record(
                msg::DeletesHeld, JournalPriority::Warning,
                ConsoleTransfer_HeldText(texts_, outcome, Settings_KeyName(SettingKey::MaxDeletes)),
                file, outcome.sha256);
        }
        if (!heldBefore) {
            // Stored exactly as passed in: WatchDelivery_Pick compares its full paths with these
            // entries, and look() tests whether they still exist.
            status_.held.push_back(file);
        }
        metrics_.heldFiles = status_.held.size();
        publish();
        return;
    }
    // The file is no longer held; others held before still are while they wait in the folder.
    std::erase_if(status_.held, [&](const std::string& name) {
        return name == file || !std::filesystem::exists(name);
    });
    metrics_.heldFiles = status_.held.size();
    // A file applied before leaves the held list, but neither replaces the last run nor adds to
    // the run counters.
    if (outcome.end == RunEnd::Skipped) {
        publish();
        return;
    }
    WatchFinishedRun last;
    last.file = file;
    last.finishedSeconds = now;
    last.outcome = name;
    last.lines = outcome.lineCount;
    last.rejected = outcome.rejectedLines;
    last.durationSeconds = outcome.seconds;
    status_.last = last;
    // Widening the first term makes the whole sum run in 64 bits. Ignored lines count as applied.
    const std::uint64_t applied = std::uint64_t{outcome.appliedAdd} + outcome.appliedUpdate +
                                  outcome.appliedDelete + outcome.appliedIgnore;
    // A stopped or failed run is an error; one with rejected lines a notice.
    const JournalPriority priority = !success                    ? JournalPriority::Error
                                     : outcome.rejectedLines > 0 ? JournalPriority::Notice
                                                                 : JournalPriority::Info;
    // Only an aborted run has its own message number; a failed one goes under SummaryComplete and
    // is told apart by its Error priority.
    record(outcome.end == RunEnd::Aborted ? msg::SummaryAborted : msg::SummaryComplete, priority,
           ConsoleTransfer_Summary(texts_, outcome), file, outcome.sha256);
    Metrics_CountRun(metrics_, name, success, now, outcome.seconds, applied, outcome.rejectedLines);
    // Added up over the runs of this watch, whereas status_.last describes a single run.
    for (const auto& [message, count] : outcome.rejectedBy) {
        metrics_.rejectedByMessage[message] += count;
    }
    publish();
}

// The loop calls this after a stop signal and after an aborted run. The last publish leaves a
// metrics file that no longer shows the watch as up.
void WatchObserver::stopping() {
    notifier_.Stopping();
    status_.current.reset();
    metrics_.watchUp = false;
    publish();
}

// The files first: whoever reads the status line may read the status file at once.
void WatchObserver::publish() {
    writeFiles();
    sendStatusLine();
}

// Shows one state, the most pressing first: a refused setting, then the current run, then a held
// file, then plain watching with the last run. A late delivery is added to whichever was chosen.
void WatchObserver::sendStatusLine() {
    if (!notifier_.Enabled()) {
        return;
    }
    std::string line;
    if (!status_.settingsError.empty()) {
        line = status_.settingsError;
    } else if (status_.current) {
        const WatchCurrentRun& run = *status_.current;
        const std::string left = run.etaSeconds ? Line(texts_, msg::IntervalSeconds,
                                                       static_cast<unsigned>(*run.etaSeconds))
                                                : std::string("?");
        line = Line(texts_, msg::StatusRunning, run.file.c_str(), std::to_string(run.line).c_str(),
                    run.total > 0 ? std::to_string(run.total).c_str() : "?", left.c_str());
    } else if (!status_.held.empty()) {
        // Names the first held file only, however many there are.
        line = Line(texts_, msg::StatusHeld, status_.held.front().c_str());
    } else {
        line = Line(texts_, msg::StatusWatching, status_.folder.c_str(),
                    std::to_string(status_.pid).c_str(), Utc(status_.sinceSeconds).c_str());
        if (status_.last) {
            const WatchFinishedRun& run = *status_.last;
            line += "; " + Line(texts_, msg::StatusLastRun, run.file.c_str(),
                                Utc(run.finishedSeconds).c_str(), std::to_string(run.lines).c_str(),
                                std::to_string(run.rejected).c_str(), run.outcome.c_str());
        }
    }
    if (status_.deliveryLate) {
        line += "; " + Line(texts_, msg::DeliveryLate, late_.expectHours());
    }
    notifier_.Status(line);
}

// A status file that cannot be written does not keep the metrics from being tried. The metrics
// path is read again each time, so a new setting takes effect without a restart; a refused or
// empty one means no metrics file.
void WatchObserver::writeFiles() {
    status_.updatedSeconds = Process_UtcNow();
    std::string error;
    if (!WatchStatus_Write(statusPath_, status_, error)) {
        sayOnce(statusError_, statusPath_ + ": " + error);
    }
    char metricsPath[kSettingRoom] = {};
    if (Settings_GetMetricsFile(metricsPath) != msg::Success || metricsPath[0] == '\0') {
        return;
    }
    // Copied here because checkDelivery and runEnded change the flag in status_ alone.
    metrics_.deliveryLate = status_.deliveryLate;
    if (!Metrics_Write(metricsPath, metrics_, error)) {
        sayOnce(metricsError_, std::string(metricsPath) + ": " + error);
    }
}

void WatchObserver::record(MessageId id, JournalPriority priority, const std::string& text,
                           const std::string& file, const std::string& run) {
    if (journal_ == nullptr) {
        return;
    }
    JournalEntry entry;
    entry.message = text;
    entry.messageNumber = id;
    entry.priority = priority;
    entry.file = file;
    entry.run = run;
    entry.identifier = "zal-cli";
    (void)journal_->Send(entry);  // the text is on stderr too, which the journal keeps as well
}

// The caller hands in the memory for one kind of error, so status and metrics failures do not
// silence each other. The texts A, A, B, A give three lines: A, B, A.
void WatchObserver::sayOnce(std::string& said, const std::string& text) {
    if (said != text) {
        said = text;
        Console_WriteLine(Console_Notice(mode_), "zal-cli: " + text);
    }
}

// The journal is kept as a pointer, so it must outlive the observer; null means no journal
// entries. The first status is already published when this returns.
WatchObserver WatchObserver_Start(const TextProvider& texts, const ConsoleMode& mode,
                                  SystemJournal* journal) {
    char productDir[kSettingRoom] = {};
    (void)Settings_GetProductDir(productDir);  // empty: the current folder
    WatchObserver observer(texts, mode, ServiceNotifier::FromEnvironment(),
                           WatchStatus_Path(kWatchStatusRunFolder, productDir), productDir,
                           journal);
    observer.started();
    return observer;
}
