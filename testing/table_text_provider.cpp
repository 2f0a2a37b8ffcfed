/*
 * Serves texts from a map in place of a language library, with the cutting and the zero result
 * that callers of loadString have to handle. Visible fills such a table in layers: a plain "<id>"
 * for every known message, then formats over some of them, so that an expected string in a test
 * shows which message was used and with which arguments.
 */
#include "testing/table_text_provider.h"

#include <cstring>

#include <fmt/format.h>

int TableTextProvider::loadString(MessageId id, char* buffer, int room) const {
    // With no room even for the terminator the buffer is left untouched; the check also keeps room
    // - 1 below from wrapping when it becomes a std::size_t.
    if (room <= 0) {
        return 0;
    }
    buffer[0] = '\0';
    const auto found = texts_.find(id);
    // An empty text counts as a missing one: the result is 0 and the buffer holds "".
    if (found == texts_.end() || found->second.empty()) {
        return 0;
    }
    // One byte of the room is kept for the terminator: "Hello" with room 4 is cut to "Hel" and
    // returns 3.
    const std::size_t length = found->second.size() < static_cast<std::size_t>(room - 1)
                                   ? found->second.size()
                                   : static_cast<std::size_t>(room - 1);
    std::memcpy(buffer, found->second.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

TableTextProvider TableTextProvider::Visible() {
    TableTextProvider texts;
    // This must come first, since set overwrites: the later calls replace these entries.
    for (MessageId id : msg::kAllMessageIds) {
        texts.set(id, fmt::format("<{}>", id));
    }
    // The formats, with the placeholders their arguments need.
    for (MessageId id : {msg::StatusAdding, msg::StatusDeleting, msg::StatusUpdating,
                         msg::StatusIgnoring, msg::DeleteDone, msg::AboutVersion, msg::AboutYear}) {
        // fmt fills only the braces, so the %s survives as a placeholder in the stored text.
        texts.set(id, fmt::format("<{} %s>", id));
    }
    // From here the numbers are typed into the texts, so they do not follow when an id changes its
    // value.
    texts.set(msg::SummaryComplete, "<5332 %u|%u>");
    texts.set(msg::SummaryAborted, "<5333 %u|%u>");
    texts.set(msg::DeleteRestFinished, "<5335 %lu>");
    texts.set(msg::DeleteRestStopped, "<5337 %lu>");
    texts.set(msg::ConfirmDeleteRest, "<5568 %lu>");
    texts.set(msg::ErrorEntry, "<5338 %u|%s|%s>");
    texts.set(msg::LogArchived, "<5339 %s>");
    texts.set(msg::ProgressLeft, "<5585 %s|%s|%s|%s>");
    texts.set(msg::ProgressDone, "<5586 %s|%s|%s>");
    texts.set(msg::ProgressNoTotal, "<5587 %s|%s>");
    texts.set(msg::LogViewerFailed, "<5588 %s>");
    texts.set(msg::DeletesHeld, "<5340 %u|%u|%s>");
    texts.set(msg::ConfirmManyDeletes, "<5314 %u|%u|%s>");
    texts.set(msg::ArchiveFailed, "<5455 %s|%s>");
    texts.set(msg::LinkRefused, "<5465 %s>");
    texts.set(msg::LogNotOwn, "<5466 %s>");
    texts.set(msg::LogHeld, "<5467 %s|%s>");
    texts.set(msg::LogFailureDetail, "<5468 %s|%s>");
    texts.set(msg::RunResumed, "<5500 %u>");
    texts.set(msg::RunAppliedBefore, "<5501 %s>");
    texts.set(msg::RunSkippedApplied, "<5502 %s>");
    texts.set(msg::BackupAnotherFile, "<5510 %s>");
    texts.set(msg::BackupInputChanged, "<5511 %s>");
    texts.set(msg::InputChangedWhileRead, "<5512 %s>");
    texts.set(msg::SpoolNotWritten, "<5513 %s|%s>");
    texts.set(msg::ResumedFromCopy, "<5514 %s>");
    texts.set(msg::LogRebuilt, "<5560 %u>");
    texts.set(msg::RunStoppedAfter, "<5561 %u>");
    texts.set(msg::PickupCannotTell, "<5520 %s|%s|%s>");
    texts.set(msg::ProcessesUnreadable, "<5525 %u|%u>");
    texts.set(msg::PickupTakenWhenQuiet, "<5526 %s>");
    texts.set(msg::IntervalSeconds, "<5528 %u>");
    texts.set(msg::IntervalMillis, "<5529 %u>");
    texts.set(msg::NoInotify, "<5530 %s|%s>");
    texts.set(msg::FolderNotWatched, "<5531 %s|%s|%s>");
    texts.set(msg::WatchNeedsAutomatic, "<5532 %s>");
    // Plain words without a number, replacing the "<id>" form set above.
    texts.set(msg::SupervisorName, "Supervisor");
    return texts;
}
