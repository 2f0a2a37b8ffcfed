/*
 * Turns status files into a WatchStatus and picks the newest among several places. StatusFile_Find
 * reads each place in turn and hands its text to StatusFile_Parse, which insists on a JSON object
 * of format 1 but fills in defaults for members that are missing or of the wrong kind. Only the
 * file chosen in the end has its process checked for life.
 */
#include "apps/cli/status_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/process_info.h"

namespace {

using Json = nlohmann::json;

// The largest status file that is read: a real one is a few hundred bytes, plus the held names.
constexpr std::streamoff kMostBytes = 1 << 20;

// A missing member and one that is not a string both give an empty string, so callers cannot tell
// them from a text that is empty.
std::string TextOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

template <typename Number>
Number NumberOf(const Json& object, const char* key) {
    // Fractions count as numbers too: 41.5 read as an integer gives 41. A missing or null member
    // gives 0.
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<Number>() : Number{};
}

// Unlike NumberOf, keeps "not known" apart from 0, as an estimate or a delivery time needs.
std::optional<std::int64_t> OptionalOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) {
        return std::nullopt;
    }
    return it->get<std::int64_t>();
}

}  // namespace

bool StatusFile_Parse(const std::string& text, WatchStatus& status, std::string& error) {
    status = WatchStatus{};
    // With exceptions switched off, malformed text yields a discarded value, which the next test
    // catches.
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        error = "not a JSON object";
        return false;
    }
    // A missing format reads as 0 and is refused here as well.
    if (NumberOf<int>(root, "format") != 1) {
        error = "not a status file of format 1";
        return false;
    }
    status.updatedSeconds = NumberOf<std::int64_t>(root, "updated");
    if (const auto watch = root.find("watch"); watch != root.end() && watch->is_object()) {
        status.pid = NumberOf<std::int64_t>(*watch, "pid");
        status.sinceSeconds = NumberOf<std::int64_t>(*watch, "since");
        status.folder = TextOf(*watch, "folder");
    }
    // The object's presence alone makes a current run: an empty object gives one with no file name
    // and zero counts, while null gives none.
    if (const auto run = root.find("current_run"); run != root.end() && run->is_object()) {
        WatchCurrentRun current;
        current.file = TextOf(*run, "file");
        current.line = NumberOf<std::uint64_t>(*run, "line");
        current.total = NumberOf<std::uint64_t>(*run, "total");
        current.startedSeconds = NumberOf<std::int64_t>(*run, "started");
        current.etaSeconds = OptionalOf(*run, "eta_seconds");
        status.current = current;
    }
    if (const auto run = root.find("last_run"); run != root.end() && run->is_object()) {
        WatchFinishedRun last;
        last.file = TextOf(*run, "file");
        last.finishedSeconds = NumberOf<std::int64_t>(*run, "finished");
        last.outcome = TextOf(*run, "outcome");
        last.lines = NumberOf<std::uint64_t>(*run, "lines");
        last.rejected = NumberOf<std::uint64_t>(*run, "rejected");
        last.durationSeconds = NumberOf<double>(*run, "duration_seconds");
        status.last = last;
    }
    if (const auto held = root.find("held"); held != root.end() && held->is_array()) {
        for (const Json& name : *held) {
            if (name.is_string()) {
                status.held.push_back(name.get<std::string>());
            }
        }
    }
    status.lastDeliverySeconds = OptionalOf(root, "last_delivery");
    if (const auto late = root.find("delivery_late"); late != root.end() && late->is_boolean()) {
        status.deliveryLate = late->get<bool>();
    }
    status.settingsError = TextOf(root, "settings_error");
    return true;
}

StatusFound StatusFile_Find(const std::vector<std::string>& places) {
    StatusFound best;
    std::string problem;
    for (const std::string& path : places) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            // Only the first problem met is kept, so the order of the places decides which one is
            // reported.
            if (errno != ENOENT && problem.empty()) {
                problem = path + ": " + std::strerror(errno);
            }
            continue;
        }
        std::ostringstream text;
        text << in.rdbuf();
        WatchStatus status;
        std::string error;
        // An empty file inserts nothing, which sets the stream's fail state and makes tellp return
        // -1; it passes this test and is then refused by the parser.
        if (text.tellp() > kMostBytes) {
            error = "larger than a status file can be";
        } else if (StatusFile_Parse(text.str(), status, error)) {
            // On equal times the earlier place wins, because only a strictly newer file replaces
            // the best.
            if (!best.found || status.updatedSeconds > best.status.updatedSeconds) {
                best.found = true;
                best.path = path;
                best.status = std::move(status);
            }
            continue;
        }
        if (problem.empty()) {
            problem = path + ": " + error;
        }
    }
    // A file without a process id reads as 0 and counts as not alive. Problems of other places are
    // dropped once one file was read.
    if (best.found) {
        best.watchAlive =
            best.status.pid > 0 && Process_IsAlive(static_cast<std::int32_t>(best.status.pid));
    } else {
        best.problem = problem;
    }
    return best;
}
