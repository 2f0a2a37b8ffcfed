// WorkerSink: the sink of a transfer run on a worker thread, between the run and the Transfer
// dialog on the GUI thread.
//
// The run calls it on the worker. Counts, status and note are kept as their latest values, list
// entries in order, under one mutex; flush() on the GUI thread hands them to `display`, the
// dialog's own sink, so the dialog shows them at its display rate rather than once per line. An
// intermediate count or status may never be shown; every entry is (flush appends them all, but
// of a burst longer than the list keeps only the entries that it would keep). An error box, the
// abort question and a test's pump hook run on the GUI thread while the worker waits for them,
// after a flush, so the dialog shows exactly what the run had shown up to there.
//
// Abort: the operator's request is looked at by the worker at its next pump, between two lines,
// where it asks the question through the GUI thread and waits for the answer. Should the line in
// hand take longer than the dialog's grace (a commit that syncs the disk, say), the GUI thread
// asks at once instead (askAbortNow), and the worker waits for that answer at its next pump. The
// answer is taken between two lines either way.
//
// A slow line: the worker is inside a line from the count that starts it until its pump. A line
// that takes longer than the slow-line time (it waits for the database's lock, which another
// program holds) shows the slow-line note instead of the run's note, at the next flush; the
// run's note is back at the first flush after the line.
//
// Threads: the worker owns the run and its database for as long as it works; the GUI thread
// reaches the sink only through requestAbort(), askAbortNow(), flush() and close(), and through
// the calls that the worker posts to it and waits for.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "engine/transfer_run.h"
#include "engine/transfer_sink.h"

class QObject;

class WorkerSink final : public TransferSink {
  public:
    // `display` shows on the GUI thread of `context` (the dialog, which outlives the sink);
    // `run` is the run on the worker, whose line count the pump hook reads; `askAbort` asks the
    // abort question on the GUI thread and is true for an abort. Of the entries pending between two
    // flushes, the newest `entriesKept` are kept.
    WorkerSink(TransferSink& display, QObject* context, TransferRun& run,
               std::function<bool()> askAbort, std::size_t entriesKept);

    // Tests: called on the GUI thread with the line count at every pump of the run, while the
    // worker waits, before the abort request is looked at.
    void setPumpHook(std::function<void(std::uint32_t lineCount)> hook) {
        pumpHook_ = std::move(hook);
    }

    // The note (Windows-1252) that a line shows once it has taken longer than `after`.
    void setSlowLineNote(std::string note, std::chrono::milliseconds after) {
        slowNote_ = std::move(note);
        slowAfter_ = after;
    }

    // The worker's side: TransferSink.
    void showCounts(std::uint32_t lineCount, std::uint32_t errorCount) override;
    void showStatus(const char* text) override;
    void showNote(const char* text) override;
    void addError(const char* entry) override;
    void reportFailure(MessageId id) override;
    void reportFailureText(MessageId id, const char* text) override;
    // Between two lines: asks the abort question when the operator has pressed Abort since the
    // last pump; true from the pump on which the operator confirmed an abort (or the dialog
    // closed).
    bool pumpMessages(int passes) override;

    // The worker's side: its job has ended (no line is in hand any more).
    void workDone();

    // The GUI thread's side.
    // The operator pressed Abort: the question is asked at the worker's next pump. False when a
    // request is already out, or an abort was confirmed.
    bool requestAbort();
    // The worker has not come to a pump since the request: the question is asked now, unless
    // the worker asks it already or a box of the worker is up (it then asks at its next pump).
    void askAbortNow();
    // Shows on `display` what the run has shown since the last flush, and the slow-line note
    // while a line takes too long.
    void flush();
    // True while the slow-line note stands in for the run's note.
    bool showsSlowLine() const { return slowShown_; }
    // The dialog goes away under the run: nothing more is shown or asked, the worker's waits end
    // at once, and the run stops at its next pump as an abort does, its remaining lines going to
    // the log. The worker still has to be joined.
    void close();

  private:
    enum class AbortAsk : std::uint8_t { None, Requested, WorkerAsking, GuiAsking, Answered };

    struct Shown {
        bool counts = false;
        std::uint32_t lineCount = 0;
        std::uint32_t errorCount = 0;
        bool status = false;
        std::string statusText;
        bool note = false;
        std::string noteText;
        std::deque<std::string> entries;
    };

    // On the worker: runs `call` on the GUI thread and returns when it has returned (at once,
    // without running it, once the sink is closed).
    void onGui(const std::function<void()>& call);

    TransferSink& display_;
    QObject* context_;
    TransferRun& run_;
    bool aborted_ = false;  // the worker's own: an abort was confirmed
    std::function<bool()> askAbort_;
    std::function<void(std::uint32_t)> pumpHook_;
    const std::size_t entriesKept_;
    std::atomic<bool> abortPending_{false};  // abortAsk_ is not None: the pump looks at it
    std::atomic<bool> closed_{false};
    bool inCall_ = false;  // GUI thread: a call of the worker is in progress

    std::mutex mutex_;  // guards abortAsk_, abortAnswer_, pending_, callsPosted_, callsDone_
    std::condition_variable answered_;
    AbortAsk abortAsk_ = AbortAsk::None;
    bool abortAnswer_ = false;  // with Answered: to abort
    Shown pending_;             // shown by the run since the last flush
    Shown flushing_;            // GUI thread: what the flush in progress shows
    std::uint64_t callsPosted_ = 0;
    std::uint64_t callsDone_ = 0;

    // The slow line. lineSince_: the steady clock (ns) when the line in hand began, 0 between two
    // lines; set and cleared by the worker, read by the GUI thread.
    using Clock = std::chrono::steady_clock;
    std::atomic<std::int64_t> lineSince_{0};
    std::uint32_t lineAtPump_ = 0;  // the worker's own: the line count at its last pump
    std::string slowNote_;
    std::chrono::milliseconds slowAfter_{0};  // 0: no slow-line note
    bool slowShown_ = false;                  // GUI thread: the slow-line note is shown
    std::string runNote_;                     // GUI thread: the run's note, shown or not
};
