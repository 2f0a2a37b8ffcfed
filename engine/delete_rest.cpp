#include "engine/delete_rest.h"

#include "database/database_tables.h"
#include "database/line_transaction.h"
#include "database/record_dispatch.h"
#include "engine/run_config.h"
#include "platform/process_info.h"
#include "settings/settings.h"
#include "text/message_text.h"

#include <cstdio>

namespace {

// The run of the journal that Delete Rest's history entries belong to: a run of its own kind,
// keyed by its start and process, so that two of them never share a content key. A journal
// that refuses it leaves the entries outside a run; the deletes go on either way.
DbRun ClaimDeleteRun(CvsdbLibrary& library, const char* firstName) {
    DbRun run;
    run.kind = DbRunKind::DeleteRest;
    run.startedAt = Process_UtcNow();
    run.updatedAt = run.startedAt;
    run.pid = Process_Id();
    Process_HostName(run.host, sizeof run.host);
    std::snprintf(run.sha256, sizeof run.sha256, "delete-rest-%lld-%d",
                  static_cast<long long>(run.startedAt), static_cast<int>(run.pid));
    std::snprintf(run.name, sizeof run.name, "Delete Rest from %s", firstName);
    if (library.dbRunClaim(&run, nullptr) != dbcode::Ok) {
        run.id = 0;
    }
    return run;
}

void EndDeleteRun(CvsdbLibrary& library, DbRun& run, const DeleteRestOutcome& outcome) {
    library.dbHistoryContext(0, 0);
    if (run.id != 0) {
        run.lineCount = outcome.deletedCount + outcome.failedCount;
        run.errorCount = outcome.failedCount;
        run.updatedAt = Process_UtcNow();
        run.finishedAt = run.updatedAt;
        (void)library.dbRunEnd(run);
    }
    // The history's retention, in a transaction of its own; a HistoryKeep that names nothing
    // prunes nothing.
    RunConfig keep;
    if (Settings_GetHistoryKeep(keep.historyKeepDays) == msg::Success) {
        if (const std::int64_t before = RunConfig_HistoryPruneBefore(keep, Process_UtcNow());
            before > 0) {
            (void)library.dbHistoryPrune(before);
        }
    }
}

}  // namespace

DeleteRestOutcome DeleteRest_Run(Database& database, TransferRecord& record, DeleteSink& sink,
                                 const TextProvider& texts) {
    DeleteRestOutcome outcome;
    DbRun run = ClaimDeleteRun(database.library, record.name);
    std::uint32_t number = 0;  // the history's line: the how-manyth person of the run
    bool endReached = false;
    while (!endReached && !outcome.stopRequested) {
        database.library.dbHistoryContext(run.id, ++number);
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
        outcome.stopRequested = sink.stopRequested();
    }

    EndDeleteRun(database.library, run, outcome);

    char endText[kTextRoom];
    Text_FormatMessage(texts, outcome.stopped() ? msg::DeleteRestStopped : msg::DeleteRestFinished,
                       endText, sizeof endText, outcome.deletedCount);
    sink.showEnd(endText);
    return outcome;
}
