#include "engine/transfer_run.h"

#include <string>

#include "database/database_tables.h"
#include "database/line_transaction.h"
#include "database/record_dispatch.h"
#include "engine/log_archive.h"
#include "text/message_text.h"
#include "transfer/input_reader.h"
#include "transfer/record_parser.h"
#include "transfer/record_validation.h"
#include "transfer/transfer_log.h"

namespace {

constexpr int kPassesPerLine = 100;
constexpr int kPassesPerDrainedLine = 1;

// The bits of a log whose transfer file's bits cannot be read.
constexpr unsigned kLogModeWithoutInput = 0600;

class RunSteps {
  public:
    RunSteps(TransferRun& run, Database& database, TransferSink& sink, const TextProvider& texts)
        : run_(run), database_(database), sink_(sink), texts_(texts) {}

    void perform() {
        if (start()) {
            lineLoop();
        }
        if (run_.abortRequested) {
            abortDrain();
        } else {
            note(msg::SummaryComplete, run_.lineCount, run_.errorCount);
        }
        char text[kTextRoom];
        Text_Load(texts_, msg::RunFinished, text);
        sink_.showStatus(text);
        (void)Log_AppendNote(run_.logPath, text, notes_);
        showArchivedLog();
        if (inputHeld_) {
            (void)reader_.close();  // the run is over either way
        }
        if (run_.lineCount != run_.errorCount) {
            Text_Load(texts_, msg::NoteLinesApplied, text);
            sink_.showNote(text);
        }
    }

  private:
    bool failStart(MessageId id) {
        run_.lastResult = id;
        sink_.reportFailure(id);
        return false;
    }

    // A file that nobody else holds is taken. One of which it cannot be told is taken only as
    // the host saw it stay unchanged for an interval; a file that changed since is left.
    MessageId checkInput() const {
        const InputAvailability found = Input_Availability(run_.inputPath);
        if (found.state == InputState::Free) {
            return msg::Success;
        }
        if (found.state == InputState::Unverified && run_.quietStamp.known() &&
            found.check.stamp == run_.quietStamp) {
            return msg::Success;
        }
        return msg::InputNotAvailable;
    }

    bool start() {
        run_.lineCount = 0;
        run_.errorCount = 0;
        run_.lastResult = msg::Success;
        run_.inputOpened = false;
        run_.started = false;
        run_.readFailed = false;
        run_.archivedLog[0] = '\0';
        sink_.showCounts(0, 0);
        run_.abortRequested = false;
        notes_ = run_.encoding;

        if (!Log_MakePath(run_.inputPath, run_.logPath)) {
            return failStart(msg::InputNotAvailable);
        }
        if (MessageId result = checkInput(); result != msg::Success) {
            return failStart(result);
        }
        if (MessageId result = reader_.open(run_.inputPath, run_.encoding);
            result != msg::Success) {
            return failStart(result);
        }
        run_.inputOpened = true;
        inputHeld_ = true;
        // The log is the same kind of text as the file it copies lines from.
        notes_ = reader_.encoding();
        const unsigned mode = reader_.fileMode(kLogModeWithoutInput);
        // A log that would be emptied is archived first; when that fails, nothing is applied.
        if (MessageId result = Archive_OldLog(run_, sink_, texts_, mode); result != msg::Success) {
            run_.lastResult = result;
            return false;
        }
        if (MessageId result = Log_Create(run_.logPath, mode, reader_.hasByteOrderMark());
            result != msg::Success) {
            return failStart(result);
        }
        run_.lastResult = msg::Success;
        run_.started = true;
        return true;
    }

    // Reads the next line. True with a line in hand; false at the end of the file or after a
    // read failure, which is reported once. A final line without a line end comes with the end
    // of the file and is still a line; `last` then tells that nothing follows it.
    bool readLine(bool& last) {
        if (atEnd_) {
            return false;
        }
        const MessageId result = reader_.readLine(run_.lineBuffer);
        last = result != msg::Success;
        if (last) {
            atEnd_ = true;
        }
        if (result != msg::Success && result != msg::InputEnd) {
            run_.lastResult = result;
            run_.readFailed = true;
            sink_.reportFailure(result);
            return false;
        }
        return result == msg::Success || reader_.lastLine().present;
    }

    void lineLoop() {
        bool last = false;
        while (!run_.abortRequested && readLine(last)) {
            ++run_.lineCount;
            sink_.showCounts(run_.lineCount, run_.errorCount);
            processLine();
            sink_.pumpMessages(kPassesPerLine);
            if (last) {
                break;
            }
        }
    }

    void processLine() {
        const InputLine line = reader_.lastLine();
        const bool isData = line.fitsBuffer ? Input_IsDataLine(run_.lineBuffer)
                                            : !line.text.empty() && line.text.front() != '&';
        if (!isData) {
            return;
        }
        TransferRecord& record = run_.record;
        // The entry of a line that fails before any field is stored shows an empty name.
        Record_Clear(record);
        if (!line.fitsBuffer || !line.converted) {
            // Longer than a record line can be, with NUL bytes, or not text that Windows-1252
            // holds: never split, never cut, never guessed at.
            run_.lastResult = msg::MalformedLine;
        } else {
            run_.lastResult = Record_Parse(run_.lineBuffer, record);
            if (run_.lastResult == msg::Success) {
                run_.lastResult = Record_Validate(record);
            }
            if (run_.lastResult == msg::Success) {
                run_.lastResult = apply(record);
            }
        }
        if (run_.lastResult != msg::Success) {
            reject(line.text);
        }
    }

    // Each action's changes form one line of the database: a part that fails undoes the others.
    MessageId apply(TransferRecord& record) {
        char status[kTextRoom];
        switch (record.action[0]) {
            case 'A':
                Text_FormatMessage(texts_, msg::StatusAdding, status, sizeof status, record.name);
                sink_.showStatus(status);
                return Record_ApplyLine(database_, Record_Add, record);
            case 'D':
                Text_FormatMessage(texts_, msg::StatusDeleting, status, sizeof status, record.name);
                sink_.showStatus(status);
                return Record_ApplyLine(database_, Record_Delete, record);
            case 'U':
                Text_FormatMessage(texts_, msg::StatusUpdating, status, sizeof status, record.name);
                sink_.showStatus(status);
                return Record_ApplyLine(database_, Record_Update, record);
            case 'I':
                Text_FormatMessage(texts_, msg::StatusIgnoring, status, sizeof status, record.name);
                sink_.showStatus(status);
                return msg::Success;
            default:
                // Validation lets no other action through.
                return msg::FieldAction;
        }
    }

    void reject(std::string_view line) {
        char reason[kTextRoom];
        Text_Load(texts_, run_.lastResult, reason);
        char entry[kTextRoom];
        Text_FormatMessage(texts_, msg::ErrorEntry, entry, sizeof entry, run_.lineCount,
                           run_.record.name, reason);
        sink_.addError(entry);
        (void)Log_AppendEntry(run_.logPath, entry, line, notes_);
        ++run_.errorCount;
        sink_.showCounts(run_.lineCount, run_.errorCount);
    }

    // Every line after the abort is counted as read and as not applied, and copied to the log.
    void abortDrain() {
        char text[kTextRoom];
        Text_Load(texts_, msg::RunAborted, text);
        sink_.showStatus(text);
        (void)Log_AppendNote(run_.logPath, text, notes_);
        Text_Load(texts_, msg::NoteRemainingNotProcessed, text);
        (void)Log_AppendNote(run_.logPath, text, notes_);

        bool last = false;
        while (inputHeld_ && readLine(last)) {
            (void)Log_AppendEntry(run_.logPath, "", reader_.lastLine().text, notes_);
            ++run_.lineCount;
            ++run_.errorCount;
            sink_.showCounts(run_.lineCount, run_.errorCount);
            sink_.pumpMessages(kPassesPerDrainedLine);
            if (last) {
                break;
            }
        }
        note(msg::SummaryAborted, run_.lineCount, run_.errorCount);
    }

    // The end of the run says where the previous log went, as the last status.
    void showArchivedLog() {
        if (run_.archivedLog[0] == '\0') {
            return;
        }
        // Not cut to a text buffer: the path is shown whole.
        const std::string text =
            Text_FormatString(Text_Get(texts_, msg::LogArchived), run_.archivedLog);
        sink_.showStatus(text.c_str());
    }

    void note(MessageId id, std::uint32_t lines, std::uint32_t errors) {
        char text[kTextRoom];
        Text_FormatMessage(texts_, id, text, sizeof text, lines, errors);
        (void)Log_AppendNote(run_.logPath, text, notes_);
    }

    TransferRun& run_;
    Database& database_;
    TransferSink& sink_;
    const TextProvider& texts_;
    InputReader reader_;
    bool inputHeld_ = false;
    bool atEnd_ = false;
    TextEncoding notes_ = TextEncoding::Windows1252;  // of the log's note lines
};

}  // namespace

void Transfer_Run(TransferRun& run, Database& database, TransferSink& sink,
                  const TextProvider& texts) {
    RunSteps(run, database, sink, texts).perform();
}

bool Transfer_HasBackupToMake(const TransferRun& run) {
    return run.inputOpened && run.started && !run.readFailed;
}

MessageId Transfer_BackupInput(const TransferRun& run, Database& database) {
    if (!Transfer_HasBackupToMake(run)) {
        return msg::Success;
    }
    if (MessageId flushed = Database_Flush(database); flushed != msg::Success) {
        return flushed;
    }
    return Input_Backup(run.inputPath);
}
