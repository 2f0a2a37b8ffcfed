// Per call: the metrics text and its atomic write, the status file, a STATUS= datagram and a
// journal entry. Files go to $TMPDIR (default /tmp); datagrams to a socket bound here.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/metrics_text.h"
#include "engine/watch_status.h"
#include "platform/service_notify.h"
#include "platform/system_journal.h"

namespace {

// Times the calls that report a run's state: building the metrics text, writing it, writing the
// status file, and sending a status datagram or a journal entry. The file benchmarks rewrite one
// scratch path on every iteration and unlink it after the loop. The datagram benchmarks bind a
// Sink as the receiver and empty it after every 64th send with the timer paused, so that receiving
// is not counted. Scratch paths carry the process id, which keeps processes running at the same
// time apart.
std::string Scratch(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name + "-" + std::to_string(getpid());
}

TransferMetrics Metrics() {
    TransferMetrics metrics;
    // run % 5 is 0 for 10 of the 50 runs, which count as rejected; the other 40 count as
    // successes.
    for (int run = 0; run < 50; ++run) {
        Metrics_CountRun(metrics, run % 5 ? "success" : "rejected", run % 5 != 0, 1798700000 + run,
                         40.0, 199990, 10);
    }
    // Fills 22 message numbers, 5392 to 5413, each with its own number as the count.
    for (std::uint32_t message = 5392; message < 5414; ++message) {
        metrics.rejectedByMessage[message] = message;
    }
    metrics.watchUp = true;
    return metrics;
}

// A datagram socket that takes and drops whatever is sent to it.
class Sink {
  public:
    explicit Sink(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed and its last byte is never copied to, so the path stays
        // terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // bind fails when the name already exists, even if no process holds that socket any more.
        unlink(path.c_str());
        (void)bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~Sink() {
        close(fd_);
        // Closing a Unix socket leaves its name in the file system, so it is removed separately.
        unlink(path_.c_str());
    }
    void drain() {
        char buffer[4096];
        // MSG_DONTWAIT makes recv return -1 once the queue is empty, which ends the loop instead
        // of blocking.
        while (recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
    }

  private:
    std::string path_;
    int fd_ = -1;
};

void BM_MetricsText(benchmark::State& state) {
    const TransferMetrics metrics = Metrics();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Metrics_Text(metrics));
    }
}
BENCHMARK(BM_MetricsText);

void BM_MetricsWrite(benchmark::State& state) {
    const TransferMetrics metrics = Metrics();
    const std::string path = Scratch("zal-bench.prom");
    std::string error;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Metrics_Write(path, metrics, error));
    }
    unlink(path.c_str());
}
BENCHMARK(BM_MetricsWrite)->Unit(benchmark::kMicrosecond);

void BM_StatusWrite(benchmark::State& state) {
    WatchStatus status;
    status.pid = getpid();
    status.folder = "/var/lib/corvane/";
    status.current = WatchCurrentRun{"NewData-20261231.ZAL", 5000, 200000, 1798700000, 390};
    status.last = WatchFinishedRun{"NewData-20261230.ZAL", 1798600000, "success", 200000, 0, 40};
    const std::string path = Scratch("zal-bench-status.json");
    std::string error;
    for (auto _ : state) {
        ++status.current->line;
        benchmark::DoNotOptimize(WatchStatus_Write(path, status, error));
    }
    unlink(path.c_str());
}
BENCHMARK(BM_StatusWrite)->Unit(benchmark::kMicrosecond);

void BM_NotifyStatus(benchmark::State& state) {
    const std::string path = Scratch("zal-bench-notify");
    // Declared before the notifier, so the socket is bound before the first send and is destroyed
    // after the notifier.
    Sink sink(path);
    ServiceNotifier notifier(path, std::chrono::microseconds(0));
    std::uint64_t line = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(notifier.Status("running NewData-20261231.ZAL line " +
                                                 std::to_string(++line) + " of 200000"));
        // True at 64, 128 and so on, as the low six bits are then zero.
        if ((line & 63) == 0) {
            state.PauseTiming();
            sink.drain();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_NotifyStatus);

void BM_JournalEntry(benchmark::State& state) {
    const std::string path = Scratch("zal-bench-journal");
    Sink sink(path);
    SystemJournal journal(path);
    JournalEntry entry;
    entry.message = "Line 17: the badge is unknown";
    entry.messageNumber = 5460;
    entry.priority = JournalPriority::Notice;
    entry.file = "NewData-20261231.ZAL";
    entry.run = "42";
    std::uint64_t line = 0;
    for (auto _ : state) {
        entry.line = ++line;
        benchmark::DoNotOptimize(journal.Send(entry));
        if ((line & 63) == 0) {
            state.PauseTiming();
            sink.drain();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_JournalEntry);

}  // namespace

BENCHMARK_MAIN();
