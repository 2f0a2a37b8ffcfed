// The personnel operations: select a person by name, copy a record's person fields into the
// personnel table's edit buffer, store, delete, or drop the pending edit.
//
// Every call goes to the database's library with its personnelTable as the handle. Each routine
// turns the library's code into a MessageId and reports the codes it does not expect through
// dbReportError (context "ZAL:<routine>"); a report never changes the result. No routine keeps
// state.
#pragma once

#include "base/message_ids.h"
#include "database/database.h"
#include "record/transfer_record.h"

// prSelectByName with `name`: 0; msg::SelectBusy busy; msg::FieldName name not accepted;
// msg::PersonNotFound no such person; msg::SelectFailed after a report for any other code.
[[nodiscard]] MessageId Personnel_Select(Database& database, const TransferRecord& record);

// The setters of a new person, in order, stopping at the first failure (the fields set before it
// stay in the edit buffer). With an empty userGroup, neither the user group, the language nor the
// password is set.
[[nodiscard]] MessageId Personnel_SetAddFields(Database& database, const TransferRecord& record);

// The setters of a changed person, in order, stopping at the first failure. A field holding
// exactly "&" keeps its stored value; the name set is newName.
[[nodiscard]] MessageId Personnel_SetUpdateFields(Database& database, const TransferRecord& record);

// The commits: 0; msg::CommitBusy busy; msg::CommitConflict (after one report) changed since the
// select; msg::CommitFailed after a report for any other code.
[[nodiscard]] MessageId Personnel_Add(Database& database);
[[nodiscard]] MessageId Personnel_Update(Database& database);
[[nodiscard]] MessageId Personnel_Delete(Database& database);

// Drops the pending edit; a failure is only reported.
void Personnel_Cancel(Database& database);
