/*
 * Checks the progress line and the line count that feeds it against exact expected results. The
 * rendering tests build their input through one helper and compare whole strings, so spacing and
 * padding count as well. The counting test writes small files into temporary folders and passes
 * their paths to the counter.
 */
#include "apps/cli/progress_bar.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

// Leaves the status empty, so the rendered line ends with the rate. The rate of 1234.4 has a
// fraction to show that it is printed as 1234.
ProgressFigures Figures(std::uint64_t lines, std::uint64_t errors, std::uint64_t expected) {
    ProgressFigures figures;
    figures.linesRead = lines;
    figures.errors = errors;
    figures.expectedLines = expected;
    figures.linesPerSecond = 1234.4;
    figures.linesLabel = "Lines read";
    figures.errorsLabel = "Errors";
    return figures;
}

TEST(ProgressBarRender, ShowsTheShareDoneTheCountsAndTheRate) {
    EXPECT_EQ(ProgressBar_Render(Figures(0, 0, 200), 200),
              "[....................]   0%  Lines read 0/200  Errors 0  1234/s");
    // The bar has 20 cells: 50 of 200 lines is 25%, which fills 5.
    EXPECT_EQ(ProgressBar_Render(Figures(50, 3, 200), 200),
              "[#####...............]  25%  Lines read 50/200  Errors 3  1234/s");
    EXPECT_EQ(ProgressBar_Render(Figures(200, 3, 200), 200),
              "[####################] 100%  Lines read 200/200  Errors 3  1234/s");
    // More lines than expected (the count was an estimate) never overflows the bar.
    EXPECT_EQ(ProgressBar_Render(Figures(250, 0, 200), 200),
              "[####################] 100%  Lines read 250/200  Errors 0  1234/s");
    // Without an expected count there is no bar.
    EXPECT_EQ(ProgressBar_Render(Figures(70000, 1, 0), 200), "Lines read 70000  Errors 1  1234/s");
}

TEST(ProgressBarRender, CutsTheStatusToTheWidthByCharacters) {
    ProgressFigures figures = Figures(1, 0, 0);
    figures.status = "Adding Jos\xC3\xA9 M\xC3\xBCller";  // UTF-8
    const std::string figuresOnly = ProgressBar_Render(Figures(1, 0, 0), 200);
    // The figures are plain ASCII, so their size in bytes is also their width in columns.
    EXPECT_EQ(ProgressBar_Render(figures, 200), figuresOnly + "  " + figures.status);
    // Room for "  " and eleven characters: the cut falls right after the two-byte é.
    const int width = static_cast<int>(figuresOnly.size()) + 2 + 11;
    EXPECT_EQ(ProgressBar_Render(figures, width), figuresOnly + "  Adding Jos\xC3\xA9");
    // Ten columns are fewer than the figures need: they stay whole and only the status goes.
    EXPECT_EQ(ProgressBar_Render(figures, 10), figuresOnly);
}

TEST(ProgressBarCountLines, CountsLinesAsTheReaderCutsThem) {
    struct Case {
        const char* bytes;
        std::uint64_t lines;
    };
    // CR LF is one end, but a lone CR or LF is one too: "A\n\rB" gives "A", an empty line and "B".
    // A leading UTF-8 mark is no text.
    const Case cases[] = {{"", 0},
                          {"A\r\nB\r\n", 2},
                          {"A\r\nB", 2},
                          {"A\rB\r", 2},
                          {"\r\n\r\n", 2},
                          {"A\nB\n", 2},
                          {"A\r\n\n", 2},
                          {"A\n\rB", 3},
                          {"\xEF\xBB\xBF", 0},
                          {"\xEF\xBB\xBF"
                           "A\n",
                           1}};
    for (const Case& c : cases) {
        TempDir dir;
        EXPECT_EQ(ProgressBar_CountLines(dir.write("f.ZAL", c.bytes).c_str()), c.lines) << c.bytes;
    }
    EXPECT_EQ(ProgressBar_CountLines("/nonexistent/f.ZAL"), 0u);
    // A CR LF pair split by the 64 KiB read is one line end.
    TempDir dir;
    // The CR is byte 65536, the last of the first block, and the LF opens the next; counted apart
    // they would give 3.
    const std::string split = std::string(65535, 'x') + "\r\nB";
    EXPECT_EQ(ProgressBar_CountLines(dir.write("split.ZAL", split).c_str()), 2u);
    // A FIFO is not waited on.
    const std::string fifo = dir.file("fifo.ZAL");
    // Must succeed, since a missing file also counts as 0 and would hide a failure.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ProgressBar_CountLines(fifo.c_str()), 0u);
}

}  // namespace
