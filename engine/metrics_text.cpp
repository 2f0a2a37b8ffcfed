/*
 * Turns the counters and gauges of a TransferMetrics into exposition text and puts that text in a
 * file. Metrics_CountRun adds a finished run to the struct; Metrics_Text reads the struct as it
 * stands, through small helpers that append to one string, and Metrics_Write hands the result to
 * File_WriteAtomically. No state is kept here between calls, so the caller's struct alone carries
 * the counts from one write to the next.
 */
#include "engine/metrics_text.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "platform/atomic_file.h"

namespace {

// The help text goes out as given, so it must hold no line break.
void Family(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// An infinity or a NaN becomes 0. 17 significant digits are enough for a double to read back as
// the same value: 12.5 gives 12.5, and 0.1 gives 0.10000000000000001.
std::string Number(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    // The longest result of this format has 24 characters, such as -2.2250738585072014e-308.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void Sample(std::string& out, const char* name, const std::string& value) {
    out += name;
    out += ' ';
    out += value;
    out += '\n';
}

void LabelledSample(std::string& out, const char* name, const char* label,
                    const std::string& labelValue, std::uint64_t value) {
    out += name;
    out += '{';
    out += label;
    out += "=\"";
    out += Metrics_EscapeLabel(labelValue);
    out += "\"} ";
    out += std::to_string(value);
    out += '\n';
}

}  // namespace

void Metrics_CountRun(TransferMetrics& metrics, const std::string& outcome, bool success,
                      std::int64_t finishedSeconds, double durationSeconds,
                      std::uint64_t appliedLines, std::uint64_t rejectedLines) {
    ++metrics.runsByOutcome[outcome];
    // The += makes the entry even for 0 lines, so after the first run both actions have a sample.
    metrics.linesByAction["applied"] += appliedLines;
    metrics.linesByAction["rejected"] += rejectedLines;
    metrics.lastRunDurationSeconds = durationSeconds;
    // A run without success keeps the time of the last good one, while the duration is replaced
    // either way.
    if (success) {
        metrics.lastSuccessSeconds = finishedSeconds;
    }
}

std::string Metrics_EscapeLabel(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    // Each character is looked at once, so a backslash added here is not escaped again.
    for (const char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Metrics_Text(const TransferMetrics& metrics) {
    std::string out;
    out.reserve(2048);
    Family(out, "zal_last_success_timestamp_seconds", "gauge",
           "When a transfer run last finished well, in seconds since 1970 (0: never).");
    Sample(out, "zal_last_success_timestamp_seconds", std::to_string(metrics.lastSuccessSeconds));
    Family(out, "zal_last_delivery_timestamp_seconds", "gauge",
           "When a transfer file last arrived, in seconds since 1970 (0: never).");
    Sample(out, "zal_last_delivery_timestamp_seconds", std::to_string(metrics.lastDeliverySeconds));
    Family(out, "zal_runs_total", "counter", "Transfer runs finished, by outcome.");
    // An empty map leaves the family with HELP and TYPE alone; std::map gives the samples in key
    // order, so equal metrics give equal text.
    for (const auto& [outcome, count] : metrics.runsByOutcome) {
        LabelledSample(out, "zal_runs_total", "outcome", outcome, count);
    }
    Family(out, "zal_lines_total", "counter", "Transfer file lines handled, by action.");
    for (const auto& [action, count] : metrics.linesByAction) {
        LabelledSample(out, "zal_lines_total", "action", action, count);
    }
    Family(out, "zal_rejected_lines_total", "counter",
           "Transfer file lines rejected, by the number of the message that gives the reason.");
    for (const auto& [message, count] : metrics.rejectedByMessage) {
        LabelledSample(out, "zal_rejected_lines_total", "message", std::to_string(message), count);
    }
    Family(out, "zal_held_files", "gauge", "Transfer files held back.");
    Sample(out, "zal_held_files", std::to_string(metrics.heldFiles));
    Family(out, "zal_run_duration_seconds", "gauge", "How long the latest transfer run took.");
    Sample(out, "zal_run_duration_seconds", Number(metrics.lastRunDurationSeconds));
    Family(out, "zal_watch_up", "gauge", "1 while a watch keeps this file.");
    Sample(out, "zal_watch_up", metrics.watchUp ? "1" : "0");
    Family(out, "zal_delivery_late", "gauge",
           "1 when no transfer file arrived within the expected interval.");
    Sample(out, "zal_delivery_late", metrics.deliveryLate ? "1" : "0");
    return out;
}

bool Metrics_Write(const std::string& path, const TransferMetrics& metrics, std::string& error) {
    return File_WriteAtomically(path, Metrics_Text(metrics), error);
}
