// zal-cli watch as a service: what it tells the service manager (through a socket that the test
// listens on), the status file that zal-cli status reads, and the metrics file.
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apps/cli/cli_test_harness.h"
#include "apps/cli/status_file.h"
#include "apps/cli/watch_observer.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::Installation;
using cli_test::WriteFile;

constexpr int kLines = 30000;

// A datagram socket standing in for the service manager's.
class NotifySocket {
  public:
    explicit NotifySocket(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ~NotifySocket() { close(fd_); }

    // Reads datagrams until one holds `text`; all that were read stay in received().
    bool readUntil(const std::string& text) {
        while (true) {
            pollfd waitFor{fd_, POLLIN, 0};
            if (poll(&waitFor, 1, 60000) <= 0) {
                return false;
            }
            char block[4096];
            const ssize_t count = recv(fd_, block, sizeof block, 0);
            if (count <= 0) {
                return false;
            }
            received_.emplace_back(block, static_cast<std::size_t>(count));
            if (received_.back().find(text) != std::string::npos) {
                return true;
            }
        }
    }
    const std::vector<std::string>& received() const { return received_; }

  private:
    std::string path_;
    int fd_ = -1;
    std::vector<std::string> received_;
};

std::string BigFile() {
    std::string text;
    for (int i = 1; i <= kLines; ++i) {
        text += "P,U,Nobody " + std::to_string(i) + ",&,&,&,&,&,&,&,&,&,&\r\n";
    }
    return text;
}

nlohmann::json StatusJson(const Installation& install) {
    const cli_test::CommandResult result = install.zalRaw({"status", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    return nlohmann::json::parse(result.out);
}

// The whole life of a watch under a service manager: ready, idle, a run in hand (held up in the
// middle by its unread stderr, so that the state during the run is certain), the run's end, the
// stop; zal-cli status at each of these points, and the metrics after the run.
TEST(WatchService, TellsTheManagerTheStatusFileAndTheMetricsWhatItDoes) {
    Installation install(2);
    const std::string metrics = install.root() + "/metrics/zal.prom";
    std::filesystem::create_directories(install.root() + "/metrics");
    WriteFile(install.windowsDir() + "/ZAL.INI",
              install.zalIni() + "MetricsFile=" + metrics + "\r\n");
    const std::string socketPath = install.root() + "/notify";
    NotifySocket manager(socketPath);

    EXPECT_EQ(StatusJson(install)["running"], false);  // no watch yet

    setenv("NOTIFY_SOCKET", socketPath.c_str(), 1);
    setenv("WATCHDOG_USEC", "600000000", 1);
    auto zal = install.start({"watch", "--interval", "60"}, "");
    unsetenv("NOTIFY_SOCKET");
    unsetenv("WATCHDOG_USEC");
    ASSERT_TRUE(manager.readUntil("READY=1"));
    ASSERT_TRUE(manager.readUntil("WATCHDOG=1"));  // the first keep-alive comes with readiness
    ASSERT_TRUE(manager.readUntil("STATUS=<5546 "));

    nlohmann::json idle = StatusJson(install);
    EXPECT_EQ(idle["running"], true);
    EXPECT_TRUE(idle["status"]["current_run"].is_null());
    EXPECT_TRUE(idle["status"]["last_run"].is_null());

    // Moved in whole: taken at once. Each rejected line goes to stderr, which nobody reads yet,
    // so the run stops in the middle until the test reads it.
    const std::string input = install.product("NewData.ZAL");
    WriteFile(install.product("incoming"), BigFile());
    std::filesystem::rename(install.product("incoming"), input);
    ASSERT_TRUE(manager.readUntil("STATUS=<5547 " + input + "|"));

    const nlohmann::json running = StatusJson(install);
    EXPECT_EQ(running["running"], true);
    EXPECT_EQ(running["status"]["current_run"]["file"], input);
    EXPECT_EQ(running["status"]["current_run"]["total"], kLines);
    EXPECT_TRUE(running["status"]["last_run"].is_null());

    // Reading stderr lets the run go on to its end.
    std::thread reader([&] { zal->readErrorsUntil("\x01never\x01", std::chrono::seconds(120)); });
    const bool ended = manager.readUntil("; <5548 " + input + "|");
    const nlohmann::json between = StatusJson(install);
    zal->signal(SIGTERM);
    const bool stopped = manager.readUntil("STOPPING=1");
    reader.join();
    EXPECT_EQ(zal->wait(), 0);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(stopped);

    EXPECT_EQ(between["running"], true);
    EXPECT_TRUE(between["status"]["current_run"].is_null());
    EXPECT_EQ(between["status"]["last_run"]["file"], input);
    EXPECT_EQ(between["status"]["last_run"]["outcome"], "rejected");
    EXPECT_EQ(between["status"]["last_run"]["lines"], kLines);
    EXPECT_EQ(between["status"]["last_run"]["rejected"], kLines);
    EXPECT_TRUE(between["status"]["last_delivery"].is_number());

    // After the stop: no watch, the last run still told.
    const nlohmann::json after = StatusJson(install);
    EXPECT_EQ(after["running"], false);
    EXPECT_EQ(after["status"]["last_run"]["file"], input);

    const std::string text = ReadWholeFile(metrics);
    EXPECT_NE(text.find("zal_runs_total{outcome=\"rejected\"} 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("zal_watch_up 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("zal_last_delivery_timestamp_seconds "), std::string::npos) << text;
    EXPECT_NE(text.find("zal_held_files 0\n"), std::string::npos) << text;
}

// Outside a service manager the watch runs as it always did: no socket, no failure.
TEST(WatchService, WithoutAManagerNothingIsSentAndTheWatchRuns) {
    Installation install(2);
    unsetenv("NOTIFY_SOCKET");
    auto zal = install.start({"watch", "--interval", "60"}, "watch.err");
    ASSERT_TRUE(zal->readUntil("<5269>: "));
    zal->signal(SIGTERM);
    EXPECT_EQ(zal->wait(), 0);
    EXPECT_EQ(install.scratchFile("watch.err"), "");
    EXPECT_TRUE(std::filesystem::exists(install.product("zal-status.json")));
}

}  // namespace

namespace {

TableTextProvider ObserverTexts() {
    return TableTextProvider({{msg::StatusWatching, "<5546 %s|%s|%s>"},
                              {msg::StatusRunning, "<5547 %s|%s|%s|%s>"},
                              {msg::StatusLastRun, "<5548 %s|%s|%s|%s|%s>"},
                              {msg::StatusHeld, "<5549 %s>"},
                              {msg::DeliveryLate, "<5551 %u>"},
                              {msg::SummaryComplete, "<5332 %u|%u>"},
                              {msg::SummaryAborted, "<5333 %u|%u>"},
                              {msg::OwnSettingMissing, "<own setting>"},
                              {msg::IntervalSeconds, "%u s"}});
}

// ExpectEvery: late once when the hours have gone by without a file, not again until a delivery
// came and was missed in its turn; off (0) ends a late state. Times are given, not waited for.
TEST(WatchObserverTest, ALateDeliveryIsSaidOnceUntilTheNextDelivery) {
    const TableTextProvider texts = ObserverTexts();
    TempDir dir;
    WatchObserver observer(texts, ConsoleMode{}, ServiceNotifier("", {}), dir.file("status.json"),
                           dir.path());
    const std::int64_t start = observer.status().sinceSeconds;
    const struct {
        std::uint32_t hours;
        std::int64_t at;
        bool late;
    } looks[] = {
        {2, start + 7199, false},   // not yet
        {2, start + 7200, true},    // two hours without a file
        {2, start + 99999, true},   // still late, said only once
        {0, start + 99999, false},  // the expectation turned off
    };
    testing::internal::CaptureStderr();
    for (const auto& look : looks) {
        observer.checkDelivery(look.hours, look.at);
        EXPECT_EQ(observer.status().deliveryLate, look.late) << look.at - start;
    }
    observer.checkDelivery(2, start + 99999);  // on again: late again, said a second time
    EXPECT_EQ(cli_test::Occurrences(testing::internal::GetCapturedStderr(), "<5551 2>"), 2u);

    // A delivery ends the late state; the next wait counts from it.
    ConsoleOutcome outcome;
    outcome.end = RunEnd::Finished;
    outcome.lineCount = 3;
    observer.runStarted(dir.write("NewData.ZAL", "x\r\n"));
    observer.runEnded(dir.file("NewData.ZAL"), outcome);
    EXPECT_FALSE(observer.status().deliveryLate);
    const std::int64_t delivered = *observer.status().lastDeliverySeconds;
    observer.checkDelivery(2, delivered + 7199);
    EXPECT_FALSE(observer.status().deliveryLate);
    observer.checkDelivery(2, delivered + 7200);
    EXPECT_TRUE(observer.status().deliveryLate);
}

// What each end of a run leaves in the status and the metrics.
TEST(WatchObserverTest, EachRunEndIsCountedAsWhatItWas) {
    const TableTextProvider texts = ObserverTexts();
    TempDir dir;
    WatchObserver observer(texts, ConsoleMode{}, ServiceNotifier("", {}), dir.file("status.json"),
                           dir.path());
    const std::string file = dir.write("NewData.ZAL", "a\r\nb\r\n");
    const struct {
        RunEnd end;
        bool held;
        std::uint64_t rejected;
        const char* outcome;  // in the status's last run; null: the last run stays as it was
        std::size_t heldFiles;
    } ends[] = {
        {RunEnd::Finished, false, 0, "success", 0}, {RunEnd::Finished, false, 2, "rejected", 0},
        {RunEnd::NotStarted, true, 0, nullptr, 1},  // held by the delete guard
        {RunEnd::Skipped, false, 0, nullptr, 0},    // applied before: no run, no delivery
        {RunEnd::Aborted, false, 0, "stopped", 0},  {RunEnd::ReadFailed, false, 0, "failed", 0},
    };
    std::string lastOutcome;
    for (const auto& end : ends) {
        ConsoleOutcome outcome;
        outcome.end = end.end;
        outcome.held = end.held;
        outcome.rejectedLines = end.rejected;
        outcome.lineCount = 2;
        observer.runStarted(file);
        ASSERT_TRUE(observer.status().current);
        EXPECT_EQ(observer.status().current->total, 0u) << "not known before the file is read";
        observer.lineTotal(2);
        EXPECT_EQ(observer.status().current->total, 2u);
        observer.runEnded(file, outcome);
        EXPECT_FALSE(observer.status().current);
        if (end.outcome != nullptr) {
            lastOutcome = end.outcome;
        }
        ASSERT_TRUE(observer.status().last);
        EXPECT_EQ(observer.status().last->outcome, lastOutcome);
        EXPECT_EQ(observer.metrics().heldFiles, end.heldFiles);
        EXPECT_EQ(observer.status().held.size(), end.heldFiles);
    }
    const TransferMetrics& metrics = observer.metrics();
    EXPECT_EQ(metrics.runsByOutcome,
              (std::map<std::string, std::uint64_t>{
                  {"failed", 1}, {"rejected", 1}, {"stopped", 1}, {"success", 1}}));
    EXPECT_GT(metrics.lastSuccessSeconds, 0);
    // What was written is what the status holds.
    WatchStatus read;
    std::string error;
    ASSERT_TRUE(StatusFile_Parse(ReadWholeFile(dir.file("status.json")), read, error)) << error;
    EXPECT_EQ(read.last->outcome, "failed");
}

// Under the journal each end of a run is an entry with fields to filter on: its message number
// and id, the file, the run (the content's digest) and a priority by how the run ended.
TEST(WatchObserverTest, EachRunEndIsAJournalEntryWithItsFields) {
    const TableTextProvider texts = ObserverTexts();
    TempDir dir;
    NotifySocket journalSocket(dir.file("journal"));
    SystemJournal journal(dir.file("journal"));
    WatchObserver observer(texts, ConsoleMode{}, ServiceNotifier("", {}), dir.file("status.json"),
                           dir.path(), &journal);
    const std::string file = dir.write("NewData.ZAL", "a\r\n");
    const struct {
        RunEnd end;
        std::uint64_t rejected;
        const char* number;
        const char* priority;
    } ends[] = {
        {RunEnd::Finished, 0, "5332", "6"},
        {RunEnd::Finished, 1, "5332", "5"},  // rejected lines: a notice
        {RunEnd::Aborted, 0, "5333", "3"},   // a stopped run: an error
        {RunEnd::ReadFailed, 0, "5332", "3"},
    };
    for (const auto& end : ends) {
        ConsoleOutcome outcome;
        outcome.end = end.end;
        outcome.rejectedLines = end.rejected;
        outcome.lineCount = 1;
        outcome.sha256 = "ab12";
        observer.runStarted(file);
        observer.runEnded(file, outcome);
        ASSERT_TRUE(journalSocket.readUntil("ZAL_MESSAGE=" + std::string(end.number) + "\n"));
        const std::string& entry = journalSocket.received().back();
        const std::uint32_t number = static_cast<std::uint32_t>(std::stoul(end.number));
        EXPECT_NE(entry.find("MESSAGE_ID=" + Journal_MessageId(number) + "\n"), std::string::npos);
        EXPECT_NE(entry.find("PRIORITY=" + std::string(end.priority) + "\n"), std::string::npos)
            << entry;
        EXPECT_NE(entry.find("ZAL_FILE=" + file + "\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("ZAL_RUN=ab12\n"), std::string::npos) << entry;
    }

    // A settings error: an error entry with its number, in the status until it is mended.
    observer.settingsError(msg::OwnSettingMissing);
    EXPECT_EQ(observer.status().settingsError, "<own setting>");
    const std::string number = std::to_string(msg::OwnSettingMissing);
    ASSERT_TRUE(journalSocket.readUntil("ZAL_MESSAGE=" + number + "\n"));
    EXPECT_NE(journalSocket.received().back().find("PRIORITY=3\n"), std::string::npos);
    observer.settingsError(msg::Success);
    EXPECT_EQ(observer.status().settingsError, "");
}

}  // namespace
