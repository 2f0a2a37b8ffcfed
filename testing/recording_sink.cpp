/*
 * Turns each call of the transfer run into one Call record appended to calls_, so the vector's
 * order is the order in which the run spoke to its sink. The text and number fields are shared by
 * all kinds, and a field that a kind does not use stays empty or 0. texts, numbers and describe
 * read the records afterwards without changing them, so a test can query one run several times.
 */
#include "testing/recording_sink.h"

#include <fmt/format.h>

void RecordingSink::showCounts(std::uint32_t lineCount, std::uint32_t errorCount) {
    calls_.push_back({Kind::Counts, {}, lineCount, errorCount});
}

void RecordingSink::showStatus(const char* text) {
    calls_.push_back({Kind::Status, text, 0, 0});
}

void RecordingSink::showNote(const char* text) {
    calls_.push_back({Kind::Note, text, 0, 0});
}

void RecordingSink::addError(const char* entry) {
    calls_.push_back({Kind::Error, entry, 0, 0});
}

void RecordingSink::reportFailure(MessageId id) {
    // The empty text is what makes describe write the short form "failure 5458".
    calls_.push_back({Kind::Failure, {}, id, 0});
}

void RecordingSink::reportFailureText(MessageId id, const char* text) {
    calls_.push_back({Kind::Failure, text, id, 0});
}

bool RecordingSink::pumpMessages(int passes) {
    // Clearing recordPumps only keeps the record out; the hook below still runs and can still
    // abort.
    if (recordPumps) {
        calls_.push_back({Kind::Pump, {}, static_cast<unsigned>(passes), 0});
    }
    // An empty std::function throws when it is called, so without a hook the answer is false and
    // the run goes on.
    return onPump ? onPump(passes) : false;
}

std::vector<std::string> RecordingSink::texts(Kind kind) const {
    std::vector<std::string> result;
    for (const Call& call : calls_) {
        if (call.kind == kind) {
            result.push_back(call.text);
        }
    }
    return result;
}

std::vector<unsigned> RecordingSink::numbers(Kind kind) const {
    std::vector<unsigned> result;
    for (const Call& call : calls_) {
        if (call.kind == kind) {
            result.push_back(call.first);
        }
    }
    return result;
}

std::vector<std::string> RecordingSink::describe(bool withPumps) const {
    std::vector<std::string> result;
    for (const Call& call : calls_) {
        switch (call.kind) {
            case Kind::Counts:
                result.push_back(fmt::format("counts {}/{}", call.first, call.second));
                break;
            case Kind::Status:
                result.push_back("status " + call.text);
                break;
            case Kind::Note:
                result.push_back("note " + call.text);
                break;
            case Kind::Error:
                result.push_back("error " + call.text);
                break;
            case Kind::Failure:
                // A failure reported with an empty composed text reads the same as one reported by
                // its id alone.
                result.push_back(call.text.empty()
                                     ? fmt::format("failure {}", call.first)
                                     : fmt::format("failure {} {}", call.first, call.text));
                break;
            case Kind::Pump:
                if (withPumps) {
                    result.push_back(fmt::format("pump {}", call.first));
                }
                break;
        }
    }
    return result;
}
