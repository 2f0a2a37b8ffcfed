// The TransferSink of zal-cli: a transfer run shown on the terminal.
//
// Bar style (stderr is a terminal): one line on stderr that is redrawn with the lines read, the
// errors, the rate and the status. Plain style: a line on stderr with the counts every
// kPlainProgressEvery lines, and nothing that depends on time, so the output of a run is always
// the same. In both styles each error entry goes to stderr as it happens, and SIGINT or SIGTERM
// becomes the confirmed Abort. Under --quiet only failures are shown; under --verbose every
// status text (each line's "Adding ...") is shown as well.
#pragma once

#include "apps/cli/console.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "engine/transfer_run.h"
#include "engine/transfer_sink.h"

enum class ProgressStyle { Bar, Plain };

// Plain style prints the counts each time this many more lines are done.
constexpr std::uint64_t kPlainProgressEvery = 1000;

// Bar style when stderr is a terminal (and not --quiet), else plain.
ProgressStyle ConsoleSink_DefaultStyle(const ConsoleMode& mode);

// True for the numbers of the database library's failures (msg::CommitConflict, msg::CommitBusy,
// msg::TablesOpenFailed to msg::SelectBusy): a line rejected with one of them says that the
// database failed, not that the line was wrong.
bool ConsoleSink_IsDatabaseFailure(MessageId id);

class ConsoleSink : public TransferSink {
  public:
    // `run` is the run being shown: addError reads its
    // lastResult (the rejected line's number). `expectedLines` (0 for unknown) sizes the bar.
    // Both `run` and `texts` must outlive the sink.
    // `mode` says how much is written, and where.
    ConsoleSink(TransferRun& run, const TextProvider& texts, ProgressStyle style,
                std::uint64_t expectedLines = 0, const ConsoleMode& mode = {});

    void showCounts(std::uint32_t lineCount, std::uint32_t errorCount) override;
    void showStatus(const char* text) override;
    void showNote(const char* text) override;
    // On the status line and on stderr, so that a service's journal keeps it.
    void showJournalNote(const char* text) override;
    void addError(const char* entry) override;
    void reportFailure(MessageId id) override;
    void reportFailureText(MessageId id, const char* text) override;
    // True once SIGINT or SIGTERM has arrived.
    bool pumpMessages(int passes) override;
    // Sizes the bar by the lines that the run's copy of the file holds.
    void showLineTotal(std::uint64_t lines) override { expectedLines_ = lines; }

    // Draws the bar a last time and ends its line (bar style). Plain style: prints the final
    // counts once more when they differ from the latest progress line printed (a run that printed
    // none stays without one).
    void finish();

    bool failureReported() const { return failureReported_; }
    bool databaseFailure() const { return databaseFailure_; }
    const std::string& lastStatus() const { return status_; }  // Windows-1252
    const std::string& note() const { return note_; }          // Windows-1252; empty when none
    // The counts, also past the 32-bit wrap of the run's counters.
    std::uint64_t totalLines() const { return totalLines_; }
    std::uint64_t totalErrors() const { return totalErrors_; }
    // The rejected lines by the message number that rejected them (not the lines that an abort
    // left unprocessed).
    const std::map<MessageId, std::uint64_t>& rejectedBy() const { return rejectedBy_; }

  private:
    void redraw(bool force);
    void clearBar();
    void printPlainCounts();

    TransferRun& run_;
    ConsoleMode mode_;
    const TextProvider& texts_;
    ProgressStyle style_;
    std::uint64_t expectedLines_;
    std::string linesLabel_;
    std::string errorsLabel_;
    std::uint32_t lastLineCount_ = 0;
    std::uint32_t lastErrorCount_ = 0;
    std::uint64_t totalLines_ = 0;
    std::uint64_t totalErrors_ = 0;
    std::uint64_t nextPlainLine_ = kPlainProgressEvery;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> plainPrinted_;  // lines, errors
    std::string status_;
    std::string note_;
    std::map<MessageId, std::uint64_t> rejectedBy_;
    bool failureReported_ = false;
    bool databaseFailure_ = false;
    bool barShown_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDrawn_;
};
