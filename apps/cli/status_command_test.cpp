/*
 * Tests the status report from the file's JSON up to the finished command. Running supplies one
 * sample watch, which the first tests write out and read back through StatusFile_Parse and
 * StatusFile_Find. The command tests pass the same sample to the text and JSON reports, first by
 * direct call with the table from Texts, then through the installed program. Times in the sample
 * are fixed, so the expected dates are too; only the process id varies, because it decides whether
 * the watch counts as running.
 */
#include "apps/cli/status_command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apps/cli/cli_test_harness.h"
#include "apps/cli/status_file.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"

namespace {

// A process id that no process has: a child that has ended and been reaped.
std::int64_t EndedPid() {
    // The child leaves through _exit, so it runs none of the exit handlers and flushes none of the
    // buffers copied from the test process.
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    int ignored = 0;
    // An ended child keeps its process id as a zombie until it is waited for, so the id is free
    // only after this call.
    waitpid(child, &ignored, 0);
    return child;
}

// The times are offsets from 1798700000, which is 2026-12-31 06:53:20 UTC: the last run finished
// 150 s later, at 06:55:50, and the last delivery came after 180 s, at 06:56:20. The quotes in the
// held name make the JSON escaping matter. The late delivery and the settings error keep their
// defaults, so a test that needs them sets them itself.
WatchStatus Running(std::int64_t pid) {
    WatchStatus status;
    status.updatedSeconds = 1798700200;
    status.pid = pid;
    status.sinceSeconds = 1798700000;
    status.folder = "/srv/c/";
    status.current = WatchCurrentRun{"NewData-2.ZAL", 5000, 200000, 1798700190, 390};
    status.last = WatchFinishedRun{"NewData-1.ZAL", 1798700150, "rejected", 200000, 12, 41.5};
    status.held = {"Big \"one\".ZAL"};
    status.lastDeliverySeconds = 1798700180;
    return status;
}

// Each text shows its number and its arguments between bars, so a comparison catches a wrong
// message as well as arguments that are missing or out of order. The interval text turns the
// sample's 390 into "390 s".
TableTextProvider Texts() {
    return TableTextProvider({{msg::StatusNoWatch, "<5545>"},
                              {msg::StatusWatching, "<5546 %s|%s|%s>"},
                              {msg::StatusRunning, "<5547 %s|%s|%s|%s>"},
                              {msg::StatusLastRun, "<5548 %s|%s|%s|%s|%s>"},
                              {msg::StatusHeld, "<5549 %s>"},
                              {msg::StatusLastDelivery, "<5550 %s>"},
                              {msg::DeliveryLate, "<5551 %u>"},
                              {msg::IntervalSeconds, "%u s"}});
}

}  // namespace

TEST(StatusFileTest, WhatTheWatchWritesReadsBackUnchanged) {
    WatchStatus written = Running(42);
    written.deliveryLate = true;
    written.settingsError = "ZAL.INI [ZAL] ExpectEvery: not a number";
    WatchStatus read;
    std::string error;
    ASSERT_TRUE(StatusFile_Parse(WatchStatus_Json(written), read, error)) << error;
    // A member lost in writing would be absent from both texts and still compare equal, which is
    // why two members are also checked directly below.
    EXPECT_EQ(WatchStatus_Json(read), WatchStatus_Json(written));
    EXPECT_EQ(read.current->etaSeconds, 390);
    EXPECT_EQ(read.held, written.held);
}

TEST(StatusFileTest, WhatIsNotAStatusFileIsRefused) {
    // The empty, cut-off and non-UTF-8 texts fail as JSON; "[]" and "null" are valid JSON but no
    // objects; "{}" and format 2 fail the format check.
    for (const char* text :
         {"", "[]", "{}", R"({"format":2})", R"({"format":1,"updated":)", "\xff\xfe{}", "null"}) {
        SCOPED_TRACE(text);
        WatchStatus status;
        std::string error;
        EXPECT_FALSE(StatusFile_Parse(text, status, error));
        EXPECT_FALSE(error.empty());
    }
    // Members of a later format, and members of an unexpected kind, are passed over.
    WatchStatus status;
    std::string error;
    // Here "watch" is a string instead of an object and the first held entry is a number; both are
    // skipped while the good members around them are kept.
    ASSERT_TRUE(StatusFile_Parse(
        R"({"format":1,"updated":5,"watch":"x","held":[1,"A.ZAL"],"new":{"x":1}})", status, error));
    EXPECT_EQ(status.updatedSeconds, 5);
    EXPECT_EQ(status.held, std::vector<std::string>{"A.ZAL"});
    EXPECT_FALSE(status.current.has_value());
}

TEST(StatusFileTest, TheNewestReadableFileIsTakenAndItsWatchCheckedForLife) {
    TempDir dir;
    WatchStatus older = Running(getpid());
    older.updatedSeconds = 100;
    // The newer file names a process that has ended, which shows that the choice goes by the
    // updated time and not by whether the watch lives.
    WatchStatus newer = Running(EndedPid());
    newer.updatedSeconds = 200;
    const std::string a = dir.write("a.json", WatchStatus_Json(older));
    const std::string b = dir.write("b.json", WatchStatus_Json(newer));
    const std::string bad = dir.write("bad.json", "{\"format\":1,");
    const std::string missing = dir.file("missing.json");

    // The file with time 200 comes last and replaces the one with 100. The malformed file between
    // them leaves no problem behind, since a readable one was found.
    StatusFound found = StatusFile_Find({missing, a, bad, b});
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.path, b);
    EXPECT_FALSE(found.watchAlive);
    EXPECT_EQ(found.problem, "");

    found = StatusFile_Find({a, missing});
    EXPECT_EQ(found.path, a);
    EXPECT_TRUE(found.watchAlive);

    // The missing file comes first but is not reported; the problem is that of the malformed one.
    found = StatusFile_Find({missing, bad});
    EXPECT_FALSE(found.found);
    EXPECT_EQ(found.problem, bad + ": not a JSON object");

    found = StatusFile_Find({missing});
    EXPECT_FALSE(found.found);
    EXPECT_EQ(found.problem, "");
}

TEST(StatusCommandTest, DuringARunBetweenRunsAndWithoutAWatch) {
    const TableTextProvider texts = Texts();
    StatusFound found;
    found.found = true;
    found.watchAlive = true;
    // The process id 42 is only printed here: watchAlive was set by hand, so no process is looked
    // up.
    found.status = Running(42);
    EXPECT_EQ(StatusCommand_Text(texts, found),
              "<5546 /srv/c/|42|2026-12-31 06:53:20 UTC>\n"
              "<5547 NewData-2.ZAL|5000|200000|390 s>\n"
              "<5548 NewData-1.ZAL|2026-12-31 06:55:50 UTC|200000|12|rejected>\n"
              "<5549 Big \"one\".ZAL>\n"
              "<5550 2026-12-31 06:56:20 UTC>\n");

    // Without a current run and held files their lines, 5547 and 5549, vanish entirely instead of
    // appearing empty.
    found.status.current.reset();
    found.status.held.clear();
    EXPECT_EQ(StatusCommand_Text(texts, found),
              "<5546 /srv/c/|42|2026-12-31 06:53:20 UTC>\n"
              "<5548 NewData-1.ZAL|2026-12-31 06:55:50 UTC|200000|12|rejected>\n"
              "<5550 2026-12-31 06:56:20 UTC>\n");

    // The file of a watch that has ended: no run in hand, but the last run still told.
    found.status = Running(42);
    found.watchAlive = false;
    EXPECT_EQ(StatusCommand_Text(texts, found),
              "<5545>\n"
              "<5548 NewData-1.ZAL|2026-12-31 06:55:50 UTC|200000|12|rejected>\n"
              "<5549 Big \"one\".ZAL>\n"
              "<5550 2026-12-31 06:56:20 UTC>\n");
    // The status still carries a current run, but the JSON must give null for it once the watch is
    // dead, as the text leaves out its line.
    const nlohmann::json ended = nlohmann::json::parse(StatusCommand_Json(found));
    EXPECT_EQ(ended["running"], false);
    EXPECT_TRUE(ended["status"]["current_run"].is_null());
    EXPECT_EQ(ended["status"]["last_run"]["rejected"], 12);

    EXPECT_EQ(StatusCommand_Text(texts, StatusFound{}), "<5545>\n");
    EXPECT_EQ(StatusCommand_Json(StatusFound{}), R"({"running":false,"file":null,"status":null})");
}

TEST(StatusCommandTest, ZalCliStatusNeedsNoLogin) {
    // The first report below must be empty, which cannot be expected where a real watch keeps a
    // status file.
    if (access("/run/zal/status.json", F_OK) == 0) {
        GTEST_SKIP() << "a watch of this machine keeps /run/zal/status.json";
    }
    cli_test::Installation installation;
    cli_test::CommandResult result = installation.zalRaw({"status", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "{\"running\":false,\"file\":null,\"status\":null}\n");

    // A watch (this test's own process, which is alive) in the product folder.
    const std::string file = installation.product("zal-status.json");
    // The test's own process id makes the file count as that of a running watch for as long as the
    // test lasts.
    cli_test::WriteFile(file, WatchStatus_Json(Running(getpid())));
    result = installation.zalRaw({"status", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    const nlohmann::json report = nlohmann::json::parse(result.out);
    EXPECT_EQ(report["running"], true);
    EXPECT_EQ(report["file"], file);
    EXPECT_EQ(report["status"]["current_run"]["line"], 5000);
    EXPECT_EQ(report["status"]["held"][0], "Big \"one\".ZAL");

    result = installation.zalRaw({"status"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The installed program takes its texts from the installation, not from Texts, so the interval
    // reads "<5528 390>" here and not "390 s".
    EXPECT_EQ(installation.masked(result.out),
              "<5546 /srv/c/|" + std::to_string(getpid()) +
                  "|2026-12-31 06:53:20 UTC>\n<5547 NewData-2.ZAL|5000|200000|<5528 390>>\n"
                  "<5548 NewData-1.ZAL|2026-12-31 06:55:50 UTC|200000|12|rejected>\n"
                  "<5549 Big \"one\".ZAL>\n<5550 2026-12-31 06:56:20 UTC>\n");

    // An unreadable file as the only one found gives exit status 1 and a reason on stderr, yet
    // stdout still gets the line that no watch runs.
    cli_test::WriteFile(file, "not json");
    result = installation.zalRaw({"status"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(installation.masked(result.err),
              "zal-cli: <DIR>/product/zal-status.json: not a JSON object\n");
    EXPECT_EQ(result.out, "<5545>\n");
}
