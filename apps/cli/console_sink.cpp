/*
 * Shows a transfer run while it happens and keeps its totals. The run drives it: showCounts and
 * showStatus store what they are given, addError and the failure methods write their lines at
 * once, and pumpMessages brings the progress up to date and answers whether to stop. In bar style
 * one line of stderr is rewritten in place, so a method that prints a line of its own first calls
 * clearBar, and the next redraw brings the bar back. finish belongs after the run's last call,
 * when the counts are final.
 */
#include "apps/cli/console_sink.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "apps/cli/console.h"
#include "apps/cli/progress_bar.h"
#include "apps/cli/stop_signal.h"
#include "platform/archive_folder.h"
#include "text/message_text.h"

namespace {

// The least time between two redraws of a visible bar, so a fast run draws about ten times a
// second and not once per line.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

int TerminalWidth() {
    winsize size{};
    // Asked of stderr because the bar is drawn there. The call fails when stderr is no terminal,
    // and some terminals report zero columns; both cases fall back to 80.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

}  // namespace

ProgressStyle ConsoleSink_DefaultStyle(const ConsoleMode& mode) {
    // The bar is for a person at a terminal; a service's journal and a pipe get plain lines.
    if (mode.verbosity == Verbosity::Quiet) {
        return ProgressStyle::Plain;
    }
    return Console_IsTerminal(stderr) ? ProgressStyle::Bar : ProgressStyle::Plain;
}

bool ConsoleSink_IsDatabaseFailure(MessageId id) {
    switch (id) {
        case msg::CommitConflict:
        case msg::CommitBusy:
        case msg::TablesOpenFailed:
        case msg::TablesCloseFailed:
        case msg::SelectFailed:
        case msg::CommitFailed:
        case msg::SelectBusy:
            return true;
        default:
            return false;
    }
}

// lastDrawn_ is computed from started_, which works because the class declares started_ before it;
// members are initialized in declaration order.
ConsoleSink::ConsoleSink(TransferRun& run, const TextProvider& texts, ProgressStyle style,
                         std::uint64_t expectedLines, const ConsoleMode& mode)
    : run_(run),
      mode_(mode),
      texts_(texts),
      style_(style),
      expectedLines_(expectedLines),
      linesLabel_(Console_Label(texts, msg::LabelLinesRead)),
      errorsLabel_(Console_Label(texts, msg::LabelErrors)),
      started_(std::chrono::steady_clock::now()),
      lastDrawn_(started_ - kRedrawEvery) {}

void ConsoleSink::showCounts(std::uint32_t lineCount, std::uint32_t errorCount) {
    // The run's counters are 32-bit and would wrap after 4,294,967,295 lines; the differences
    // between calls do not.
    totalLines_ += static_cast<std::uint32_t>(lineCount - lastLineCount_);
    // Unsigned subtraction wraps as well: a last count of 4,294,967,295 followed by 0 adds 1. This
    // relies on the counts only moving forward; one that went back by 1 would add 4,294,967,295.
    totalErrors_ += static_cast<std::uint32_t>(errorCount - lastErrorCount_);
    lastLineCount_ = lineCount;
    lastErrorCount_ = errorCount;
    if (style_ == ProgressStyle::Bar) {
        redraw(false);
    }
}

void ConsoleSink::showStatus(const char* text) {
    status_ = text;
    if (mode_.verbosity == Verbosity::Verbose) {
        // Clearing also marks the bar as not shown, so the redraw below puts it back under the new
        // line without waiting for the interval.
        clearBar();
        Console_WriteLine(Console_Notice(mode_), Console_FromCp1252(text));
    }
    if (style_ == ProgressStyle::Bar) {
        redraw(false);
    }
}

void ConsoleSink::showNote(const char* text) {
    note_ = text;
}

void ConsoleSink::showJournalNote(const char* text) {
    showStatus(text);
    // In bar style showStatus has just drawn the bar, so it has to go again before the note can
    // have a line to itself.
    clearBar();
    if (mode_.verbosity != Verbosity::Verbose) {  // else showStatus has said it
        Console_WriteLine(Console_Notice(mode_), Console_FromCp1252(text));
    }
}

void ConsoleSink::addError(const char* entry) {
    // The run calls addError for a rejected line with lastResult still holding its number.
    if (ConsoleSink_IsDatabaseFailure(run_.lastResult)) {
        databaseFailure_ = true;
    }
    // The first entry for a number starts from zero. Database failures are counted here too,
    // besides setting their flag.
    ++rejectedBy_[run_.lastResult];
    clearBar();
    Console_WriteLine(Console_Notice(mode_), Console_FromCp1252(entry));
}

void ConsoleSink::reportFailure(MessageId id) {
    failureReported_ = true;
    clearBar();
    if (id == msg::InputNotAvailable && run_.inputPath[0] != '\0') {
        // Which file, also with -q, where the line that names the transfer file is not printed.
        std::error_code missing;
        // Called only for its error code. A missing file gives "No such file or directory"; when
        // the file can be looked up but still could not be taken, the code stays clear and the
        // system's text for EBUSY is used.
        static_cast<void>(std::filesystem::status(run_.inputPath, missing));
        const std::string reason = missing ? missing.message() : System_ErrorText(EBUSY);
        Console_WriteLine(stderr, Console_ControlText(texts_, msg::TransferTitle) + ": " +
                                      Console_Text(texts_, id) + " " +
                                      Text_FormatString(Console_Text(texts_, msg::LogFailureDetail),
                                                        run_.inputPath, reason));
        return;
    }
    Console_ShowFailure(texts_, msg::TransferTitle, id);
}

void ConsoleSink::reportFailureText(MessageId, const char* text) {
    failureReported_ = true;
    clearBar();
    Console_WriteLine(stderr,
                      Console_Text(texts_, msg::TransferTitle) + ": " + Console_FromCp1252(text));
}

bool ConsoleSink::pumpMessages(int) {
    // The run pumps once a line is done, so the counts printed here are that line's final ones.
    if (style_ == ProgressStyle::Plain) {
        if (totalLines_ >= nextPlainLine_) {
            printPlainCounts();
            // The next multiple of the step above the current total: 1,000 lines give 2,000, and
            // 2,345 give 3,000. If one call passes several multiples, only one line is printed.
            nextPlainLine_ = (totalLines_ / kPlainProgressEvery + 1) * kPlainProgressEvery;
        }
        return StopSignal_Requested();
    }
    redraw(false);
    return StopSignal_Requested();
}

void ConsoleSink::printPlainCounts() {
    Console_WriteLine(Console_Notice(mode_), fmt::format("{}: {}  {}: {}", linesLabel_, totalLines_,
                                                         errorsLabel_, totalErrors_));
    // Remembered so that finish can tell whether the counts have moved since this line.
    plainPrinted_ = {totalLines_, totalErrors_};
}

void ConsoleSink::finish() {
    // The last progress line has the run's final counts, as the summary and the dialog do.
    if (style_ == ProgressStyle::Plain && plainPrinted_.has_value() &&
        *plainPrinted_ != std::pair{totalLines_, totalErrors_}) {
        printPlainCounts();
    }
    if (style_ == ProgressStyle::Bar) {
        // Forced, because the interval could otherwise swallow the drawing that carries the final
        // counts.
        redraw(true);
        Console_Write(stderr, "\n");
        // The cursor is now on a fresh line; a later clearBar must not act as if the bar were
        // still on it.
        barShown_ = false;
    }
}

void ConsoleSink::redraw(bool force) {
    const auto now = std::chrono::steady_clock::now();
    // A bar that was cleared is drawn again at once; the interval holds back only a visible one.
    if (!force && barShown_ && now - lastDrawn_ < kRedrawEvery) {
        return;
    }
    lastDrawn_ = now;
    ProgressFigures figures;
    figures.linesRead = totalLines_;
    figures.errors = totalErrors_;
    figures.expectedLines = expectedLines_;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    // The average since the sink was made, not the current speed: 5,000 lines in 20 seconds give
    // 250. The test avoids dividing by zero.
    figures.linesPerSecond = seconds > 0 ? static_cast<double>(totalLines_) / seconds : 0;
    figures.linesLabel = linesLabel_;
    figures.errorsLabel = errorsLabel_;
    figures.status = Console_FromCp1252(status_);
    // A tab would move the cursor by several columns while counting as one character, and the line
    // could outgrow its width.
    std::replace(figures.status.begin(), figures.status.end(), '\t', ' ');
    // Back to the first column and erase to the end, so a shorter text leaves no remains of a
    // longer one. One column stays free because a line that wrapped could not be erased by
    // returning to its start.
    Console_Write(stderr, "\r\033[K" + ProgressBar_Render(figures, TerminalWidth() - 1));
    barShown_ = true;
}

void ConsoleSink::clearBar() {
    // Only redraw sets the flag, and it runs only in bar style, so plain output gets no escape
    // sequences.
    if (barShown_) {
        Console_Write(stderr, "\r\033[K");
        barShown_ = false;
    }
}
