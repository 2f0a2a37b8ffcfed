// Applying a record as one line of the database library: every change that it makes is kept, or
// none. The transfer run applies each data line this way, and the Delete dialog and zal-cli delete
// each person, so that a part that fails (the ID part of a "C" line, say) leaves nothing of the
// parts before it behind, and a lock that another program holds is waited for.
#pragma once

#include "base/message_ids.h"
#include "database/database.h"
#include "record/transfer_record.h"

// One of Record_Add, Record_Update and Record_Delete.
using RecordApply = MessageId (*)(Database& database, TransferRecord& record);

// Opens a line (dbBeginLine) of the database's library, runs `apply` on `record` in it, then keeps
// the line (dbCommitLine) when `apply` returned 0, else undoes it (dbRollbackLine). The result is
// `apply`'s, or:
// - when the line cannot be opened: msg::CommitBusy for dbcode::Busy, else msg::CommitFailed after
// one report; `apply` does not
//   run;
// - when it cannot be kept: msg::CommitBusy for dbcode::Busy, msg::CommitConflict for
// dbcode::Changed (reported), else msg::CommitFailed after one
//   report; nothing of the line is kept.
// A failed rollback is reported and leaves the result as it is. Reports go under
// "ZAL:Record_ApplyLine".
//
// With `journal`, the run journal's progress (dbRunProgress) is written in the line after `apply`
// succeeded and before the commit, so the journal says that the line is done exactly when its
// changes are kept. When that write fails the line is undone and the result is
// msg::JournalFailed (reported once).
[[nodiscard]] MessageId Record_ApplyLine(Database& database, RecordApply apply,
                                         TransferRecord& record, const DbRun* journal = nullptr);
