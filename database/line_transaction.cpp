/*
 * Runs one record's change between dbBeginLine and a single closing commit or rollback, with the
 * first failure deciding the result.
 */
#include "database/line_transaction.h"

#include "database/code_mapping.h"

namespace {

constexpr const char* kContext = "ZAL:Record_ApplyLine";

constexpr CodeMap kBeginCodes = {{{dbcode::Busy, msg::CommitBusy}}, msg::CommitFailed};

}  // namespace

MessageId Record_ApplyLine(Database& database, RecordApply apply, TransferRecord& record,
                           const DbRun* journal) {
    CvsdbLibrary& library = database.library;
    if (const MessageId opened =
            Database_MapCode(library, library.dbBeginLine(), kBeginCodes, kContext, "dbBeginLine");
        opened != msg::Success) {
        return opened;
    }
    MessageId result = apply(database, record);
    if (result == msg::Success && journal != nullptr) {
        // The journal is written while the line is still open, so a failed write makes result
        // nonzero and the rollback below takes the record's changes back too.
        if (const DbCode code = library.dbRunProgress(*journal); code != dbcode::Ok) {
            library.dbReportError(code, kContext, "dbRunProgress", "", "");
            result = msg::JournalFailed;
        }
    }
    // The rollback's own code is discarded after its report, so a caller still sees IdExists when
    // the undo fails.
    if (result != msg::Success) {
        (void)Database_MapCode(library, library.dbRollbackLine(), kReportAllCodes, kContext,
                               "dbRollbackLine");
        return result;
    }
    return Database_MapCode(library, library.dbCommitLine(), kCommitCodes, kContext,
                            "dbCommitLine");
}
