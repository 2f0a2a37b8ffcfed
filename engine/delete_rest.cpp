/*
 * Deletes persons one after another, starting with the one already in the record, and tells the
 * sink of each step as it happens. Each pass deletes, moves the record on to the next person and
 * then asks for a stop. A failed delete only raises a count; the loop ends at the end of the list,
 * at a stop, or at a list failure that the sink ends the run with.
 */
#include "engine/delete_rest.h"

#include "database/database_tables.h"
#include "database/line_transaction.h"
#include "database/record_dispatch.h"
#include "text/message_text.h"

DeleteRestOutcome DeleteRest_Run(Database& database, TransferRecord& record, DeleteSink& sink,
                                 const TextProvider& texts) {
    DeleteRestOutcome outcome;
    bool endReached = false;
    while (!endReached && !outcome.stopRequested) {
        // The done text names the person before the delete changes the record.
        char doneText[kTextRoom];
        Text_FormatMessage(texts, msg::DeleteDone, doneText, sizeof doneText, record.name);

        const MessageId deleted = Record_ApplyLine(database, Record_Delete, record);
        if (deleted == msg::Success) {
            ++outcome.deletedCount;
            sink.showDeleted(doneText, outcome.deletedCount);
        } else {
            ++outcome.failedCount;
            sink.showDeleteFailure(record.name, deleted);
        }

        const MessageId next = Delete_GetNext(database, record);
        if (next == msg::Success) {
            sink.showNext(record.name);
        } else if (next == kDeleteListEnd) {
            endReached = true;
        } else if (sink.endAfterListFailure(next)) {
            outcome.listFailure = next;
            break;
        }
        // Reached also after the last person, so a stop confirmed there still gives the stopped
        // text. The break above skips it.
        outcome.stopRequested = sink.stopRequested();
    }

    char endText[kTextRoom];
    Text_FormatMessage(texts, outcome.stopped() ? msg::DeleteRestStopped : msg::DeleteRestFinished,
                       endText, sizeof endText, outcome.deletedCount);
    sink.showEnd(endText);
    return outcome;
}
