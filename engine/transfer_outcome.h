// What came of a transfer: how the run ended, decided once by the engine (Transfer_End), and what
// it did. The front ends only show it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/message_ids.h"

#include "engine/delete_guard.h"
#include "platform/cp1252.h"

// How a run ended. A new end state is a value here and a case of Transfer_End
// (engine/transfer_run.cpp); every host that shows an end switches on it.
enum class RunEnd : std::uint8_t {
    NotStarted,  // a start step failed, or the delete guard held the file: no line was applied
    Skipped,     // applied before and unchanged (automatic mode): nothing was read or written
    ReadFailed,  // reading stopped at a read failure: the lines after it were not applied
    Stopped,     // a log or journal write failed: unfinished, to be resumed at that line
    Aborted,     // the operator aborted it: the lines after the abort were logged, not applied
    Finished,    // every line was read and either applied or logged
};

// The failure that ended a run or its start; id msg::Success when there was none.
struct RunFailure {
    MessageId id = msg::Success;
    std::string path;    // the file it concerns (bytes as the file system names them)
    std::string reason;  // the system's reason; empty when the system gave none
};

struct TransferOutcome {
    RunEnd end = RunEnd::NotStarted;
    bool held = false;       // the delete guard held the file back, or could not count it (then
                             // guard.result says why): nothing was applied or written
    DeleteGuardCheck guard;  // the delete guard's count, when it counted
    bool started = false;    // every start step succeeded: the log was made
    bool resumed = false;    // the run went on after the last line done of an unfinished run
    std::uint32_t lineCount = 0;  // the run's counters, as the log's summary gives them
    std::uint32_t errorCount = 0;
    std::uint32_t appliedAdd = 0;  // this run's lines applied, by action
    std::uint32_t appliedUpdate = 0;
    std::uint32_t appliedDelete = 0;
    std::uint32_t appliedIgnore = 0;
    std::string archivedLog;  // where the run moved the previous log; empty when it did not
    std::string logPath;      // the log that the run wrote (bytes as the file system names them)
    TextEncoding logEncoding = TextEncoding::Windows1252;  // of the log's lines
    std::string sha256;  // the file's content as the run read it; empty when it did not
    std::uint64_t size = 0;
    // The rejected lines of the whole file by message (RunResults::rejectedBy).
    std::map<MessageId, std::uint32_t> rejectedBy;
    std::uint32_t stoppedAfter = 0;  // a stopped run: its last line done
    bool logRebuilt = false;         // the resume rebuilt a missing or short log
    RunFailure failure;              // what ended the run or its start
    bool backupFailed = false;       // the backup was asked for and failed (the sink was told)
    std::string backupPath;          // where the backup moved the file; empty when it did not
};
