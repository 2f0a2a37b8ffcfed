// The log of a resumed run, written anew when it is missing or shorter than the journal counts:
// from the transfer file's lines done and the journal's rejected lines (their numbers and
// messages), each rejected line's entry exactly as the run that rejected it wrote it. The note
// lines of the runs before are not known; the rebuilding run says in a note of its own that the
// log was rebuilt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/message_ids.h"
#include "database/cvsdb_library.h"
#include "platform/cp1252.h"
#include "record/transfer_record.h"
#include "text/text_provider.h"
#include "transfer/input_reader.h"
#include "transfer/transfer_log.h"

// Whether the failure `truncated` of Log_Truncate on `log` means that the log lacks entries of
// lines done: it is missing, or shorter than the size asked for. A log that is refused (a link,
// another writer, a second name) or that the system fails to cut is not rebuilt.
bool LogRebuild_Needed(const LogFile& log, MessageId truncated);

class LogRebuild {
  public:
    // `rejects`: the journal's rejected lines in line order; must outlive the object.
    LogRebuild(const std::vector<DbReject>& rejects, const TextProvider& texts, TextEncoding notes)
        : rejects_(rejects), texts_(texts), notes_(notes) {}

    // The line `number` of the transfer file was read (`line` as the reader gave it, with
    // `lineBuffer`): when the journal holds it as rejected, its entry is appended to `log`, and
    // `logEnd` becomes the log's size. 0, or the log's failure (Log_AppendEntry).
    [[nodiscard]] MessageId lineRead(LogFile& log, std::uint32_t number, const InputLine& line,
                                     const char* lineBuffer, std::uint64_t& logEnd);

  private:
    const std::vector<DbReject>& rejects_;
    const TextProvider& texts_;
    TextEncoding notes_;
    std::size_t next_ = 0;   // the first reject not yet written
    TransferRecord record_;  // the line parsed again for the name that its entry shows
};
