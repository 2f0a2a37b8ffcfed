#include "engine/log_rebuild.h"

#include <cerrno>

#include "text/message_text.h"
#include "transfer/record_parser.h"
#include "transfer/record_validation.h"

bool LogRebuild_Needed(const LogFile& log, MessageId truncated) {
    if (log.failure != FolderOpenFailure::System) {
        return false;
    }
    // Log_Truncate tells a log shorter than asked for by EINVAL.
    return (truncated == msg::LogOpenFailed && log.error == ENOENT) ||
           (truncated == msg::LogWriteFailed && log.error == EINVAL);
}

MessageId LogRebuild::lineRead(LogFile& log, std::uint32_t number, const InputLine& line,
                               const char* lineBuffer, std::uint64_t& logEnd) {
    while (next_ < rejects_.size() && rejects_[next_].line < number) {
        ++next_;
    }
    if (next_ == rejects_.size() || rejects_[next_].line != number) {
        return msg::Success;
    }
    const MessageId message = rejects_[next_].message;
    ++next_;
    // The name as the run had it when it rejected the line: parsed and checked as far as the
    // line got, nothing of it for a line that could not be read as a record.
    Record_Clear(record_);
    if (line.fitsBuffer && line.converted && Record_Parse(lineBuffer, record_) == msg::Success) {
        (void)Record_Validate(record_);
    }
    char reason[kTextRoom];
    Text_Load(texts_, message, reason);
    char entry[kTextRoom];
    Text_FormatMessage(texts_, msg::ErrorEntry, entry, sizeof entry, number, record_.name, reason);
    return Log_AppendEntry(log, entry, line.text, notes_, &logEnd);
}
