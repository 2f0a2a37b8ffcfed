#include "database/line_transaction.h"

#include "database/code_mapping.h"
#include "database/library_binding.h"

namespace {

constexpr const char* kContext = "ZAL:Record_ApplyLine";

constexpr CodeMap kBeginCodes = {{{dbcode::Busy, msg::CommitBusy}}, msg::CommitFailed};

}  // namespace

MessageId Record_ApplyLine(RecordApply apply, TransferRecord& record) {
    CvsdbLibrary& library = Database_Library();
    if (const MessageId opened =
            Database_MapCode(library.dbBeginLine(), kBeginCodes, kContext, "dbBeginLine");
        opened != msg::Success) {
        return opened;
    }
    const MessageId result = apply(record);
    if (result != msg::Success) {
        Database_MapCode(library.dbRollbackLine(), kReportAllCodes, kContext, "dbRollbackLine");
        return result;
    }
    return Database_MapCode(library.dbCommitLine(), kCommitCodes, kContext, "dbCommitLine");
}
