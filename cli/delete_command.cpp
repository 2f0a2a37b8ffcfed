// zal-cli delete --rest [--yes]: Delete Rest from the first person of the personnel list, after a
// confirmation. SIGINT or SIGTERM is the confirmed Cancel: the person in hand is finished.
#include <cctype>
#include <cstdint>
#include <string>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/stop_signal.h"
#include "database/database_tables.h"
#include "database/line_transaction.h"
#include "database/record_dispatch.h"
#include "settings/message_text.h"
#include "transfer/transfer_record.h"

namespace {

// A single "y" or "yes", in any letter case and with blanks around it, confirms.
bool IsConfirmation(std::string answer) {
    const auto first = answer.find_first_not_of(" \t");
    // An answer of blanks alone, or an empty one, counts as a no. Leaving here also keeps npos
    // from reaching substr as a start, which would throw.
    if (first == std::string::npos) {
        return false;
    }
    answer = answer.substr(first, answer.find_last_not_of(" \t") - first + 1);
    for (char& c : answer) {
        // The cast matters because tolower is undefined for a negative char, which a byte above
        // 127 can be.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return answer == "y" || answer == "yes";
}

// End of input counts as a no. Nobody pressed Enter then, so the newline is written here to keep
// the next output off the prompt's line.
bool AskConfirmation(const TextProvider& texts) {
    Console_Write(stdout, Console_Label(texts, msg::ButtonDeleteRest) + "? [y/N] ");
    std::string answer;
    const bool answered = Console_ReadLine(answer);
    if (!answered) {
        Console_Write(stdout, "\n");
    }
    return answered && IsConfirmation(answer);
}

std::string CountText(const TextProvider& texts, MessageId id, std::uint32_t deletedCount) {
    char text[kTextRoom];
    Text_FormatMessage(texts, id, text, sizeof text, deletedCount);
    return Console_FromCp1252(text);
}

// Progress on a terminal is one line that is overwritten; otherwise one line per person.
class DeleteProgress {
  public:
    explicit DeleteProgress(bool terminal) : terminal_(terminal) {}
    // On a terminal the line starts with a carriage return and an erase to the line's end and gets
    // no newline, so the next call overwrites it.
    void done(std::uint32_t deletedCount, const std::string& doneText) {
        if (terminal_) {
            Console_Write(stdout, "\r\033[K" + std::to_string(deletedCount) + "  " + doneText);
            shown_ = true;
        } else {
            Console_WriteLine(stdout, doneText);
        }
    }
    // Runs before any other output, which would otherwise be appended to the progress line. It
    // writes nothing unless a progress line is showing, so redirected output gets no escape
    // sequences.
    void clear() {
        if (shown_) {
            Console_Write(stdout, "\r\033[K");
            shown_ = false;
        }
    }

  private:
    bool terminal_;
    bool shown_ = false;
};

}  // namespace

int Command_Delete(const TextProvider& texts, const DeleteOptions& options) {
    if (!options.rest) {
        Console_WriteLine(stderr, "zal-cli: delete needs --rest (Delete Rest)");
        return kExitFatal;
    }
    TransferRecord record;
    Record_Clear(record);
    MessageId result = Delete_GetFirst(record);
    // An empty list is a success: it reports 0 deleted and asks nothing.
    if (result == kDeleteListEnd) {
        Console_WriteLine(stdout, CountText(texts, msg::DeleteRestFinished, 0));
        return kExitOk;
    }
    if (result != msg::Success) {
        Console_ShowFailure(texts, msg::DeleteTitle, result);
        return kExitFatal;
    }

    Console_WriteLine(
        stdout, Console_Label(texts, msg::LabelUserName) + ": " + Console_FromCp1252(record.name));
    // Nothing has been deleted yet, so a refusal can report 0.
    if (!options.yes && !AskConfirmation(texts)) {
        Console_WriteLine(stdout, CountText(texts, msg::DeleteRestStopped, 0));
        return kExitAborted;
    }

    DeleteProgress progress(Console_IsTerminal(stdout));
    std::uint32_t deletedCount = 0;
    std::uint32_t failedCount = 0;
    bool cancelRequested = false;
    bool listFailed = false;
    bool endReached = false;
    while (!endReached && !cancelRequested) {
        char doneText[kTextRoom];
        // The text is made while the record still holds this person, because Delete_GetNext below
        // moves the record on to the next one.
        Text_FormatMessage(texts, msg::DeleteDone, doneText, sizeof doneText, record.name);

        result = Record_ApplyLine(Record_Delete, record);
        if (result == msg::Success) {
            ++deletedCount;
            progress.done(deletedCount, Console_FromCp1252(doneText));
        } else {
            // A person who cannot be deleted does not stop the run: the reason goes to stderr, the
            // failure is counted and the loop goes on.
            ++failedCount;
            progress.clear();
            Console_WriteLine(stderr,
                              Console_FromCp1252(record.name) + "\t" + Console_Text(texts, result));
        }

        result = Delete_GetNext(record);
        if (result == kDeleteListEnd) {
            endReached = true;
        } else if (result != msg::Success) {
            // Without an operator to cancel, trying the same person again would never end.
            progress.clear();
            Console_ShowFailure(texts, msg::DeleteTitle, result);
            listFailed = true;
            break;
        }
        // The stop is looked at once per person, after the delete has ended, so a signal never
        // leaves a person half done.
        if (StopSignal_Requested()) {
            cancelRequested = true;
        }
    }
    progress.clear();

    // At most one of the two is set, since either one ends the loop. Failed deletes do not count
    // as stopped: with three persons and one refused, the text says finished with 2, and the exit
    // status is kExitRejected.
    const bool stopped = cancelRequested || listFailed;
    Console_WriteLine(
        stdout,
        CountText(texts, stopped ? msg::DeleteRestStopped : msg::DeleteRestFinished, deletedCount));
    if (listFailed) {
        return kExitFatal;
    }
    if (cancelRequested) {
        return kExitAborted;
    }
    return failedCount != 0 ? kExitRejected : kExitOk;
}
