/*
 * Checks that RunConfig_Read turns the [ZAL] section of ZAL.INI into typed settings and names the
 * first value it refuses. Each test that reads settings writes its own ZAL.INI into a temporary
 * directory, and ZAL_WINDIR makes that directory the place to read from. The pruning test needs no
 * file: it takes a default RunConfig and passes the time in, so its results do not depend on the
 * clock.
 */
#include "engine/run_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testing/temp_dir.h"

namespace {

class RunConfigTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("ZAL_WINDIR", windir.path().c_str(), 1); }
    void TearDown() override { unsetenv("ZAL_WINDIR"); }

    // Built before SetUp and destroyed after TearDown, so ZAL_WINDIR is unset before its directory
    // goes.
    TempDir windir;
};

TEST_F(RunConfigTest, ReadsEverySettingOfARun) {
    windir.write("ZAL.INI",
                 "[ZAL]\nEncoding=utf-8\nArchiveKeep=7\nGroupLines=50\nGroupMillis=900\n"
                 "MaxDeletes=12%\nHistoryKeep=30\nHistory=0\n");
    const RunConfigRead read = RunConfig_Read();
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.config.encoding, TextEncoding::Utf8);
    EXPECT_EQ(read.config.archiveKeep, 7u);
    EXPECT_EQ(read.config.groupLines, 50u);
    EXPECT_EQ(read.config.groupMillis, 900u);
    EXPECT_EQ(read.config.maxDeletes.kind, DeleteLimit::Kind::Percent);
    EXPECT_EQ(read.config.maxDeletes.value, 12u);
    EXPECT_EQ(read.config.historyKeepDays, 30u);
    EXPECT_FALSE(read.config.history);
}

TEST_F(RunConfigTest, TheHistoryIsPrunedAfterHistoryKeepDaysUnlessItIs0) {
    RunConfig config;
    EXPECT_EQ(config.historyKeepDays, kHistoryKeepDefault);
    // The default is 400 days: counted back from second 400 * 86400 + 5, that leaves second 5 as
    // the limit.
    EXPECT_EQ(RunConfig_HistoryPruneBefore(config, 400 * 86400 + 5), 5);
    config.historyKeepDays = 0;
    EXPECT_EQ(RunConfig_HistoryPruneBefore(config, 1700000000), 0) << "0 keeps everything";
}

// The first value that names nothing known is refused, in the order in which a run reads them;
// a refusal comes with the message that the front ends show.
struct RefusalCase {
    const char* label;
    // Except for History, a bad value for the next setting follows the refused one, so reporting
    // the last bad value would fail the case.
    const char* entries;
    SettingKey refused;
};

class RunConfigRefusal : public RunConfigTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RunConfigRefusal, NamesTheFirstRefusedSetting) {
    windir.write("ZAL.INI", std::string("[ZAL]\n") + GetParam().entries);
    const RunConfigRead read = RunConfig_Read();
    EXPECT_FALSE(read.ok());
    // The message is the same for every setting; only `refused` tells them apart.
    EXPECT_EQ(read.result, msg::OwnSettingMissing);
    EXPECT_EQ(read.refused, GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunConfigRefusal,
    ::testing::Values(
        RefusalCase{"Encoding", "Encoding=latin-9\nArchiveKeep=x\n", SettingKey::Encoding},
        RefusalCase{"ArchiveKeep", "ArchiveKeep=x\nGroupLines=x\n", SettingKey::ArchiveKeep},
        RefusalCase{"GroupLines", "GroupLines=x\nGroupMillis=x\n", SettingKey::GroupLines},
        RefusalCase{"GroupMillis", "GroupMillis=x\nMaxDeletes=x\n", SettingKey::GroupMillis},
        RefusalCase{"MaxDeletes", "MaxDeletes=x\nHistoryKeep=x\n", SettingKey::MaxDeletes},
        RefusalCase{"HistoryKeep", "HistoryKeep=x\nHistory=x\n", SettingKey::HistoryKeep},
        RefusalCase{"History", "History=yes\n", SettingKey::History}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        return std::string(info.param.label);
    });

}  // namespace
