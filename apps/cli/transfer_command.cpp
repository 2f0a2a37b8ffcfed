// zal-cli transfer [--backup] [--max-deletes N] [FILE]: one run on the configured transfer file,
// or on FILE. zal-cli check [--log PATH] [--max-deletes N] [FILE]: the same run, undone.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "apps/cli/commands.h"
#include "apps/cli/console.h"
#include "apps/cli/console_transfer.h"
#include "apps/cli/exit_status.h"
#include "apps/cli/json_summary.h"
#include "engine/input_pickup.h"
#include "engine/transfer_run.h"
#include "platform/file_identity.h"
#include "settings/settings.h"
#include "text/message_text.h"
#include "transfer/input_reader.h"
#include "transfer/transfer_log.h"

namespace {
constexpr const char* kMaxDeletesOption = "--max-deletes";

// The transfer file of the command: FILE, or the configured one. False after the refusal has been
// shown on stderr.
bool ResolveInput(const TextProvider& texts, const std::string& file, std::string& inputPath) {
    if (file.empty()) {
        char configured[kSettingRoom];
        const MessageId result = Settings_GetTransferPath(configured);
        if (result != msg::Success) {
            Console_ShowFailure(texts, msg::TransferTitle, result);
            Console_ShowRefusal(SettingKey::RouterExe);
            Console_ShowRefusal(SettingKey::Input);
            return false;
        }
        inputPath = configured;
        return true;
    }
    // A path on the command line is used as its bytes, as the file system names it.
    if (file.size() >= static_cast<std::size_t>(kPathRoom)) {
        Console_WriteLine(stderr, "zal-cli: the path of the transfer file is longer than " +
                                      std::to_string(kPathRoom - 1) + " characters");
        return false;
    }
    inputPath = file;
    return true;
}

// The header line, and the reason why a file that may still be written is refused (5458) first.
// Only watch waits for such a file to stay unchanged.
void ShowInput(const TextProvider& texts, const ConsoleMode& mode, const std::string& inputPath) {
    Console_WriteLine(Console_Report(mode),
                      Console_Label(texts, msg::InputTitle) + ": " + inputPath);
    if (const InputAvailability found = Input_Availability(inputPath.c_str());
        found.state == InputState::Unverified) {
        Console_WriteLine(Console_Notice(mode),
                          "zal-cli: " + Console_FromCp1252(
                                            Pickup_UnverifiedReason(texts, inputPath, found) + " " +
                                            Text_Get(texts, msg::TransferRefusesUnverified)));
    }
}

// What the delete guard said of a held file, on stderr. Nothing was applied and no log touched.
void ShowHeld(const TextProvider& texts, const ConsoleMode& mode, const ConsoleOutcome& outcome,
              const GuardLimit& guard) {
    const std::string allowedBy =
        guard.given ? std::string(kMaxDeletesOption) : Settings_KeyName(SettingKey::MaxDeletes);
    Console_WriteLine(stderr, Console_Text(texts, msg::TransferTitle) + ": " +
                                  ConsoleTransfer_HeldText(texts, outcome, allowedBy));
    if (outcome.guard.result == msg::Success && !guard.given) {
        Console_WriteLine(Console_Notice(mode),
                          std::string("zal-cli: ") + kMaxDeletesOption +
                              " N applies the file, with up to N deletes, in this run");
    }
}

// A private folder for the log of a check that goes to stdout; removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) {
            base = "/tmp";
        }
        std::string pattern = (base / "zal-check-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The log of a check on stdout, as text of the terminal: UTF-8 without its byte-order mark, with
// LF line ends.
void PrintLog(const ConsoleMode& mode, const ConsoleOutcome& outcome) {
    std::ifstream in(outcome.logPath, std::ios::binary);
    if (!in) {
        return;  // the run did not get as far as its log, and has said why
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
        bytes.erase(0, 3);
    }
    if (outcome.logEncoding == TextEncoding::Windows1252) {
        bytes = Console_FromCp1252(bytes);
    }
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') {
            continue;
        }
        text.push_back(bytes[at]);
    }
    Console_Write(Console_Report(mode), text);
}

// The end of a run on stdout: the summary, where the previous log went, the end text and the
// note (of a stopped run: where it stopped). A run that could not start has said why, and has no
// summary of lines it never read.
void ShowEnd(const TextProvider& texts, const ConsoleMode& mode, const ConsoleOutcome& outcome,
             bool withNote) {
    if (!outcome.started) {
        return;
    }
    Console_WriteLine(Console_Report(mode), ConsoleTransfer_Summary(texts, outcome));
    if (const std::string archived = ConsoleTransfer_ArchivedText(texts, outcome);
        !archived.empty()) {
        Console_WriteLine(Console_Report(mode), archived);
    }
    const bool stopped = outcome.end == RunEnd::Stopped || outcome.end == RunEnd::ReadFailed;
    if (!outcome.lastStatus.empty()) {
        Console_WriteLine(Console_Report(mode), outcome.lastStatus);
    }
    if ((withNote || stopped) && !outcome.note.empty()) {
        Console_WriteLine(Console_Report(mode), outcome.note);
    }
}

// The exit status of the run, and with --json its summary on stdout.
int Finish(const ConsoleMode& mode, const char* command, const std::string& inputPath,
           const ConsoleOutcome& outcome, const std::string& logPath) {
    const int status = ConsoleTransfer_ExitStatus(outcome);
    if (mode.json) {
        JsonSummary_Print(JsonSummary_Of(command, inputPath, outcome, logPath, status));
    }
    return status;
}

}  // namespace

int Command_Transfer(const TextProvider& texts, Database& database,
                     const TransferOptions& options) {
    std::string inputPath;
    if (!ResolveInput(texts, options.file, inputPath)) {
        return kExitFatal;
    }
    ShowInput(texts, options.mode, inputPath);
    const GuardLimit guard{options.maxDeletesGiven, options.maxDeletes};
    const ConsoleOutcome outcome =
        ConsoleTransfer_Run(texts, options.mode, database, inputPath,
                            options.backup ? BackupWhen::Always : BackupWhen::Never, guard,
                            FileStamp{}, options.restart ? JournalUse::Restart : JournalUse::Resume,
                            nullptr, options.observer, options.fileSystem);
    if (outcome.notRun) {
        return Finish(options.mode, "transfer", inputPath, outcome, "");
    }
    if (outcome.held) {
        ShowHeld(texts, options.mode, outcome, guard);
        return Finish(options.mode, "transfer", inputPath, outcome, "");
    }
    ShowEnd(texts, options.mode, outcome, true);
    return Finish(options.mode, "transfer", inputPath, outcome,
                  outcome.started ? outcome.logPath : "");
}

int Command_Check(const TextProvider& texts, Database& database, const CheckOptions& options) {
    std::string inputPath;
    if (!ResolveInput(texts, options.file, inputPath)) {
        return kExitFatal;
    }
    ShowInput(texts, options.mode, inputPath);

    ScratchFolder scratch;
    std::string logPath = options.log;
    if (logPath.empty()) {
        char derived[kPathRoom];
        if (scratch.path().empty() || !Log_MakePath(inputPath.c_str(), derived)) {
            Console_WriteLine(stderr, "zal-cli: " + Console_Text(texts, msg::CheckNoScratch));
            return kExitFatal;
        }
        logPath = scratch.path() + "/" + std::filesystem::path(derived).filename().string();
    } else {
        FileIdentity input;
        FileIdentity log;
        if (File_Identify(inputPath, input) && File_Identify(logPath, log) &&
            input.device == log.device && input.inode == log.inode) {
            Console_WriteLine(stderr, "zal-cli: " + Console_Text(texts, msg::CheckLogIsInput));
            return kExitFatal;
        }
    }
    if (logPath.size() >= static_cast<std::size_t>(kPathRoom)) {
        Console_WriteLine(stderr, "zal-cli: " + Console_FromCp1252(Text_FormatString(
                                                    Text_Get(texts, msg::CheckLogTooLong),
                                                    static_cast<std::uint32_t>(kPathRoom - 1))));
        return kExitFatal;
    }

    const GuardLimit guard{options.maxDeletesGiven, options.maxDeletes};
    const ConsoleOutcome outcome =
        ConsoleTransfer_Run(texts, options.mode, database, inputPath, BackupWhen::Never, guard,
                            FileStamp{}, JournalUse::Restart, &logPath);
    if (outcome.notRun) {
        return Finish(options.mode, "check", inputPath, outcome, "");
    }
    if (outcome.held) {
        ShowHeld(texts, options.mode, outcome, guard);
        return Finish(options.mode, "check", inputPath, outcome, "");
    }
    if (options.log.empty()) {
        PrintLog(options.mode, outcome);
    }
    // The note would say that lines were applied; a check keeps none of them.
    ShowEnd(texts, options.mode, outcome, false);
    Console_WriteLine(Console_Report(options.mode), Console_Text(texts, msg::CheckUndone));
    return Finish(options.mode, "check", inputPath, outcome, outcome.started ? options.log : "");
}
