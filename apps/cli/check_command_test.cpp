// Golden-file tests of zal-cli check: the run that transfer would make, with its log on stdout or
// in --log PATH and its exit status, and afterwards a database that is byte for byte what it was,
// no log beside the transfer file, no backup, no archive and no journal entry.
//
// ZAL_CLI_UPDATE_GOLDEN=1 writes the actual results as the expected files instead (then review
// them before committing).
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/cli/cli_test_harness.h"

namespace {

using cli_test::CommandResult;
using cli_test::Installation;
using cli_test::TestData;

void ExpectGolden(const std::string& name, const std::string& actual) {
    const std::string path = TestData("check/" + name);
    if (std::getenv("ZAL_CLI_UPDATE_GOLDEN") != nullptr) {
        cli_test::WriteFile(path, actual);
        return;
    }
    bool ok = false;
    const std::string expected = ReadWholeFile(path, &ok);
    ASSERT_TRUE(ok) << "missing " << path;
    EXPECT_EQ(actual, expected) << "differs from " << path;
}

struct CheckCase {
    const char* name;   // the expected files: check/<name>.out and .err
    const char* input;  // the transfer file, a case of the transfer tests (empty: none)
    bool withLog;       // --log <scratch>/check.LOG
    int status;         // the status that transfer gives for the same file
};

void PrintTo(const CheckCase& check, std::ostream* out) {
    *out << check.name;
}

class CheckGolden : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckGolden, ShowsTheRunAndChangesNothing) {
    const CheckCase& check = GetParam();
    Installation install;
    namespace fs = std::filesystem;
    if (check.input[0] != '\0') {
        fs::copy_file(TestData(std::string(check.input) + "/NewData.ZAL"),
                      install.product("NewData.ZAL"));
    }
    const std::string databaseBefore = ReadWholeFile(install.database());
    const std::string personsBefore = install.persons();
    const std::string idsBefore = install.ids();
    const std::string logPath = install.root() + "/scratch/check.LOG";
    std::vector<std::string> arguments = {"check"};
    if (check.withLog) {
        arguments.insert(arguments.end(), {"--log", logPath});
    }

    const CommandResult result = install.zal(arguments);

    EXPECT_EQ(result.status, check.status) << result.err;
    ExpectGolden(std::string(check.name) + ".out", install.masked(result.out));
    ExpectGolden(std::string(check.name) + ".err", install.masked(result.err));
    if (check.withLog) {
        // The log is the one that transfer writes beside the file.
        bool hasLog = false;
        const std::string log = ReadWholeFile(logPath, &hasLog);
        ASSERT_TRUE(hasLog);
        EXPECT_EQ(log, ReadWholeFile(TestData(std::string(check.input) + "/expected.log")));
    }
    EXPECT_EQ(install.persons(), personsBefore);
    EXPECT_EQ(install.ids(), idsBefore);
    EXPECT_EQ(ReadWholeFile(install.database()), databaseBefore) << "the database file changed";
    EXPECT_FALSE(fs::exists(install.product("NewData.LOG")));
    EXPECT_FALSE(fs::exists(install.product("NewData.BAK")));
    EXPECT_FALSE(fs::exists(install.product("archive")));
    EXPECT_EQ(fs::exists(install.product("NewData.ZAL")), check.input[0] != '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckGolden,
    ::testing::Values(
        // Lines that update, rename and delete what the lines before them added.
        CheckCase{"all_actions", "all_actions", false, 0},
        CheckCase{"rejected_lines", "rejected_lines", false, 2},
        CheckCase{"rejected_lines_log", "rejected_lines", true, 2},
        CheckCase{"missing_file", "", false, 1}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// After a check, transfer of the same file applies it from its first line: the check left no
// journal entry that would make it resume or say that the file was applied before.
TEST(CheckCommand, LeavesNoJournalEntryForTheTransferAfterIt) {
    Installation install;
    std::filesystem::copy_file(TestData("all_actions/NewData.ZAL"), install.product("NewData.ZAL"));
    ASSERT_EQ(install.zal({"check"}).status, 0);
    const CommandResult transfer = install.zal({"transfer"});
    EXPECT_EQ(transfer.status, 0) << transfer.err;
    EXPECT_EQ(install.masked(transfer.out), ReadWholeFile(TestData("all_actions/expected.out")));
    EXPECT_EQ(install.persons(), ReadWholeFile(TestData("all_actions/expected.persons")));
}

// --log may not name the transfer file: the check would write its log over its own input.
TEST(CheckCommand, RefusesALogPathThatIsTheTransferFile) {
    Installation install;
    std::filesystem::copy_file(TestData("all_actions/NewData.ZAL"), install.product("NewData.ZAL"));
    const std::string before = ReadWholeFile(install.product("NewData.ZAL"));
    const CommandResult result = install.zal({"check", "--log", install.product("NewData.ZAL")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("--log"), std::string::npos) << result.err;
    EXPECT_EQ(ReadWholeFile(install.product("NewData.ZAL")), before);
}

}  // namespace

namespace {

// A log fed back as the transfer file: transfer and check refuse it, say how to feed it, and
// leave it as it was.
TEST(LogAsInput, IsRefusedWithTheWayToFeedIt) {
    for (const char* command : {"transfer", "check"}) {
        SCOPED_TRACE(command);
        Installation install;
        const std::string log = ReadWholeFile(TestData("rejected_lines/expected.log"));
        cli_test::WriteFile(install.product("NewData.LOG"), log);
        const CommandResult result = install.zal({command, install.product("NewData.LOG")});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(install.masked(result.err), "<5385>: <5541 <DIR>/product/NewData.LOG>\n");
        EXPECT_EQ(ReadWholeFile(install.product("NewData.LOG")), log);
        EXPECT_EQ(install.persons(), ReadWholeFile(TestData("missing_file/expected.persons")));
        EXPECT_FALSE(std::filesystem::exists(install.product("archive")));
    }
}

}  // namespace
