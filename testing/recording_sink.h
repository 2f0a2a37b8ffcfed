// A TransferSink that records every call in order, for tests of the transfer run and of the
// front ends. A test may hook pumpMessages, for instance to abort the run at line N.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/transfer_sink.h"

class RecordingSink : public TransferSink {
  public:
    enum class Kind { Counts, Status, Note, Error, Failure, Pump };

    struct Call {
        Kind kind;
        std::string text;     // Status, Note, Error; Failure: a composed text, or empty
        unsigned first = 0;   // Counts: lineCount; Failure: the MessageId; Pump: the passes
        unsigned second = 0;  // Counts: errorCount
    };

    void showCounts(std::uint32_t lineCount, std::uint32_t errorCount) override;
    void showStatus(const char* text) override;
    void showNote(const char* text) override;
    void addError(const char* entry) override;
    void reportFailure(MessageId id) override;
    void reportFailureText(MessageId id, const char* text) override;
    bool pumpMessages(int passes) override;
    // Kept aside, not among the calls: the total of the lines, when the run told it.
    void showLineTotal(std::uint64_t lines) override { lineTotal = lines; }
    std::int64_t lineTotal = -1;

    // Called from pumpMessages with the number of passes, after the call is recorded; its answer
    // (true: abort the run) is the pump's.
    std::function<bool(int passes)> onPump;
    // Pump calls are recorded unless this is cleared (they are one per line).
    bool recordPumps = true;

    const std::vector<Call>& calls() const { return calls_; }
    void clear() { calls_.clear(); }

    // The texts of every call of one kind, in order.
    std::vector<std::string> texts(Kind kind) const;
    // The numbers of every call of one kind (the MessageIds of Failure, the passes of Pump).
    std::vector<unsigned> numbers(Kind kind) const;
    // Every call as a line such as "counts 3/1", "status <5328 Smith>", "failure 5458",
    // "pump 100", "failure 5455 <the composed text>", so that a whole sequence can be compared at
    // once.
    std::vector<std::string> describe(bool withPumps = false) const;

  private:
    std::vector<Call> calls_;
};
