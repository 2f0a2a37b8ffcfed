/*
 * Renders the state of a watch as one line of JSON, chooses the path it is kept under and
 * estimates the time left in a run. The Append helpers all extend one shared string and look at
 * its last character to decide on a comma, so members have to be appended in output order, each
 * key directly before its value. Texts go through an escaper that yields valid UTF-8 whatever
 * bytes a file name holds. A write renders the complete text first and then hands it to the atomic
 * file writer.
 */
#include "engine/watch_status.h"

#include <cmath>
#include <cstdio>

#include "platform/atomic_file.h"

namespace {

// The length of the UTF-8 sequence that starts at `at`, 0 when it is not one.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
    // Where char is signed, a byte such as 0xc3 would be negative and pass for ASCII below; the
    // cast prevents that.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned int least = 0;
    unsigned int code = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xe0) == 0xc0) {
        // `least` is the smallest code point that needs this length. For c3 bc the lead gives
        // 0x03, and 0x03 << 6 | 0x3c is 0xfc, not below 0x80, so length 2 stands.
        length = 2, least = 0x80, code = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, least = 0x800, code = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, least = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop, so that a name ending inside a sequence is not read past its end.
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(at + i) & 0x3f);
    }
    // Well-formed bits are not enough: c0 af decodes to 0x2f, which one byte could hold, and ed a0
    // 80 to 0xd800, a surrogate. Both give 0.
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    return code < least || code > 0x10ffff || surrogate ? 0 : length;
}

void AppendString(std::string& out, const std::string& text) {
    out += '"';
    // Each branch moves `at` on by what it consumed, one byte or a whole sequence.
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++at;
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++at;
        } else if (const std::size_t length = Utf8Length(text, at); length > 0) {
            out.append(text, at, length);
            at += length;
        } else {
            // Only this byte is given up and decoding starts again at the next, so a name that
            // ends in e2 82 gets two replacements.
            out += "\\ufffd";
            ++at;
        }
    }
    out += '"';
}

void AppendKey(std::string& out, const char* key) {
    // A key right after '{' is the first of its object and takes no comma. `out` must not be
    // empty, as back() needs a character. The key itself is not escaped, so it has to be plain
    // text.
    if (out.back() != '{') {
        out += ',';
    }
    out += '"';
    out += key;
    out += "\":";
}

void AppendNumber(std::string& out, const char* key, std::int64_t value) {
    AppendKey(out, key);
    out += std::to_string(value);
}

// Kept apart from AppendNumber so that counts above the signed 64-bit maximum keep their value.
void AppendCount(std::string& out, const char* key, std::uint64_t value) {
    AppendKey(out, key);
    out += std::to_string(value);
}

void AppendText(std::string& out, const char* key, const std::string& value) {
    AppendKey(out, key);
    AppendString(out, value);
}

void AppendOptional(std::string& out, const char* key, const std::optional<std::int64_t>& value) {
    AppendKey(out, key);
    out += value ? std::to_string(*value) : "null";
}

}  // namespace

std::string WatchStatus_Path(const std::string& runFolder, const std::string& productFolder) {
    if (Folder_IsWritable(runFolder)) {
        return runFolder + "/" + kWatchStatusName;
    }
    return productFolder + kWatchStatusProductName;
}

// Tests neither folder: a reader may have other rights than the watch, so it gets both paths and
// not a guess at the one in use.
std::vector<std::string> WatchStatus_Places(const std::string& runFolder,
                                            const std::string& productFolder) {
    return {runFolder + "/" + kWatchStatusName, productFolder + kWatchStatusProductName};
}

std::optional<std::int64_t> WatchStatus_Eta(std::uint64_t line, std::uint64_t total,
                                            std::int64_t elapsedSeconds) {
    if (line == 0 || total == 0 || elapsedSeconds < 0) {
        return std::nullopt;
    }
    // Also keeps the unsigned `total - line` from wrapping when more lines were done than counted.
    if (line >= total) {
        return 0;
    }
    // 1000 of 200000 lines in 2 s is 0.002 s a line, so the 199000 left take 398 s. Whole-number
    // division would make that pace 0.
    const double perLine = static_cast<double>(elapsedSeconds) / static_cast<double>(line);
    return static_cast<std::int64_t>(std::llround(perLine * static_cast<double>(total - line)));
}

std::string WatchStatus_Json(const WatchStatus& status) {
    std::string out = "{";
    AppendNumber(out, "format", 1);
    AppendNumber(out, "updated", status.updatedSeconds);
    // The '{' after the key lets the first inner member start without a comma, and the closing '}'
    // makes the next outer key add one.
    AppendKey(out, "watch");
    out += '{';
    AppendNumber(out, "pid", status.pid);
    AppendNumber(out, "since", status.sinceSeconds);
    AppendText(out, "folder", status.folder);
    out += '}';
    AppendKey(out, "current_run");
    if (status.current) {
        const WatchCurrentRun& run = *status.current;
        out += '{';
        AppendText(out, "file", run.file);
        AppendCount(out, "line", run.line);
        AppendCount(out, "total", run.total);
        AppendNumber(out, "started", run.startedSeconds);
        AppendOptional(out, "eta_seconds", run.etaSeconds);
        out += '}';
    } else {
        out += "null";
    }
    AppendKey(out, "last_run");
    if (status.last) {
        const WatchFinishedRun& run = *status.last;
        out += '{';
        AppendText(out, "file", run.file);
        AppendNumber(out, "finished", run.finishedSeconds);
        AppendText(out, "outcome", run.outcome);
        AppendCount(out, "lines", run.lines);
        AppendCount(out, "rejected", run.rejected);
        AppendKey(out, "duration_seconds");
        char duration[40];
        // JSON has no infinity or NaN, so such a duration is written as 0.000.
        std::snprintf(duration, sizeof duration, "%.3f",
                      std::isfinite(run.durationSeconds) ? run.durationSeconds : 0.0);
        out += duration;
        out += '}';
    } else {
        out += "null";
    }
    AppendKey(out, "held");
    out += '[';
    // Elements have no keys, so the comma goes by index and not through AppendKey.
    for (std::size_t i = 0; i < status.held.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        AppendString(out, status.held[i]);
    }
    out += ']';
    AppendOptional(out, "last_delivery", status.lastDeliverySeconds);
    AppendKey(out, "delivery_late");
    out += status.deliveryLate ? "true" : "false";
    AppendText(out, "settings_error", status.settingsError);
    out += "}\n";
    return out;
}

bool WatchStatus_Write(const std::string& path, const WatchStatus& status, std::string& error) {
    return File_WriteAtomically(path, WatchStatus_Json(status), error);
}
