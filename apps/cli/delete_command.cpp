// zal-cli delete --rest [--yes]: Delete Rest from the first person of the personnel list, after a
// confirmation. SIGINT or SIGTERM is the confirmed Cancel: the person in hand is finished.
#include <cctype>
#include <cstdint>
#include <string>

#include "apps/cli/commands.h"
#include "apps/cli/console.h"
#include "apps/cli/exit_status.h"
#include "apps/cli/stop_signal.h"
#include "database/database_tables.h"
#include "engine/delete_rest.h"
#include "record/transfer_record.h"
#include "text/message_text.h"

namespace {

// A single "y" or "yes", in any letter case and with blanks around it, confirms.
bool IsConfirmation(std::string answer) {
    const auto first = answer.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return false;
    }
    answer = answer.substr(first, answer.find_last_not_of(" \t") - first + 1);
    for (char& c : answer) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return answer == "y" || answer == "yes";
}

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

// Delete Rest on the terminal. Progress on a terminal is one line that is overwritten; otherwise
// one line per person. Failed deletes go to stderr; SIGINT or SIGTERM is the confirmed Cancel.
class ConsoleDeleteSink : public DeleteSink {
  public:
    ConsoleDeleteSink(const TextProvider& texts, bool terminal)
        : texts_(texts), terminal_(terminal) {}

    void showDeleted(const char* doneText, std::uint32_t deletedCount) override {
        if (terminal_) {
            Console_Write(stdout, "\r\033[K" + std::to_string(deletedCount) + "  " +
                                      Console_FromCp1252(doneText));
            shown_ = true;
        } else {
            Console_WriteLine(stdout, Console_FromCp1252(doneText));
        }
    }
    void showDeleteFailure(const char* name, MessageId id) override {
        clear();
        Console_WriteLine(stderr, Console_FromCp1252(name) + "\t" + Console_Text(texts_, id));
    }
    void showNext(const char*) override {}
    // Without an operator to cancel, trying the same person again would never end.
    bool endAfterListFailure(MessageId id) override {
        clear();
        Console_ShowFailure(texts_, msg::DeleteTitle, id);
        return true;
    }
    bool stopRequested() override { return StopSignal_Requested(); }
    void showEnd(const char* text) override {
        clear();
        Console_WriteLine(stdout, Console_FromCp1252(text));
    }

  private:
    void clear() {
        if (shown_) {
            Console_Write(stdout, "\r\033[K");
            shown_ = false;
        }
    }

    const TextProvider& texts_;
    bool terminal_;
    bool shown_ = false;
};

}  // namespace

int Command_Delete(const TextProvider& texts, Database& database, const DeleteOptions& options) {
    if (!options.rest) {
        Console_WriteLine(stderr, "zal-cli: delete needs --rest (Delete Rest)");
        return kExitFatal;
    }
    TransferRecord record;
    Record_Clear(record);
    const MessageId result = Delete_GetFirst(database, record);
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
    if (!options.yes && !AskConfirmation(texts)) {
        Console_WriteLine(stdout, CountText(texts, msg::DeleteRestStopped, 0));
        return kExitAborted;
    }

    ConsoleDeleteSink sink(texts, Console_IsTerminal(stdout));
    const DeleteRestOutcome outcome = DeleteRest_Run(database, record, sink, texts);
    if (outcome.listFailure != msg::Success) {
        return kExitFatal;
    }
    if (outcome.stopRequested) {
        return kExitAborted;
    }
    return outcome.failedCount != 0 ? kExitRejected : kExitOk;
}
