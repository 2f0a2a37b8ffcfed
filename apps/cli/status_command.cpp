/*
 * Reports what a watch last recorded about itself, as lines of text or as one JSON object. The
 * command runs the start-up checks for the language and the settings, looks for a status file in
 * the known places, and hands what it found to one of the two formatters. Both formatters
 * distinguish three states: no status file, a file left by a watch that has ended, and a file
 * whose watch is alive. No login takes place and no database is opened.
 */
#include "apps/cli/status_command.h"

#include <string>

#include <nlohmann/json.hpp>

#include "apps/cli/console.h"
#include "apps/cli/exit_status.h"
#include "engine/startup_checks.h"
#include "platform/process_info.h"
#include "settings/settings.h"
#include "text/language.h"
#include "text/message_text.h"

namespace {

std::string Utc(std::int64_t seconds) {
    char text[kUtcTextRoom];
    Process_FormatUtc(seconds, text, sizeof text);
    return text;
}

std::string Line(const TextProvider& texts, MessageId id) {
    return Console_Text(texts, id);
}

// Arguments are passed on by reference, so a c_str() of a temporary string stays valid: the
// temporary lives until the caller's full expression ends.
template <typename... Args>
std::string Line(const TextProvider& texts, MessageId id, const Args&... arguments) {
    return Text_FormatString(Console_Text(texts, id), arguments...);
}

}  // namespace

// The flag is bound to status.json by reference, so the StatusCommand must stay alive until the
// command line has been parsed. The app owns the subcommand that the stored pointer refers to.
void StatusCommand_Add(CLI::App& app, StatusCommand& status) {
    status.command = app.add_subcommand(
        "status",
        "Show whether a watch runs, its current run, the last run, the held files and the last "
        "delivery (no login needed)");
    status.command->add_flag("--json", status.json, "Print the state as one JSON object");
}

std::string StatusCommand_Text(const TextProvider& texts, const StatusFound& found) {
    std::string out;
    // Ends every line with a line feed, so the finished text needs none from the caller.
    auto add = [&](const std::string& line) { out += line + "\n"; };
    if (!found.found) {
        add(Line(texts, msg::StatusNoWatch));
        return out;
    }
    const WatchStatus& status = found.status;
    if (found.watchAlive) {
        add(Line(texts, msg::StatusWatching, status.folder.c_str(),
                 std::to_string(status.pid).c_str(), Utc(status.sinceSeconds).c_str()));
        if (status.current) {
            const WatchCurrentRun& run = *status.current;
            const std::string left = run.etaSeconds ? Line(texts, msg::IntervalSeconds,
                                                           static_cast<unsigned>(*run.etaSeconds))
                                                    : std::string("?");
            // A total of 0 means it is not known and shows as "?", as a missing remaining time
            // does.
            add(Line(texts, msg::StatusRunning, run.file.c_str(), std::to_string(run.line).c_str(),
                     run.total > 0 ? std::to_string(run.total).c_str() : "?", left.c_str()));
        }
    } else {
        // A status file left by a watch that has ended still tells its last run.
        add(Line(texts, msg::StatusNoWatch));
    }
    if (status.last) {
        const WatchFinishedRun& run = *status.last;
        add(Line(texts, msg::StatusLastRun, run.file.c_str(), Utc(run.finishedSeconds).c_str(),
                 std::to_string(run.lines).c_str(), std::to_string(run.rejected).c_str(),
                 run.outcome.c_str()));
    }
    for (const std::string& name : status.held) {
        add(Line(texts, msg::StatusHeld, name.c_str()));
    }
    if (status.lastDeliverySeconds) {
        add(Line(texts, msg::StatusLastDelivery, Utc(*status.lastDeliverySeconds).c_str()));
    }
    // Lateness is reported only while the watch lives. The hours are read from the settings now,
    // not from the status file.
    if (found.watchAlive && status.deliveryLate) {
        std::uint32_t hours = 0;
        (void)Settings_GetExpectEvery(hours);
        add(Line(texts, msg::DeliveryLate, hours));
    }
    if (!status.settingsError.empty()) {
        add("zal-cli: " + status.settingsError);
    }
    return out;
}

// The three keys are present in every state and keep this order; without a status file, "file" and
// "status" are null.
std::string StatusCommand_Json(const StatusFound& found) {
    nlohmann::ordered_json report;
    report["running"] = found.found && found.watchAlive;
    report["file"] = found.found ? nlohmann::ordered_json(found.path) : nullptr;
    if (found.found) {
        // A copy, because the current run may have to be dropped and the caller's state is const.
        WatchStatus status = found.status;
        if (!found.watchAlive) {
            status.current.reset();  // the run of a watch that has ended is not in hand
        }
        // Parsed again so that the status nests as an object and not as a quoted string.
        report["status"] = nlohmann::ordered_json::parse(WatchStatus_Json(status));
    } else {
        report["status"] = nullptr;
    }
    // Prints on a single line. Bytes in the path that are not UTF-8 are replaced; the default
    // handler would throw on them.
    return report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int Command_Status(const StatusCommand& status) {
    CurrentLanguage language;
    char languageDirectory[kSettingRoom] = {};
    const StartupOutcome outcome = Startup_RunChecks(language, languageDirectory);
    if (!outcome.ok) {
        Console_WriteLine(stderr, std::string(kFatalCaption) + ": " + outcome.fatalText);
        if (!outcome.detail.empty()) {
            Console_WriteLine(stderr, "zal-cli: " + outcome.detail);
        }
        language.release();
        return kExitFatal;
    }
    char productDir[kSettingRoom] = {};
    (void)Settings_GetProductDir(productDir);
    const StatusFound found =
        StatusFile_Find(WatchStatus_Places(kWatchStatusRunFolder, productDir));
    int result = kExitOk;
    // Finding no file is a normal answer with status 0. Only a reported problem makes the result
    // fatal, and the report is still printed after it.
    if (!found.found && !found.problem.empty()) {
        Console_WriteLine(stderr, "zal-cli: " + found.problem);
        result = kExitFatal;
    }
    if (status.json) {
        Console_WriteLine(stdout, StatusCommand_Json(found));
    } else {
        Console_Write(stdout, StatusCommand_Text(language.texts(), found));
    }
    // Released only now because the text report reads from the library.
    language.release();
    return result;
}
