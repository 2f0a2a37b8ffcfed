// A TransferSink that shows nothing and pumps nothing: a run at full speed, for benchmarks and
// tests that look only at the log and the database.
#pragma once

#include "engine/transfer_sink.h"

class QuietSink : public TransferSink {
  public:
    void showCounts(std::uint32_t, std::uint32_t) override {}
    void showStatus(const char*) override {}
    void showNote(const char*) override {}
    void addError(const char*) override {}
    void reportFailure(MessageId) override {}
    bool pumpMessages(int) override { return false; }
};
