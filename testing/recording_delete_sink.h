// A DeleteSink that records every call in order as one line, for tests of Delete Rest. A test
// chooses at which call stopRequested answers true and how a list failure is answered.
#pragma once

#include <string>
#include <vector>

#include "engine/delete_sink.h"

class RecordingDeleteSink : public DeleteSink {
  public:
    void showDeleted(const char* doneText, std::uint32_t deletedCount) override;
    void showDeleteFailure(const char* name, MessageId id) override;
    void showNext(const char* name) override;
    bool endAfterListFailure(MessageId id) override;
    bool stopRequested() override;
    void showEnd(const char* text) override;

    // stopRequested answers true from its stopAtCall-th call on (counted from 1); 0 never.
    int stopAtCall = 0;
    // The answer of endAfterListFailure.
    bool endOnListFailure = true;

    // Lines such as "deleted <5334 Anna> 1", "failure Anna 5492", "next Bert", "list failure
    // 5491", "stop?", "end <5335 1>".
    const std::vector<std::string>& calls() const { return calls_; }

  private:
    std::vector<std::string> calls_;
    int stopCalls_ = 0;
};
