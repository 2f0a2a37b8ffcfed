#include "product/cvsdb/cvsdb_report.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cp1252.h"
#include "product/cvsdb/cvsdb.h"

namespace {

std::atomic<bool> reportsToStderr{false};
std::atomic<bool> reportDetails{false};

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

// One report: on stderr for a headless command (the whole line with the details asked for,
// else the operator's sentence), and in the system log unless stderr is the journal already.
void Emit(const std::string& sentence, const std::string& line) {
    const bool headless = reportsToStderr.load();
    const bool details = reportDetails.load();
    const CvsdbReportRoute route = Cvsdb_ReportRoute(
        headless, headless && Cvsdb_StreamIsJournal(std::getenv("JOURNAL_STREAM"), STDERR_FILENO),
        details, sentence.empty());
    if (route.toSyslog) {
        openlog(program_invocation_short_name, LOG_PID, LOG_USER);
        syslog(LOG_ERR, "%s", line.c_str());
    }
    if (route.toStderr) {
        const std::string& shown = details ? line : sentence;
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, shown.c_str());
        std::fflush(stderr);
    }
}

}  // namespace

void Cvsdb_SetReportsToStderr(bool enabled) {
    reportsToStderr.store(enabled);
}

void Cvsdb_SetReportDetails(bool enabled) {
    reportDetails.store(enabled);
}

bool Cvsdb_ReportsToStderr() {
    return reportsToStderr.load();
}

bool Cvsdb_StreamIsJournal(const char* journalStream, int fd) {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    struct stat info {};
    return journalStream != nullptr &&
           std::sscanf(journalStream, "%llu:%llu", &device, &inode) == 2 &&
           ::fstat(fd, &info) == 0 && static_cast<unsigned long long>(info.st_dev) == device &&
           static_cast<unsigned long long>(info.st_ino) == inode;
}

CvsdbReportRoute Cvsdb_ReportRoute(bool headless, bool journal, bool details, bool note) {
    CvsdbReportRoute route;
    // A note says what the failure after it says again: the operator reads it only with the
    // details, and the journal gets it only from stderr.
    route.toStderr = headless && (!note || details);
    route.toSyslog = !(headless && journal);
    return route;
}

std::string Cvsdb_ReportSentence(DbCode code, std::string_view detail) {
    if (!detail.empty()) {
        return OneLine(std::string(detail));
    }
    return "the database operation failed (code " + std::to_string(code) + ")";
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
        line += detail;
    }
    Emit(Cvsdb_ReportSentence(code, detail), OneLine(std::move(line)));
}

void Cvsdb_WriteNote(std::string_view text) {
    Emit(std::string(), OneLine(std::string(text)));
}
