// The status file that a watch keeps: who watches which folder since when, the run in hand and
// its progress, the last finished run, the held files and the last delivery. A small JSON
// object, replaced whole at each change, that `zal-cli status` reads without a login.
//
//   {"format":1,"updated":<s>,
//    "watch":{"pid":<n>,"since":<s>,"folder":"<text>"},
//    "current_run":null | {"file":"<text>","line":<n>,"total":<n>,"started":<s>,
//                          "eta_seconds":<n>|null},
//    "last_run":null | {"file":"<text>","finished":<s>,"outcome":"<text>","lines":<n>,
//                       "rejected":<n>,"duration_seconds":<x>},
//    "held":["<text>",...],
//    "last_delivery":<s>|null,
//    "delivery_late":true|false,
//    "settings_error":"<text>"}
//
// Times are seconds since 1970-01-01 UTC. Texts are UTF-8; a byte of a name that is not UTF-8
// is written as U+FFFD.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct WatchCurrentRun {
    std::string file;
    std::uint64_t line = 0;   // lines done
    std::uint64_t total = 0;  // lines in the file; 0 while unknown
    std::int64_t startedSeconds = 0;
    std::optional<std::int64_t> etaSeconds;  // seconds still to go; none while unknown
};

struct WatchFinishedRun {
    std::string file;
    std::int64_t finishedSeconds = 0;
    std::string outcome;  // "success", "rejected", "failed", "stopped", "held", ...
    std::uint64_t lines = 0;
    std::uint64_t rejected = 0;
    double durationSeconds = 0.0;
};

struct WatchStatus {
    std::int64_t updatedSeconds = 0;
    std::int64_t pid = 0;
    std::int64_t sinceSeconds = 0;
    std::string folder;
    std::optional<WatchCurrentRun> current;
    std::optional<WatchFinishedRun> last;
    std::vector<std::string> held;
    std::optional<std::int64_t> lastDeliverySeconds;
    bool deliveryLate = false;
    std::string settingsError;  // empty when the settings can be used
};

// The folder of the status file when it can be written, and the file's name in it.
constexpr const char* kWatchStatusRunFolder = "/run/zal";
constexpr const char* kWatchStatusName = "status.json";
// Its name in the product folder, when the run folder cannot be written.
constexpr const char* kWatchStatusProductName = "zal-status.json";

// Where a watch keeps its status: `runFolder`/status.json when this process may write there,
// else `productFolder` (ending in the separator, or empty for the current folder) followed by
// zal-status.json.
std::string WatchStatus_Path(const std::string& runFolder, const std::string& productFolder);
// The places a reader looks, in that order: both of the above.
std::vector<std::string> WatchStatus_Places(const std::string& runFolder,
                                            const std::string& productFolder);

// Seconds still to go when `line` of `total` lines are done after `elapsedSeconds`; none before
// the first line or when the total is unknown.
std::optional<std::int64_t> WatchStatus_Eta(std::uint64_t line, std::uint64_t total,
                                            std::int64_t elapsedSeconds);

// The JSON text of `status`, on one line and ending in a line break.
std::string WatchStatus_Json(const WatchStatus& status);

// Writes WatchStatus_Json(status) to `path` atomically; false with `error` (the system's words)
// when it cannot, and then `path` keeps what it held.
bool WatchStatus_Write(const std::string& path, const WatchStatus& status, std::string& error);
