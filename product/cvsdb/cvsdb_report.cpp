/*
 * Builds each report or note as a single UTF-8 line and sends it to syslog, and to stderr as well
 * while the shared flag is set.
 */
#include "product/cvsdb/cvsdb_report.h"

#include <syslog.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/cp1252.h"
#include "product/cvsdb/cvsdb.h"

namespace {

std::atomic<bool> reportsToStderr{false};

// Control characters would split a report over several lines of the system log.
std::string OneLine(std::string text) {
    for (char& c : text) {
        // Without the cast, a signed char would make the UTF-8 bytes from 0x80 up negative, and
        // letters such as "ü" would be blanked.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return text;
}

void Emit(const std::string& line) {
    openlog("cvsdb", LOG_PID, LOG_USER);
    // The line goes in as an argument, never as the format, since names in it may contain percent
    // signs.
    syslog(LOG_ERR, "%s", line.c_str());
    if (reportsToStderr.load()) {
        std::fprintf(stderr, "cvsdb: %s\n", line.c_str());
        std::fflush(stderr);
    }
}

}  // namespace

void Cvsdb_SetReportsToStderr(bool enabled) {
    reportsToStderr.store(enabled);
}

bool Cvsdb_ReportsToStderr() {
    return reportsToStderr.load();
}

void Cvsdb_WriteReport(DbCode code, std::string_view context, std::string_view operation,
                       std::string_view text1, std::string_view text2, std::string_view detail) {
    std::string line = "code " + std::to_string(code) + ", " + Cp1252_ToUtf8(context) + ", " +
                       Cp1252_ToUtf8(operation);
    if (!text1.empty()) {
        line += ", " + Cp1252_ToUtf8(text1);
    }
    if (!text2.empty()) {
        line += ", " + Cp1252_ToUtf8(text2);
    }
    if (!detail.empty()) {
        line += ": ";
        // Appended unconverted, because the detail is UTF-8 already, unlike the callers' texts.
        line += detail;
    }
    Emit(OneLine(std::move(line)));
}

void Cvsdb_WriteNote(std::string_view text) {
    Emit(OneLine(std::string(text)));
}
