// The points of a run that an observer is told of: zal-cli watch follows its runs through one,
// and tests pass one to stop, kill or gate a run at an exact point.
#pragma once

#include <cstdint>

// A line is done (its changes and its journal entry kept: committed, or in the open group), a
// rejected line's log entry is written but its journal entry is not yet, a group of lines is
// committed, the summary is in the log but the run is not yet marked finished.
enum class RunPoint : std::uint8_t { LineDone, EntryLogged, GroupCommitted, SummaryWritten };

class RunObserver {
  public:
    virtual ~RunObserver() = default;
    // The run reached `point` at its line `line` (the lines read so far). Called on the run's
    // thread; the run goes on when it returns.
    virtual void reached(RunPoint point, std::uint32_t line) = 0;
    // The file holds `lines` lines in all, known once the run has read it whole (its copy).
    virtual void lineTotal(std::uint64_t lines) { (void)lines; }
};
