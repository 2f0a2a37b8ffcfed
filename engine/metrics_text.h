// The metrics of a watch or a transfer run for a Prometheus textfile collector: the exposition
// format's text (HELP and TYPE before each family, label values escaped), written whole.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct TransferMetrics {
    std::int64_t lastSuccessSeconds = 0;   // when a run last finished well (UTC s); 0: never
    std::int64_t lastDeliverySeconds = 0;  // when a transfer file last arrived (UTC s); 0: never
    // Runs finished, by outcome ("success", "failed", "stopped", "held", ...): a counter that
    // starts again with the process.
    std::map<std::string, std::uint64_t> runsByOutcome;
    // Lines handled, by action ("applied", "rejected", ...).
    std::map<std::string, std::uint64_t> linesByAction;
    // Lines rejected, by the number of the message that gave the reason.
    std::map<std::uint32_t, std::uint64_t> rejectedByMessage;
    std::uint64_t heldFiles = 0;          // transfer files held back now
    double lastRunDurationSeconds = 0.0;  // of the latest finished run
    bool watchUp = false;                 // a watch runs and keeps this file
    bool deliveryLate = false;            // no file arrived within ExpectEvery
};

// Counts a finished run: its outcome, and its lines by action.
void Metrics_CountRun(TransferMetrics& metrics, const std::string& outcome, bool success,
                      std::int64_t finishedSeconds, double durationSeconds,
                      std::uint64_t appliedLines, std::uint64_t rejectedLines);

// The exposition text of `metrics`, one family after another in a fixed order.
std::string Metrics_Text(const TransferMetrics& metrics);

// A label value in the exposition format: "\" as "\\", '"' as "\"", a line break as "\n".
std::string Metrics_EscapeLabel(const std::string& value);

// Writes Metrics_Text(metrics) to `path` atomically; false with `error` (the system's words)
// when it cannot, and then `path` keeps what it held.
bool Metrics_Write(const std::string& path, const TransferMetrics& metrics, std::string& error);
