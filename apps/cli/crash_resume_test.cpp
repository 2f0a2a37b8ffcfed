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
                text += "C,A,Person " + n + ",,P" + n +
                        ",A,A,Production,Staff,Users,English,,,1," + n +
                        ",1234,1,20240101,0800,20251231,1800";
                break;
            case 4:
                text += "P,U,Person " + std::to_string(i - 4) + ",&,&,&,&,&,&,&,&,&,Updated " + n;
                break;
            case 5:
                text += "P,U,Nobody " + n + ",&,&,&,&,&,&,&,&,&,&";
                break;
            default:
                text += i % 1000 == 6 ? "& comment " + n
                                      : "P,A,Person " + std::to_string(i - 6) +
                                            ",,,A,A,Office,Staff,,,,";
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

}  // namespace
