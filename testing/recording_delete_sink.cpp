/*
 * Appends each call to one list, so that a test can compare the order and the arguments together;
 * the two answers come from public fields.
 */
#include "testing/recording_delete_sink.h"

#include <fmt/format.h>

void RecordingDeleteSink::showDeleted(const char* doneText, std::uint32_t deletedCount) {
    calls_.push_back(fmt::format("deleted {} {}", doneText, deletedCount));
}

void RecordingDeleteSink::showDeleteFailure(const char* name, MessageId id) {
    calls_.push_back(fmt::format("failure {} {}", name, id));
}

void RecordingDeleteSink::showNext(const char* name) {
    calls_.push_back(fmt::format("next {}", name));
}

bool RecordingDeleteSink::endAfterListFailure(MessageId id) {
    calls_.push_back(fmt::format("list failure {}", id));
    return endOnListFailure;
}

bool RecordingDeleteSink::stopRequested() {
    calls_.push_back("stop?");
    ++stopCalls_;
    // With stopAtCall 2 the answers are false, true, true: once reached, the stop stays in force.
    return stopAtCall != 0 && stopCalls_ >= stopAtCall;
}

void RecordingDeleteSink::showEnd(const char* text) {
    calls_.push_back(fmt::format("end {}", text));
}
