// The progress of a transfer run as the Transfer dialog shows it: the lines of the file, counted
// before the run as its reader will deliver them, and the figures beside the bar (lines of the
// total, lines a second, and the time left), as zal-cli's terminal bar shows them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cp1252.h"
#include "text/text_provider.h"

// The lines that a run of the regular file at `path` reads (the reader's line-end rule and
// byte-order mark); 0 when it cannot be opened or read. A FIFO or device is not waited on.
std::uint64_t RunProgress_CountLines(const char* path, TextEncoding encoding);

// "0:07", "12:05", "1:02:03": a duration in whole seconds.
std::string RunProgress_Duration(std::uint64_t seconds);

// The figures beside the bar (Windows-1252) after `elapsedMs` of a run that has read
// `lines` of `total` lines (total 0: not known): during the run the lines of the total, the
// rate and the time left; once it has ended the lines, the time it took and the rate. Empty
// before the first line.
std::string RunProgress_Figures(const TextProvider& texts, std::uint64_t lines, std::uint64_t total,
                                std::uint64_t elapsedMs, bool ended);
