// A transfer killed with SIGKILL at fixed points (the crash tests' build of zal-cli) and started
// again ends exactly as one uninterrupted run: the same persons and IDs, the same log apart from
// the resume notes, and a sound database file.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/cli/cli_test_harness.h"

namespace {

using cli_test::CommandResult;
using cli_test::Installation;
using cli_test::WithoutResumeNotes;

constexpr int kLines = 50000;

// Adds of persons with an ID, updates of them, updates of persons that do not exist and adds of
// names in use (both rejected), and now and then a comment.
std::string BigFile() {
    std::string text;
    for (int i = 1; i <= kLines; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 7) {
            case 0:
            case 1:
            case 2:
            case 3:
                text += "C,A,Person " + n + ",,P" + n + ",A,A,Production,Staff,Users,English,,,1," +
                        n + ",1234,1,20240101,0800,20251231,1800";
                break;
            case 4:
                text += "P,U,Person " + std::to_string(i - 4) + ",&,&,&,&,&,&,&,&,&,Updated " + n;
                break;
            case 5:
                text += "P,U,Nobody " + n + ",&,&,&,&,&,&,&,&,&,&";
                break;
            default:
                text += i % 1000 == 6
                            ? "& comment " + n
                            : "P,A,Person " + std::to_string(i - 6) + ",,,A,A,Office,Staff,,,,";
                break;
        }
        text += "\r\n";
    }
    return text;
}

struct Outcome {
    std::string persons;
    std::string ids;
    std::string log;
};

Outcome Result(const Installation& install) {
    return {install.persons(), install.ids(), ReadWholeFile(install.product("NewData.LOG"))};
}

CommandResult TransferCrashingAt(const Installation& install, const std::string& point) {
    return install.zalCrashingAt(point, {"transfer"});
}

const Outcome& Uninterrupted() {
    static const Outcome outcome = [] {
        Installation install;
        cli_test::WriteFile(install.product("NewData.ZAL"), BigFile());
        const CommandResult result = install.zal({"transfer"});
        EXPECT_EQ(result.status, 2) << result.err.substr(0, 2000);
        return Result(install);
    }();
    return outcome;
}

struct CrashCase {
    const char* label;
    std::vector<std::string> crashes;  // the points of the killed runs, in order
    const char* groupSettings;         // ZAL.INI entries of the killed runs' group commit
};

class CrashResume : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashResume, EndsAsOneUninterruptedRun) {
    const Outcome& expected = Uninterrupted();
    ASSERT_FALSE(expected.persons.empty());

    Installation install;
    cli_test::WriteFile(install.product("NewData.ZAL"), BigFile());
    const std::string defaults = install.zalIni();
    cli_test::WriteFile(install.windowsDir() + "/ZAL.INI", defaults + GetParam().groupSettings);
    for (const std::string& point : GetParam().crashes) {
        const CommandResult killed = TransferCrashingAt(install, point);
        ASSERT_EQ(killed.status, -1) << point << " was not reached: " << killed.err.substr(0, 500);
    }
    // The resume commits as the installation does by default.
    cli_test::WriteFile(install.windowsDir() + "/ZAL.INI", defaults);
    const CommandResult resumed = install.zal({"transfer"});
    EXPECT_EQ(resumed.status, 2);
    EXPECT_NE(resumed.err.find("<5500 "), std::string::npos) << "the resume is not said";

    const Outcome actual = Result(install);
    EXPECT_TRUE(actual.persons == expected.persons) << "the persons differ";
    EXPECT_TRUE(actual.ids == expected.ids) << "the IDs differ";
    EXPECT_TRUE(WithoutResumeNotes(actual.log) == expected.log) << "the log differs";
    EXPECT_NE(actual.log, WithoutResumeNotes(actual.log)) << "the log has no resume note";

    const CommandResult check =
        cli_test::Run("/usr/bin/sqlite3", {install.database(), "PRAGMA integrity_check;"},
                      install.windowsDir(), TempDir());
    EXPECT_EQ(check.out, "ok\n") << check.err;
}

INSTANTIATE_TEST_SUITE_P(
    Points, CrashResume,
    ::testing::Values(
        // Every line committed on its own.
        CrashCase{"AfterTheFirstLine", {"done:1"}, "GroupLines=1\r\n"},
        CrashCase{"AfterAnAppliedLine", {"done:20000"}, "GroupLines=1\r\n"},
        // Lines committed in groups of 1000 (the time limit out of reach): a kill inside a group
        // loses the group's lines and log entries since its start, which the resume applies
        // and writes again; a kill just after a group's commit loses nothing.
        CrashCase{"InsideAGroup", {"done:20000"}, "GroupLines=1000\r\nGroupMillis=60000\r\n"},
        CrashCase{"AtAGroupBoundary", {"group:25000"}, "GroupLines=1000\r\nGroupMillis=60000\r\n"},
        CrashCase{"BetweenALogEntryAndItsJournal", {"logged:33333"}, ""},
        CrashCase{"DuringTheSummary", {"summary:0"}, ""},
        CrashCase{"TwiceInARow", {"done:9000", "logged:41000"}, ""}),
    [](const auto& info) { return std::string(info.param.label); });

enum class LogLoss { CutTo4096, MovedAway };

struct LostLogCase {
    const char* label;
    const char* crash;       // the point of the killed run
    LogLoss loss;            // what then becomes of its log
    const char* crashAgain;  // a kill of the rebuilding run after it rebuilt the log; "" none
};

class LostLog : public ::testing::TestWithParam<LostLogCase> {};

// A kill, then the log cut short or moved away (a restore, a power cut, an operator): the
// resume rebuilds it from the file and the journal, says so, and ends as one uninterrupted run.
TEST_P(LostLog, IsRebuiltAndTheRunEndsAsOneUninterruptedRun) {
    const Outcome& expected = Uninterrupted();
    ASSERT_FALSE(expected.persons.empty());

    Installation install;
    cli_test::WriteFile(install.product("NewData.ZAL"), BigFile());
    const CommandResult killed = TransferCrashingAt(install, GetParam().crash);
    ASSERT_EQ(killed.status, -1) << killed.err.substr(0, 500);
    const std::string logPath = install.product("NewData.LOG");
    if (GetParam().loss == LogLoss::CutTo4096) {
        std::filesystem::resize_file(logPath, 4096);
    } else {
        std::filesystem::rename(logPath, install.product("elsewhere.LOG"));
    }
    bool rebuildSaid = false;
    if (*GetParam().crashAgain != '\0') {
        const CommandResult again = TransferCrashingAt(install, GetParam().crashAgain);
        ASSERT_EQ(again.status, -1) << again.err.substr(0, 500);
        rebuildSaid = again.err.find("<5560 ") != std::string::npos;
    }
    const CommandResult resumed = install.zal({"transfer"});
    EXPECT_EQ(resumed.status, 2) << resumed.err.substr(0, 1000);
    rebuildSaid = rebuildSaid || resumed.err.find("<5560 ") != std::string::npos;
    EXPECT_TRUE(rebuildSaid) << "the rebuild is not said";
    EXPECT_NE(resumed.err.find("<5500 "), std::string::npos) << "the resume is not said";

    const Outcome actual = Result(install);
    EXPECT_TRUE(actual.persons == expected.persons) << "the persons differ";
    EXPECT_TRUE(actual.ids == expected.ids) << "the IDs differ";
    EXPECT_TRUE(cli_test::WithoutNoteLines(actual.log) == cli_test::WithoutNoteLines(expected.log))
        << "the log's entries differ";
    EXPECT_NE(actual.log.find("& <5560 "), std::string::npos) << "the log has no rebuild note";
}

INSTANTIATE_TEST_SUITE_P(
    Losses, LostLog,
    ::testing::Values(LostLogCase{"CutTo4096", "done:20000", LogLoss::CutTo4096, ""},
                      LostLogCase{"MovedAway", "logged:33333", LogLoss::MovedAway, ""},
                      // The journal counts the rebuilt log: a later resume cuts it right.
                      LostLogCase{"KilledAgainAfterTheRebuild", "done:20000", LogLoss::CutTo4096,
                                  "logged:41000"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
