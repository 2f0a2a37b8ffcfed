#include "apps/cli/console_sink.h"

#include <csignal>

#include <gtest/gtest.h>

#include "apps/cli/stop_signal.h"
#include "testing/table_text_provider.h"

namespace {

class ConsoleSinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        StopSignal_Install();
        StopSignal_Reset();
    }
    void TearDown() override { StopSignal_Reset(); }

    TransferRun run{};
    TableTextProvider texts = TableTextProvider::Visible();
};

TEST_F(ConsoleSinkTest, SignalBecomesTheAbortOnlyInsidePump) {
    ConsoleSink sink(run, texts, ProgressStyle::Plain);
    std::raise(SIGINT);
    ASSERT_TRUE(StopSignal_Requested());
    EXPECT_FALSE(run.abortRequested);

    EXPECT_TRUE(sink.pumpMessages(100));
}

TEST_F(ConsoleSinkTest, SigtermAbortsToo) {
    ConsoleSink sink(run, texts, ProgressStyle::Plain);
    EXPECT_FALSE(sink.pumpMessages(100));
    std::raise(SIGTERM);
    EXPECT_TRUE(sink.pumpMessages(1));
}

TEST_F(ConsoleSinkTest, TotalsTakeCountsPast65535AndSurviveThe32BitWrap) {
    ConsoleSink sink(run, texts, ProgressStyle::Plain);
    sink.showCounts(0, 0);
    sink.showCounts(65535, 65534);
    sink.showCounts(70000, 65537);
    EXPECT_EQ(sink.totalLines(), 70000u);
    EXPECT_EQ(sink.totalErrors(), 65537u);
    sink.showCounts(0xFFFFFFFFu, 0xFFFFFFFEu);
    sink.showCounts(0, 0xFFFFFFFFu);  // the run's lineCount wrapped
    sink.showCounts(1, 0);            // and then its errorCount
    EXPECT_EQ(sink.totalLines(), 0x100000001u);
    EXPECT_EQ(sink.totalErrors(), 0x100000000u);
}

TEST_F(ConsoleSinkTest, ADatabaseFailureOfALineIsNoticed) {
    ConsoleSink sink(run, texts, ProgressStyle::Plain);
    run.lastResult = msg::PersonNotFound;
    sink.addError("entry of a rejected line");
    EXPECT_FALSE(sink.databaseFailure());
    run.lastResult = msg::CommitFailed;
    sink.addError("entry of a line the database failed");
    EXPECT_TRUE(sink.databaseFailure());
    EXPECT_FALSE(sink.failureReported());
    sink.reportFailure(msg::InputNotAvailable);
    EXPECT_TRUE(sink.failureReported());
}

TEST(StopSignal, WaitEndsWhenTheSignalArrivedBeforeIt) {
    StopSignal_Install();
    StopSignal_Reset();
    EXPECT_FALSE(StopSignal_Wait(std::chrono::milliseconds(1)));
    std::raise(SIGTERM);
    // A signal that arrived before the wait ends it at once instead of after an hour.
    EXPECT_TRUE(StopSignal_Wait(std::chrono::hours(1)));
    StopSignal_Reset();
}

}  // namespace
