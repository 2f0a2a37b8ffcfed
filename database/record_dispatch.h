// Record dispatch: applies one validated TransferRecord to the database.
//
// Each routine chooses by recordType which personnel and ID operations run, in which order, and
// where a pending edit is dropped. The result is 0 when every step succeeded, else the number of
// the first step that failed. A recordType other than "C", "I" or "P" yields msg::FieldRecordType
// at once, with no library call. The routines undo nothing themselves: their callers run them
// through Record_ApplyLine (line_transaction.h), which undoes every change of a record whose step
// failed.
#pragma once

#include "base/message_ids.h"
#include "database/database.h"
#include "record/transfer_record.h"

[[nodiscard]] MessageId Record_Add(Database& database, TransferRecord& record);
[[nodiscard]] MessageId Record_Update(Database& database, TransferRecord& record);
[[nodiscard]] MessageId Record_Delete(Database& database, TransferRecord& record);
