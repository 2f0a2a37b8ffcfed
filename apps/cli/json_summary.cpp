/*
 * Turns the outcome of one run into a single-line JSON object and writes it to stdout. Building
 * and printing are separate: JsonSummary_Of returns the text without a line end, and
 * JsonSummary_Print adds it. Members appear in the order they are assigned, because ordered_json
 * keeps insertion order.
 */
#include "apps/cli/json_summary.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

Json PathOrNull(const std::string& path) {
    return path.empty() ? Json(nullptr) : Json(path);
}

// What came of the run, in one word; the exit status says the same in a number.
const char* OutcomeWord(const ConsoleOutcome& outcome) {
    // The first match wins, so the order ranks the outcomes: an aborted run whose backup also
    // failed is "failed", and rejected lines count only when nothing above applies.
    if (outcome.held) {
        return "held";
    }
    if (outcome.end == RunEnd::Skipped) {
        return "skipped";
    }
    if (outcome.notRun || outcome.startFailed || outcome.backupFailed || outcome.databaseFailure ||
        outcome.end == RunEnd::Stopped) {
        return "failed";
    }
    if (outcome.end == RunEnd::Aborted) {
        return "aborted";
    }
    return outcome.rejectedLines != 0 ? "rejected" : "applied";
}

}  // namespace

std::string JsonSummary_Of(const char* command, const std::string& inputPath,
                           const ConsoleOutcome& outcome, const std::string& logPath,
                           int exitStatus) {
    Json file;
    file["path"] = inputPath;
    // Tied to the hash rather than to the size, so a size of 0 with a hash is written as 0, not
    // null.
    file["size"] = outcome.sha256.empty() ? Json(nullptr) : Json(outcome.size);
    file["sha256"] = PathOrNull(outcome.sha256);

    Json applied;
    applied["A"] = outcome.appliedAdd;
    applied["U"] = outcome.appliedUpdate;
    applied["D"] = outcome.appliedDelete;
    applied["I"] = outcome.appliedIgnore;

    // Starts as an explicit object: a default Json would print null instead of {} when no line was
    // rejected.
    Json byMessage = Json::object();
    for (const auto& [id, count] : outcome.rejectedBy) {
        byMessage[std::to_string(id)] = count;
    }
    Json rejected;
    rejected["total"] = outcome.rejectedLines;
    rejected["by_message"] = byMessage;

    Json summary;
    summary["command"] = command;
    summary["outcome"] = OutcomeWord(outcome);
    summary["exit_status"] = exitStatus;
    summary["file"] = file;
    summary["lines_read"] = outcome.lineCount;
    summary["applied"] = applied;
    summary["rejected"] = rejected;
    // Taken from the end alone, so it can be true while "outcome" says "failed" or "held".
    summary["aborted"] = outcome.end == RunEnd::Aborted;
    summary["resumed"] = outcome.resumed;
    summary["duration_seconds"] = outcome.seconds;
    summary["log"] = PathOrNull(logPath);
    summary["archived_log"] = PathOrNull(outcome.archivedLog);
    summary["backup"] = PathOrNull(outcome.backupPath);
    if (outcome.failure.id != msg::Success) {
        Json error;
        error["message"] = outcome.failure.id;
        error["text"] = outcome.errorText;
        error["path"] = PathOrNull(outcome.failure.path);
        error["reason"] = PathOrNull(outcome.failure.reason);
        summary["error"] = error;
    } else {
        summary["error"] = nullptr;
    }
    // Indent -1 keeps everything on one line; without the replace handler, dump throws on invalid
    // UTF-8.
    return summary.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void JsonSummary_Print(const std::string& summary) {
    std::fwrite(summary.data(), 1, summary.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
