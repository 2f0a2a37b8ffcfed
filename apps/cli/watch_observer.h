// What a running watch tells the world about itself: the service manager (readiness, a status
// line, the watchdog, the start of a stop), the status file that `zal-cli status` reads, and the
// metrics file that MetricsFile names. The watch loop calls it at a few points; the run's
// progress reaches it as the run's observer, on the run's thread (the watch's own).
//
// Outside a service manager the notifications do nothing; without MetricsFile no metrics are
// written. The status file and the progress line are replaced at most once a second during a run.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "apps/cli/console.h"
#include "apps/cli/console_transfer.h"
#include "engine/late_delivery.h"
#include "engine/metrics_text.h"
#include "engine/run_observer.h"
#include "engine/watch_status.h"
#include "platform/service_notify.h"
#include "platform/system_journal.h"
#include "text/text_provider.h"

class WatchObserver : public RunObserver {
  public:
    // `statusPath`: where the status file goes; `folder`: the folder the watch looks in.
    // `journal`: the system journal when standard error is connected to it, else null; each end
    // of a run, a held file, a late delivery and a settings error then also goes there as a
    // structured entry (its message number, file, run and priority as fields to filter on).
    WatchObserver(const TextProvider& texts, const ConsoleMode& mode, ServiceNotifier notifier,
                  std::string statusPath, std::string folder, SystemJournal* journal = nullptr);

    // The start-up checks have passed: READY=1 and the first status.
    void started();
    // A look at the folder: the watchdog, the status file and the metrics.
    void look();
    // ExpectEvery: when no file has arrived within `hours` (0: no expectation) by `nowSeconds`
    // (UTC s), counted from the last delivery or else from the watch's start, says so once on
    // stderr, in the status and the metrics; said again only after the next delivery.
    void checkDelivery(std::uint32_t hours, std::int64_t nowSeconds);
    // How long the watch may wait before the watchdog needs its next keep-alive (the wait's
    // bound); a day when no watchdog is kept.
    std::chrono::milliseconds untilWatchdog() const;
    // Sends the watchdog's keep-alive when it is due.
    void keepAlive();
    // The settings cannot be used (`id`, the failure's message), or can again (msg::Success).
    void settingsError(MessageId id);
    // A run of `file` begins now.
    void runStarted(const std::string& file);
    // The run's points: its progress (RunObserver), then handed on to `next` when one is set.
    void reached(RunPoint point, std::uint32_t line) override;
    void lineTotal(std::uint64_t lines) override;
    void forwardTo(RunObserver* next) { next_ = next; }
    // The run of `file` ended with `outcome`.
    void runEnded(const std::string& file, const ConsoleOutcome& outcome);
    // The watch ends: STOPPING=1, and the files say that no watch keeps them.
    void stopping();

    const WatchStatus& status() const { return status_; }
    const TransferMetrics& metrics() const { return metrics_; }

  private:
    void writeStatus();
    void publish();
    void sendStatusLine();
    void writeFiles();
    void sayOnce(std::string& said, const std::string& text);
    void record(MessageId id, JournalPriority priority, const std::string& text,
                const std::string& file, const std::string& run = {});

    const TextProvider& texts_;
    ConsoleMode mode_;
    ServiceNotifier notifier_;
    std::string statusPath_;
    SystemJournal* journal_;
    RunObserver* next_ = nullptr;
    WatchStatus status_;
    TransferMetrics metrics_;
    std::chrono::steady_clock::time_point runStarted_;
    std::chrono::steady_clock::time_point nextProgress_;
    std::chrono::steady_clock::time_point nextWatchdog_;
    LateDelivery late_{0, 0};
    std::string statusError_;   // the last failure to write the status file, said once
    std::string metricsError_;  // the same for the metrics file
};

// The observer of a watch that starts now: the service manager from the environment, the status
// file in /run/zal or the product folder, the product folder as the watch's folder; started()
// already called. `journal` is passed on (see the constructor).
WatchObserver WatchObserver_Start(const TextProvider& texts, const ConsoleMode& mode,
                                  SystemJournal* journal);
