// TransferSink: the host side of a transfer run.
//
// The run shows everything through these operations; the Transfer dialog implements them with its
// controls, the headless command with the terminal, tests with a recorder. Texts are Windows-1252
// and live only for the call.
#pragma once

#include <cstdint>

#include "base/message_ids.h"

class TransferSink {
  public:
    virtual ~TransferSink() = default;

    // Both counts become visible at once.
    virtual void showCounts(std::uint32_t lineCount, std::uint32_t errorCount) = 0;
    // The first status line shows the text.
    virtual void showStatus(const char* text) = 0;
    // The second status line shows the text.
    virtual void showNote(const char* text) = 0;
    // What the run journal tells about this run: resumed after a line, or applied before. Shown
    // on the status line; a headless host also writes it to its error output.
    virtual void showJournalNote(const char* text) { showStatus(text); }
    // The error entry is appended to the visible error list.
    virtual void addError(const char* entry) = 0;
    // Shows the text of `id` as an error and returns when the operator has seen it.
    virtual void reportFailure(MessageId id) = 0;
    // As reportFailure, for a failure whose text is composed: `text` is the text of `id` with
    // its arguments filled in (a path, a reason). A host that shows only numbers may ignore it.
    virtual void reportFailureText(MessageId id, const char* text) {
        (void)text;
        reportFailure(id);
    }
    // How many lines the transfer file holds, as the run's reader cuts them, counted in the
    // pass that copied it (before its first line): what a progress bar is sized by. A run that
    // reads the file itself (no spool) tells nothing.
    virtual void showLineTotal(std::uint64_t lines) { (void)lines; }
    // Processes pending operator input `passes` times. True when the operator wants the run
    // aborted: the run then stops after the line in hand and drains the rest into its log. The
    // answer is the only way in which a host stops a run.
    virtual bool pumpMessages(int passes) = 0;
};
