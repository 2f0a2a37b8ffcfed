// The ID operations: select an ID by number and type, check that it belongs to the record's
// person, copy a record's ID fields into the ID table's edit buffer, store, delete, or drop the
// pending edit.
//
// Every call goes to the database's library with its idTable as the handle. Each routine turns
// the library's code into a MessageId and reports the codes it does not expect through
// dbReportError (context "ZAL:<routine>"); a report never changes the result. No routine keeps
// state.
#pragma once

#include "base/message_ids.h"
#include "database/database.h"
#include "record/transfer_record.h"

// idSelectByNumberAndType with idNumber and idType: 0; msg::SelectBusy busy; msg::FieldIdNumber not
// accepted; msg::IdNotFound no such ID; msg::SelectFailed after a report for any other code.
[[nodiscard]] MessageId PersonnelID_Select(Database& database, const TransferRecord& record);

// 0 when the owner of the ID in the edit buffer is exactly `name` (byte for byte, case-sensitive),
// else msg::IdOwnedByOther. Never reports.
[[nodiscard]] MessageId PersonnelID_CheckOwner(Database& database, const TransferRecord& record);

// The setters of a new ID (owner, type, number, PIN, validity, period), stopping at the first
// failure. A validFrom or validTo of 0 is replaced, in the record, by the library's default for
// the new ID before the period is set.
[[nodiscard]] MessageId PersonnelID_SetAddFields(Database& database, TransferRecord& record);

// The owner check, then PIN, validity and period of a changed ID, stopping at the first failure.
// A field holding exactly "&" keeps its stored value; a date or time marker makes the record's
// validFrom or validTo the stored value. The period is always set.
[[nodiscard]] MessageId PersonnelID_SetUpdateFields(Database& database, TransferRecord& record);

// The commits: 0; msg::CommitBusy busy; msg::CommitConflict (after one report) changed since the
// select; msg::CommitFailed after a report for any other code.
[[nodiscard]] MessageId PersonnelID_Add(Database& database);
[[nodiscard]] MessageId PersonnelID_Update(Database& database);
[[nodiscard]] MessageId PersonnelID_Delete(Database& database);

// Drops the pending edit; a failure is only reported.
void PersonnelID_Cancel(Database& database);
