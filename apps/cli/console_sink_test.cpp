/*
 * Tests how the sink answers stop signals, adds up the counts, tells database failures from run
 * failures and words a missing file, and how the wait for a stop signal ends. The stop flag is
 * shared by the whole process, so it is cleared around each test. std::raise returns only after
 * the handler has run, which lets the tests check the flag straight away. The sinks use plain
 * style, which keeps bar drawing out of the captured output.
 */
#include "apps/cli/console_sink.h"

#include <csignal>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "apps/cli/stop_signal.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"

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
    // The signal alone leaves the run untouched; the sink passes the request on only as the result
    // of pumpMessages.
    EXPECT_FALSE(run.abortRequested);

    EXPECT_TRUE(sink.pumpMessages(100));
}

TEST_F(ConsoleSinkTest, SigtermAbortsToo) {
    ConsoleSink sink(run, texts, ProgressStyle::Plain);
    // Shows that no stop is pending beforehand, so the later true can come only from SIGTERM.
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
    // Both counters now stand just below the wrap, the errors one behind the lines, so that they
    // wrap in different calls.
    sink.showCounts(0xFFFFFFFFu, 0xFFFFFFFEu);
    sink.showCounts(0, 0xFFFFFFFFu);  // the run's lineCount wrapped
    sink.showCounts(1, 0);            // and then its errorCount
    EXPECT_EQ(sink.totalLines(), 0x100000001u);
    EXPECT_EQ(sink.totalErrors(), 0x100000000u);
}

TEST_F(ConsoleSinkTest, ADatabaseFailureOfALineIsNoticed) {
    ConsoleSink sink(run, texts, ProgressStyle::Plain);
    // Set before addError, as the run does, since the sink reads the number from the run and not
    // from the entry.
    run.lastResult = msg::PersonNotFound;
    sink.addError("entry of a rejected line");
    EXPECT_FALSE(sink.databaseFailure());
    run.lastResult = msg::CommitFailed;
    sink.addError("entry of a line the database failed");
    EXPECT_TRUE(sink.databaseFailure());
    // A line that the database failed sets only its own flag; failureReported is for failures of
    // the run as a whole.
    EXPECT_FALSE(sink.failureReported());
    sink.reportFailure(msg::InputNotAvailable);
    EXPECT_TRUE(sink.failureReported());
}

// A file that cannot be taken is named with the reason, also where stdout says nothing (-q).
TEST_F(ConsoleSinkTest, AFileThatCannotBeTakenIsNamed) {
    TempDir dir;
    const std::string missing = dir.file("missing.ZAL");
    std::snprintf(run.inputPath, sizeof run.inputPath, "%s", missing.c_str());
    ConsoleSink sink(run, texts, ProgressStyle::Plain);
    ::testing::internal::CaptureStderr();
    sink.reportFailure(msg::InputNotAvailable);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The visible texts show their message number and, after a blank, the arguments joined by a
    // bar: the caption, the failure, then the detail with path and reason.
    EXPECT_EQ(err, "<5385>: <5458> <5468 " + missing + "|No such file or directory>\n");
}

TEST(StopSignal, WaitEndsWhenTheSignalArrivedBeforeIt) {
    StopSignal_Install();
    StopSignal_Reset();
    // With no signal pending the wait runs out and gives false, so the true below is due to the
    // signal.
    EXPECT_FALSE(StopSignal_Wait(std::chrono::milliseconds(1)));
    std::raise(SIGTERM);
    // A signal that arrived before the wait ends it at once instead of after an hour.
    EXPECT_TRUE(StopSignal_Wait(std::chrono::hours(1)));
    // This test has no fixture to clear the flag, and a leftover stop would reach later tests in
    // the same process.
    StopSignal_Reset();
}

}  // namespace
