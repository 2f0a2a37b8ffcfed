// The Transfer dialog: hosts transfer runs. It lets the operator abort a run, and when the poll
// of automatic mode opened it, runs by itself, backs the transfer file up and closes itself.
// Before a run that the operator starts, a file that deletes more persons than MaxDeletes allows
// is only run after a Yes (the poll holds such a file back itself). Always ends with 0.
//
// The run, the delete guard's count before it and the backup after it work on a worker thread,
// through a WorkerSink, while the dialog's thread goes on handling events: the window repaints,
// moves and answers Abort. The dialog's own TransferSink operations show on the dialog at once;
// they are what the worker's sink hands its counts, texts and boxes to, on the dialog's thread.
// While the worker works, the run (UiState::transferRun) and the database are its own: the dialog's
// thread does not touch them until it has ended (UiState::transferRunning says so to the main
// window's poll).
//
// Nothing grabs the pointer during a run: Abort takes its click and key as any button does, and
// Escape and the title bar's Close press it (Cancel between runs). The display also shows a bar
// of the lines read of the file's lines with its figures, and the waiting note while a line takes
// longer than kSlowLine; after a run, the log's path and Open log, which hands it to the desktop's
// viewer (UiState::openUrl).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "apps/gui/template_dialog.h"
#include "engine/transfer_run.h"
#include "engine/transfer_sink.h"

class WorkerSink;

class TransferDialog : public TemplateDialog, public TransferSink {
    Q_OBJECT

  public:
    static constexpr std::uint16_t kPath = 2072;
    static constexpr std::uint16_t kLineCount = 2074;
    static constexpr std::uint16_t kErrorCount = 2076;
    static constexpr std::uint16_t kErrorList = 2077;
    static constexpr std::uint16_t kStatus = 2078;
    static constexpr std::uint16_t kNote = 2079;
    static constexpr std::uint16_t kProgress = 2111;
    static constexpr std::uint16_t kFigures = 2112;  // lines of the total, rate, time left
    static constexpr std::uint16_t kLogPath = 2114;
    static constexpr std::uint16_t kOpenLog = 2115;
    static constexpr std::uint16_t kLogNote = 2116;  // the log holds every entry
    // The list keeps at most this many older entries when a new one is appended.
    static constexpr int kListKeep = 128;

    // How often the counts, texts and entries of a run on the worker are shown (40 times a
    // second), and once more, exactly, when it has ended.
    static constexpr int kDisplayEveryMs = 25;
    // How long after Abort the question waits for the worker to come between two lines before
    // the dialog asks it by itself (the answer is still taken between two lines).
    static constexpr int kAbortGraceMs = 50;
    // A line that takes longer than this waits for the database's lock: the Note line says so.
    static constexpr std::chrono::milliseconds kSlowLine{500};
    // The bar's steps from the start to the end of the file.
    static constexpr int kProgressSteps = 10000;

    TransferDialog(UiState& state, QWidget* owner);
    // A worker still at work (only when the dialog is destroyed under a run) is stopped as an
    // abort stops it and joined.
    ~TransferDialog() override;

    // TransferSink, on the dialog's thread.
    void showCounts(std::uint32_t lineCount, std::uint32_t errorCount) override;
    void showStatus(const char* text) override;
    void showNote(const char* text) override;
    void addError(const char* entry) override;
    void reportFailure(MessageId id) override;
    void reportFailureText(MessageId id, const char* text) override;
    bool pumpMessages(int passes) override;

    // List_AddEntry.
    void addListEntry(const QString& text);

    bool running() const { return running_; }
    // Tests: `hook` runs on the dialog's thread at every pump of a run, with the line count,
    // while the worker waits between two lines (before it looks for an Abort).
    void setPumpHookForTesting(std::function<void(std::uint32_t lineCount)> hook) {
        pumpHook_ = std::move(hook);
    }
    // The transfer file of this opening (Windows-1252).
    const std::string& inputPath() const { return inputPath_; }

  protected:
    void initialise() override;
    bool command(std::uint16_t id) override;

  private:
    void runTransfer();
    // The settings that the run needs, read again; false when one is refused (and shown).
    bool readRunSettings(TransferRun& run);
    // The delete guard before a run that the operator started: true when the file holds no
    // more deletes than MaxDeletes allows, or the operator answers Yes to going on.
    bool confirmDeletes(const TransferRun& run);
    // Runs `job` on a worker thread with a WorkerSink, handling events until it has ended and
    // then showing what it showed last. False when the dialog was destroyed meanwhile.
    [[nodiscard]] bool runOnWorker(const std::function<void(TransferSink&)>& job);
    // The abort question, on the dialog's thread while the worker waits: true for an abort.
    bool confirmAbort();
    // After the run: an aborted run shows the abort text and its summary; a run that could not
    // start (or stopped at a read failure) shows its failure instead of the end text.
    void showRunEnd(const TransferRun& run);
    // Where the run moved the previous log, as the run says it; empty when it moved none. Read
    // only while the worker does not work.
    std::string archiveNote(const TransferRun& run) const;
    // The bar and its figures for the lines shown now, during the run or at its end.
    void showProgress(bool ended);
    // The log of the run just ended (the path as the engine has it), or none.
    void showLog(bool started, const char* logPath);
    void openLog();

    std::string inputPath_;
    MessageId pathResult_ = 0;  // of reading the transfer path: not 0 when a setting was refused
    bool abortAsked_ = false;   // Abort confirmed for a run on this thread (no worker)
    bool running_ = false;      // a run is in Transfer_Run: Abort is looked at
    bool working_ = false;      // the worker works (the run, the guard's count or the backup)
    QString lastFailure_;       // the text of this run's latest error box
    std::uint32_t shownLines_ = 0;             // the line count shown now
    std::atomic<std::uint64_t> lineTotal_{0};  // the lines of the file (worker); 0: not known
    std::chrono::steady_clock::time_point runStart_;
    bool showsProgress_ = false;  // the worker runs the transfer itself (not a count or backup)
    QString logPath_;             // of the run just ended; empty: none
    std::thread worker_;
    WorkerSink* workerSink_ = nullptr;  // the worker's sink while it works
    std::function<void(std::uint32_t)> pumpHook_;
};
