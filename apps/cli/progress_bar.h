// The one-line progress display of a transfer on a terminal.
#pragma once

#include <cstdint>
#include <string>

struct ProgressFigures {
    std::uint64_t linesRead = 0;
    std::uint64_t errors = 0;
    std::uint64_t expectedLines = 0;  // 0 when unknown: no bar, only the figures
    double linesPerSecond = 0;
    std::string linesLabel;   // UTF-8 label of the lines read msg::LabelLinesRead
    std::string errorsLabel;  // UTF-8 label of the errors msg::LabelErrors
    std::string status;       // UTF-8 first status line; cut to fit
};

// The display: "[#####.....]  50%  <lines> 10/20  <errors> 1  123/s  status", at most `width`
// columns (counted in characters), never less than the figures themselves.
std::string ProgressBar_Render(const ProgressFigures& figures, int width);
