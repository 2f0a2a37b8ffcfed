// A log whose file system fills up (zal-cli-crash --log-room): the run stops at the line whose
// entry does not fit, says where and why, keeps the file unbacked-up, and the next start
// completes the file with every entry once. The JSON summaries of the stopped and the completed
// runs count the rejected lines of the whole file.
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apps/cli/cli_test_harness.h"

namespace {

using cli_test::CommandResult;
using cli_test::Installation;

constexpr int kLines = 3000;

// Every third line is an update of a person that does not exist (rejected, 5353 in the test
// library's numbers), every seventh an add of a name in use; the others add persons.
std::string MixedFile() {
    std::string text;
    for (int i = 1; i <= kLines; ++i) {
        const std::string n = std::to_string(i);
        if (i % 3 == 0) {
            text += "P,U,Nobody " + n + ",&,&,&,&,&,&,&,&,&,&";
        } else if (i % 7 == 0) {
            text += "P,A,Person 1,,,A,A,Office,Staff,,,,";
        } else {
            text += "P,A,Person " + n + ",,,A,A,Office,Staff,,,,";
        }
        text += "\r\n";
    }
    return text;
}

// The rejected lines of a JSON summary: `total` and the sum of `by_message`.
std::pair<std::uint64_t, std::uint64_t> Rejected(const nlohmann::json& summary) {
    std::uint64_t sum = 0;
    for (const auto& [message, count] : summary.at("rejected").at("by_message").items()) {
        sum += count.get<std::uint64_t>();
    }
    return {summary.at("rejected").at("total").get<std::uint64_t>(), sum};
}

TEST(FullLog, StopsTheRunAndTheNextStartCompletesItWithEveryEntryOnce) {
    Installation reference;
    cli_test::WriteFile(reference.product("NewData.ZAL"), MixedFile());
    const CommandResult whole = reference.zal({"transfer", "--json"});
    ASSERT_EQ(whole.status, 2) << whole.err.substr(0, 1000);
    const nlohmann::json wholeSummary = nlohmann::json::parse(whole.out);
    const auto [wholeTotal, wholeSum] = Rejected(wholeSummary);
    ASSERT_GT(wholeTotal, 0U);
    EXPECT_EQ(wholeSum, wholeTotal);
    const std::string expectedLog = ReadWholeFile(reference.product("NewData.LOG"));

    Installation install;
    cli_test::WriteFile(install.product("NewData.ZAL"), MixedFile());
    const std::string logPath = install.product("NewData.LOG");

    // 1. The log is full at 20,000 bytes: the run stops there, says after which line and that
    // the rest was not applied, names the log and the system's reason, and backs nothing up.
    const CommandResult stopped =
        install.zalWithSeams({"--log-room", "20000"}, {"transfer", "--backup"});
    EXPECT_EQ(stopped.status, 1) << stopped.err.substr(0, 1000);
    EXPECT_NE(stopped.out.find("<5561 "), std::string::npos) << stopped.out;
    EXPECT_EQ(stopped.out.find("<5345>"), std::string::npos) << "said that every line applied";
    EXPECT_EQ(stopped.out.find("<5344>"), std::string::npos) << "said that the run finished";
    EXPECT_NE(stopped.err.find("<5464> <5468 " + logPath + "|"), std::string::npos) << stopped.err;
    EXPECT_FALSE(std::filesystem::exists(install.product("NewData.BAK")));
    EXPECT_LE(std::filesystem::file_size(logPath), 20000U);

    // 2. Resumed with a little more room, it stops again: the JSON says so, with the failure,
    // and its counts (the whole file's so far) add up.
    const CommandResult again =
        install.zalWithSeams({"--log-room", "40000"}, {"transfer", "--backup", "--json"});
    EXPECT_EQ(again.status, 1) << again.err.substr(0, 1000);
    const nlohmann::json stoppedSummary = nlohmann::json::parse(again.out);
    EXPECT_EQ(stoppedSummary.at("outcome"), "failed");
    EXPECT_EQ(stoppedSummary.at("resumed"), true);
    EXPECT_EQ(stoppedSummary.at("backup"), nullptr);
    const nlohmann::json& error = stoppedSummary.at("error");
    EXPECT_EQ(error.at("message"), 5464);
    EXPECT_EQ(error.at("text"), "<5464>");
    EXPECT_EQ(error.at("path"), logPath);
    EXPECT_TRUE(error.at("reason").is_string()) << error.dump();
    const auto [stoppedTotal, stoppedSum] = Rejected(stoppedSummary);
    EXPECT_EQ(stoppedSum, stoppedTotal);
    EXPECT_GT(stoppedTotal, 0U);
    EXPECT_LT(stoppedTotal, wholeTotal);
    EXPECT_FALSE(std::filesystem::exists(install.product("NewData.BAK")));

    // 3. With room enough the next start completes the file: the counts cover the whole file,
    // and the log holds every entry once.
    const CommandResult completed = install.zal({"transfer", "--json"});
    EXPECT_EQ(completed.status, 2) << completed.err.substr(0, 1000);
    const nlohmann::json completedSummary = nlohmann::json::parse(completed.out);
    EXPECT_EQ(completedSummary.at("resumed"), true);
    EXPECT_EQ(completedSummary.at("error"), nullptr);
    EXPECT_EQ(completedSummary.at("rejected"), wholeSummary.at("rejected"));
    EXPECT_EQ(install.persons(), reference.persons());
    EXPECT_TRUE(cli_test::WithoutNoteLines(ReadWholeFile(logPath)) ==
                cli_test::WithoutNoteLines(expectedLog))
        << "the log's entries differ";
}

}  // namespace
