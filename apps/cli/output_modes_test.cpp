// Golden-file tests of what zal-cli says under --json, --quiet and --verbose: the JSON summary of
// transfer, check and watch (one object per line on stdout, the texts of stdout moved to
// stderr), quiet runs that print only fatal errors, verbose runs that add each line's status.
//
// ZAL_CLI_UPDATE_GOLDEN=1 writes the actual results as the expected files instead (then review
// them before committing).
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apps/cli/cli_test_harness.h"

namespace {

using cli_test::CommandResult;
using cli_test::Installation;
using cli_test::TestData;

void ExpectGolden(const std::string& name, const std::string& actual) {
    const std::string path = TestData(name);
    if (std::getenv("ZAL_CLI_UPDATE_GOLDEN") != nullptr) {
        cli_test::WriteFile(path, actual);
        return;
    }
    bool ok = false;
    const std::string expected = ReadWholeFile(path, &ok);
    ASSERT_TRUE(ok) << "missing " << path;
    EXPECT_EQ(actual, expected) << "differs from " << path;
}

// One JSON summary as its golden file holds it: pretty-printed, the installation's folder as
// <DIR>, and the duration, which no two runs share, checked and then set to 0.
std::string Normalised(const Installation& install, const std::string& line) {
    nlohmann::ordered_json summary = nlohmann::ordered_json::parse(line);
    EXPECT_TRUE(summary["duration_seconds"].is_number());
    EXPECT_GE(summary["duration_seconds"].get<double>(), 0.0);
    summary["duration_seconds"] = 0;
    return install.masked(summary.dump(2)) + "\n";
}

struct JsonCase {
    const char* name;  // json/<name>.json, .err
    const char* input;
    std::vector<std::string> arguments;
    int status;
};

void PrintTo(const JsonCase& json, std::ostream* out) {
    *out << json.name;
}

class JsonGolden : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonGolden, StdoutHoldsExactlyTheSummary) {
    const JsonCase& json = GetParam();
    Installation install;
    if (json.input[0] != '\0') {
        std::filesystem::copy_file(TestData(std::string(json.input) + "/NewData.ZAL"),
                                   install.product("NewData.ZAL"));
    }
    const CommandResult result = install.zal(json.arguments);

    EXPECT_EQ(result.status, json.status) << result.err;
    ASSERT_FALSE(result.out.empty());
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << "one line: " << result.out;
    ExpectGolden(std::string("json/") + json.name + ".json", Normalised(install, result.out));
    ExpectGolden(std::string("json/") + json.name + ".err", install.masked(result.err));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonGolden,
    ::testing::Values(
        JsonCase{"transfer_rejected", "rejected_lines", {"transfer", "--json"}, 2},
        JsonCase{"transfer_backup", "all_actions", {"transfer", "--backup", "--json"}, 0},
        JsonCase{"check_all_actions", "all_actions", {"check", "--json"}, 0},
        JsonCase{"transfer_missing", "", {"transfer", "--json"}, 1},
        // Quiet keeps the summary and drops every text that is not fatal.
        JsonCase{"quiet_rejected", "rejected_lines", {"-q", "transfer", "--json"}, 2}),
    [](const ::testing::TestParamInfo<JsonCase>& info) { return std::string(info.param.name); });

// The SHA-256 and size in the summary are those of the file that was applied.
TEST(JsonSummary, NamesTheFilesContent) {
    Installation install;
    cli_test::WriteFile(install.product("NewData.ZAL"), "abc");
    const CommandResult result = install.zal({"transfer", "--json"});
    ASSERT_EQ(result.status, 2) << result.err;
    const nlohmann::json summary = nlohmann::json::parse(result.out);
    EXPECT_EQ(summary["file"]["sha256"],
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(summary["file"]["size"], 3);
}

// watch --json: one summary line for each run.
TEST(JsonSummary, WatchPrintsOneObjectPerRun) {
    Installation install(2);
    std::filesystem::copy_file(TestData("rejected_lines/NewData.ZAL"),
                               install.product("NewData.ZAL"));
    auto zal = install.start({"watch", "--interval", "1", "--json"}, "watch.err");
    ASSERT_TRUE(zal->readUntil("}\n")) << zal->output();
    zal->signal(SIGTERM);
    EXPECT_EQ(zal->wait(), 0);
    const std::string& out = zal->output();
    ASSERT_EQ(out.find('\n'), out.size() - 1) << out;
    const nlohmann::json summary = nlohmann::json::parse(out);
    EXPECT_EQ(summary["command"], "watch");
    EXPECT_EQ(summary["exit_status"], 2);
    EXPECT_EQ(summary["rejected"]["total"], 17);
    EXPECT_EQ(summary["backup"], install.product("NewData.BAK"));
    EXPECT_EQ(summary["log"], install.product("NewData.LOG"));
}

struct ModeCase {
    const char* name;  // modes/<name>.out, .err
    const char* input;
    std::vector<std::string> arguments;
    int status;
};

void PrintTo(const ModeCase& mode, std::ostream* out) {
    *out << mode.name;
}

class QuietAndVerbose : public ::testing::TestWithParam<ModeCase> {};

TEST_P(QuietAndVerbose, SayWhatTheirModeSays) {
    const ModeCase& mode = GetParam();
    Installation install;
    if (mode.input[0] != '\0') {
        std::filesystem::copy_file(TestData(std::string(mode.input) + "/NewData.ZAL"),
                                   install.product("NewData.ZAL"));
    }
    const CommandResult result = install.zal(mode.arguments);
    EXPECT_EQ(result.status, mode.status) << result.err;
    ExpectGolden(std::string("modes/") + mode.name + ".out", install.masked(result.out));
    ExpectGolden(std::string("modes/") + mode.name + ".err", install.masked(result.err));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuietAndVerbose,
    ::testing::Values(
        // Nothing at all: rejected lines are in the log, and the status says that there are some.
        ModeCase{"quiet_rejected", "rejected_lines", {"-q", "transfer"}, 2},
        ModeCase{"quiet_check", "rejected_lines", {"--quiet", "check"}, 2},
        // A fatal error is still said.
        ModeCase{"quiet_missing", "", {"-q", "transfer"}, 1},
        ModeCase{"verbose_all_actions", "all_actions", {"-v", "transfer"}, 0},
        ModeCase{"verbose_rejected", "rejected_lines", {"transfer", "--verbose"}, 2}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(QuietAndVerbose, AreExclusive) {
    Installation install;
    const CommandResult result = install.zal({"-q", "-v", "transfer"});
    EXPECT_EQ(result.status, 64);
    EXPECT_NE(result.err.find("--verbose"), std::string::npos) << result.err;
}

}  // namespace
