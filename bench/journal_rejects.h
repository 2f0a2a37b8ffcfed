// The journal entries of a run's rejected lines, written as a run writes them: in groups of
// kGroupLinesDefault lines, each group committed with its progress entry. For the benchmarks of
// both stores.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "database/cvsdb_library.h"
#include "settings/settings.h"

// Seconds for the entries of `lines` rejected lines of one new run, and the flush; -1 on a
// failure.
inline double Bench_JournalRejects(CvsdbLibrary& library, long lines) {
    DbRun run;
    std::snprintf(run.sha256, sizeof run.sha256, "%s", std::string(64, 'e').c_str());
    run.size = static_cast<std::uint64_t>(lines);
    std::snprintf(run.host, sizeof run.host, "bench");
    run.pid = 1;
    if (library.dbRunClaim(&run, nullptr) != 0) {
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    for (long line = 1; line <= lines; ++line) {
        if ((line - 1) % kGroupLinesDefault == 0 && library.dbBeginGroup() != 0) {
            return -1;
        }
        if (library.dbRunReject(run, static_cast<std::uint32_t>(line), 5353) != 0) {
            return -1;
        }
        if (line % kGroupLinesDefault == 0 || line == lines) {
            run.lastLine = static_cast<std::uint32_t>(line);
            run.errorCount = run.lastLine;
            if (library.dbRunProgress(run) != 0 || library.dbCommitGroup() != 0) {
                return -1;
            }
        }
    }
    if (library.dbFlush() != 0) {
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
