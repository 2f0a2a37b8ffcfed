// Appends to the transfer log, as a run of rejected lines writes them, with and without a reader
// holding the log open (tail -f), and the sync of a group commit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "transfer/transfer_log.h"

namespace {

// Measures the cost of one log append, with or without a second handle open on the file, and of an
// append followed by a sync. Each benchmark creates its log in a fresh folder, appends the same
// entry and line on every iteration, so the file keeps growing, and removes the folder after the
// loop. A failed append or sync ends the loop with an error.
const std::string kEntry = "<5338 2|Brown|<5394>>";
const std::string kLine = "P,X,Brown,,,A,A,,,,,,";

std::string NewLogPath() {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char folder[] = "/tmp/zal-log-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::abort();
    }
    return std::string(folder) + "/NewData.LOG";
}

void RemoveLog(const std::string& path) {
    std::error_code ignored;
    // Deletes the whole parent folder, so pass only paths from NewLogPath.
    std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ignored);
}

void BM_AppendEntry(benchmark::State& state) {
    const std::string path = NewLogPath();
    LogFile log(path.c_str());
    if (Log_Create(log, 0600) != msg::Success) {
        state.SkipWithError("no log");
        return;
    }
    // Held open but never read; with argument 0 it stays null.
    std::FILE* reader = state.range(0) != 0 ? std::fopen(path.c_str(), "rb") : nullptr;
    for (auto _ : state) {
        if (Log_AppendEntry(log, kEntry.c_str(), kLine) != msg::Success) {
            state.SkipWithError("append failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (reader != nullptr) {
        std::fclose(reader);
    }
    RemoveLog(path);
}
BENCHMARK(BM_AppendEntry)->Arg(0)->Arg(1)->ArgName("reader");

void BM_SyncAfterGroup(benchmark::State& state) {
    const std::string path = NewLogPath();
    LogFile log(path.c_str());
    if (Log_Create(log, 0600) != msg::Success) {
        state.SkipWithError("no log");
        return;
    }
    for (auto _ : state) {
        if (Log_AppendEntry(log, kEntry.c_str(), kLine) != msg::Success ||
            Log_Sync(log) != msg::Success) {
            state.SkipWithError("append or sync failed");
            break;
        }
    }
    RemoveLog(path);
}
BENCHMARK(BM_SyncAfterGroup);

}  // namespace

BENCHMARK_MAIN();
