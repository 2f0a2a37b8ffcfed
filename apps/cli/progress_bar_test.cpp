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

}  // namespace
