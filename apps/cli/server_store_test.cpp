// zal-cli on a PostgreSQL database: the same results as on the SQLite file, and two processes on
// one database side by side.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/cli/cli_test_harness.h"
#include "testing/pg_test_server.h"

namespace {

using cli_test::CommandResult;
using cli_test::Installation;
using cli_test::TestData;

// An empty database on the test server, dropped at the end.
struct ServerDatabase {
    ServerDatabase() {
        conninfo = PgTestServer_CreateDatabase(error);
        EXPECT_FALSE(conninfo.empty()) << error;
    }
    ~ServerDatabase() { PgTestServer_Drop(conninfo); }
    std::string error;
    std::string conninfo;
};

// What a transfer leaves behind, with the installation's folder masked.
struct Outcome {
    int status;
    std::string out;
    std::string err;
    std::string log;
    std::string persons;
    std::string ids;
};

Outcome Transfer(const Installation& install, const std::string& file) {
    std::filesystem::copy_file(file, install.product("NewData.ZAL"));
    const CommandResult result = install.zal({"transfer"});
    return {result.status,
            install.masked(result.out),
            install.masked(result.err),
            install.masked(ReadWholeFile(install.product("NewData.LOG"))),
            install.persons(),
            install.ids()};
}

class ServerTransferGolden : public ::testing::TestWithParam<const char*> {};

// The golden files of the SQLite runs (transfer_command_test.cpp) hold on the server too.
TEST_P(ServerTransferGolden, GivesTheGoldenResultsOfTheFile) {
    const ServerDatabase server;
    const Installation install(1, "ZAL_TEST.DLL", server.conninfo);
    const std::string folder = GetParam();
    const Outcome outcome = Transfer(install, TestData(folder + "/NewData.ZAL"));
    EXPECT_NE(outcome.status, 1) << outcome.err;
    EXPECT_EQ(outcome.out, ReadWholeFile(TestData(folder + "/expected.out")));
    EXPECT_EQ(outcome.err, ReadWholeFile(TestData(folder + "/expected.err")));
    EXPECT_EQ(outcome.log, ReadWholeFile(TestData(folder + "/expected.log")));
    EXPECT_EQ(outcome.persons, ReadWholeFile(TestData(folder + "/expected.persons")));
    EXPECT_EQ(outcome.ids, ReadWholeFile(TestData(folder + "/expected.ids")));
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerTransferGolden,
                         ::testing::Values("all_actions", "rejected_lines", "widths_and_dates",
                                           "utf8_mark"));

// The minute of a validity that the library stamps with the time of its line ("now"), as
// `cvsdb list ids` shows it: local "YYYY-MM-DD HH:MM".
std::string ListedMinute(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// `ids` with every minute from `from` to `to` replaced by "<now>": the two runs of a comparison
// may fall on both sides of a minute's end.
std::string WithNowMasked(std::string ids, std::time_t from, std::time_t to) {
    for (std::time_t when = from - from % 60; when <= to; when += 60) {
        const std::string minute = ListedMinute(when);
        for (std::size_t at = ids.find(minute); at != std::string::npos;
             at = ids.find(minute, at)) {
            ids.replace(at, minute.size(), "<now>");
        }
    }
    return ids;
}

TEST(ServerTransfer, TheSampleFileGivesTheSameLogAndListingsAsOnTheFile) {
    const std::string sample = std::string(ZAL_SOURCE_ROOT) + "/examples/NewData.ZAL";
    const std::time_t began = std::time(nullptr);
    const Installation onFile;
    const Outcome expected = Transfer(onFile, sample);
    ASSERT_NE(expected.status, 1) << expected.err;
    ASSERT_NE(expected.persons.find('\n'), expected.persons.size() - 1) << "no person stored";

    const ServerDatabase server;
    const Installation onServer(1, "ZAL_TEST.DLL", server.conninfo);
    const Outcome actual = Transfer(onServer, sample);
    EXPECT_EQ(actual.status, expected.status);
    EXPECT_EQ(actual.out, expected.out);
    EXPECT_EQ(actual.err, expected.err);
    EXPECT_EQ(actual.log, expected.log);
    EXPECT_EQ(actual.persons, expected.persons);
    const std::time_t ended = std::time(nullptr);
    EXPECT_EQ(WithNowMasked(actual.ids, began, ended), WithNowMasked(expected.ids, began, ended));
}

// `count` persons named <prefix>0000..., each with an ID numbered from `firstId`, and, when
// `shared`, an update of the person "Shared" after every tenth.
std::string AddLines(const std::string& prefix, int count, int firstId, bool shared) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(10000 + i).substr(1);
        bytes += "C,A," + name + ",,," + "A,A,Office,Staff,Users,English,,," + "1," +
                 std::to_string(firstId + i) + ",,1,20240101,0800,20301231,1700\r\n";
        if (shared && i % 10 == 9) {
            bytes += "P,U,Shared,&,&,&,&,&,&,&,&,&," + prefix + std::to_string(i) + "\r\n";
        }
    }
    return bytes;
}

struct ServerCheckCase {
    const char* name;   // the expected files of the check tests: check/<name>.out and .err
    const char* input;  // the transfer file, a case of the transfer tests
    bool withLog;       // --log <scratch>/check.LOG
    int status;
};

void PrintTo(const ServerCheckCase& check, std::ostream* out) {
    *out << check.name;
}

class ServerCheckGolden : public ::testing::TestWithParam<ServerCheckCase> {};

// The golden files of the checks on the SQLite file (check_command_test.cpp) hold on the server
// too, and the check leaves the database as it was: no record and no journal entry.
TEST_P(ServerCheckGolden, ShowsTheRunAndChangesNothing) {
    const ServerDatabase server;
    const Installation install(1, "ZAL_TEST.DLL", server.conninfo);
    std::filesystem::copy_file(TestData(std::string(GetParam().input) + "/NewData.ZAL"),
                               install.product("NewData.ZAL"));
    const std::string personsBefore = install.persons();
    const std::string idsBefore = install.ids();
    const std::string logPath = install.root() + "/scratch/check.LOG";
    std::vector<std::string> arguments = {"check"};
    if (GetParam().withLog) {
        arguments.insert(arguments.end(), {"--log", logPath});
    }

    const CommandResult result = install.zal(arguments);

    EXPECT_EQ(result.status, GetParam().status) << result.err;
    const std::string expected = TestData(std::string("check/") + GetParam().name);
    EXPECT_EQ(install.masked(result.out), ReadWholeFile(expected + ".out"));
    EXPECT_EQ(install.masked(result.err), ReadWholeFile(expected + ".err"));
    if (GetParam().withLog) {
        EXPECT_EQ(ReadWholeFile(logPath),
                  ReadWholeFile(TestData(std::string(GetParam().input) + "/expected.log")));
    }
    EXPECT_EQ(install.persons(), personsBefore);
    EXPECT_EQ(install.ids(), idsBefore);
    EXPECT_EQ(PgRawRows(server.conninfo, "SELECT count(*) FROM run"),
              std::vector<std::string>{"0"});
    EXPECT_FALSE(std::filesystem::exists(install.product("NewData.LOG")));
    EXPECT_FALSE(std::filesystem::exists(install.product("NewData.BAK")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerCheckGolden,
    ::testing::Values(ServerCheckCase{"all_actions", "all_actions", false, 0},
                      ServerCheckCase{"rejected_lines", "rejected_lines", false, 2},
                      ServerCheckCase{"rejected_lines_log", "rejected_lines", true, 2}),
    [](const ::testing::TestParamInfo<ServerCheckCase>& info) {
        return std::string(info.param.name);
    });

// After a check on the server, transfer of the same file applies it from its first line.
TEST(ServerCheck, TheTransferAfterItAppliesTheWholeFile) {
    const ServerDatabase server;
    const Installation install(1, "ZAL_TEST.DLL", server.conninfo);
    std::filesystem::copy_file(TestData("all_actions/NewData.ZAL"), install.product("NewData.ZAL"));
    ASSERT_EQ(install.zal({"check"}).status, 0);
    const CommandResult transfer = install.zal({"transfer"});
    EXPECT_EQ(transfer.status, 0) << transfer.err;
    EXPECT_EQ(install.masked(transfer.out), ReadWholeFile(TestData("all_actions/expected.out")));
    EXPECT_EQ(install.persons(), ReadWholeFile(TestData("all_actions/expected.persons")));
}

TEST(ServerTransfer, TwoProcessesOnTwoFilesLoseAndDoubleNothing) {
    const ServerDatabase server;
    const Installation install(1, "ZAL_TEST.DLL", server.conninfo);
    cli_test::WriteFile(install.product("Shared.ZAL"), "P,A,Shared,,,A,A,Office,,,,,\r\n");
    ASSERT_EQ(install.zal({"transfer", install.product("Shared.ZAL")}).status, 0);
    constexpr int kEach = 300;
    cli_test::WriteFile(install.product("First.ZAL"), AddLines("First", kEach, 1'000'000, true));
    cli_test::WriteFile(install.product("Second.ZAL"), AddLines("Second", kEach, 2'000'000, true));

    const auto first = install.start({"transfer", install.product("First.ZAL")}, "first.err");
    const auto second = install.start({"transfer", install.product("Second.ZAL")}, "second.err");
    EXPECT_EQ(first->wait(), 0) << install.scratchFile("first.err");
    EXPECT_EQ(second->wait(), 0) << install.scratchFile("second.err");

    const std::string persons = install.persons();
    const std::string ids = install.ids();
    for (const char* prefix : {"First", "Second"}) {
        for (int i = 0; i < kEach; ++i) {
            const std::string name = prefix + std::to_string(10000 + i).substr(1);
            const std::string line = "\n" + name + "\t";
            const std::size_t at = persons.find(line);
            ASSERT_NE(at, std::string::npos) << name << " is missing";
            EXPECT_EQ(persons.find(line, at + 1), std::string::npos) << name << " is doubled";
        }
    }
    EXPECT_EQ(std::count(persons.begin(), persons.end(), '\n'), 1 + 2 * kEach + 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), '\n'), 1 + 2 * kEach);
}

TEST(ServerTransfer, TheSameContentIsNeverAppliedByTwoProcessesAtOnce) {
    const ServerDatabase server;
    const Installation install(1, "ZAL_TEST.DLL", server.conninfo);
    // Two machines with a copy each of one export.
    const std::string content = AddLines("Same", 400, 3'000'000, false);
    cli_test::WriteFile(install.product("One.ZAL"), content);
    cli_test::WriteFile(install.product("Two.ZAL"), content);

    const auto one = install.start({"transfer", install.product("One.ZAL")}, "one.err");
    const auto two = install.start({"transfer", install.product("Two.ZAL")}, "two.err");
    const int oneStatus = one->wait();
    const int twoStatus = two->wait();
    const std::string errors = install.scratchFile("one.err") + install.scratchFile("two.err");
    // One applies every line; the other is refused while the first holds the content, or comes
    // after it and finds every person there already (a manual run applies a file again).
    const std::string persons = install.persons();
    EXPECT_EQ(std::count(persons.begin(), persons.end(), '\n'), 1 + 400) << errors;
    EXPECT_TRUE((oneStatus == 0) != (twoStatus == 0)) << errors;
}

}  // namespace
