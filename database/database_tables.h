// The supervisor check, opening and closing the tables of a Database, and the personnel list walk
// of the Delete dialog.
#pragma once

#include "base/message_ids.h"
#include "database/database.h"
#include "record/transfer_record.h"

// Returned by Delete_GetFirst and Delete_GetNext at the end of the list. Not a message number.
constexpr MessageId kDeleteListEnd = 9;

// 0 with isValid 1 for the supervisor's password; msg::FieldPassword with isValid 0 for a wrong
// one; msg::SelectFailed with isValid 0 (after one report) for any other failure. Needs no open
// table.
[[nodiscard]] MessageId Login_IsValidSupervisor(Database& database, const char* password,
                                                int& isValid);

// Opens the personnel list, the personnel table and the ID table, in this order, into the
// database's handles; msg::TablesOpenFailed at the first failure (what was opened stays open). 0
// when all three are open.
MessageId OpenAllTables(Database& database);

// Closes them in the same order; msg::TablesCloseFailed at the first failure. The handles keep
// their values.
MessageId CloseAllTables(Database& database);

// 0 with the person's name in record.name, recordType "P" and action "D"; kDeleteListEnd at the
// end of the list (record unchanged); msg::SelectFailed after one report on any other failure.
[[nodiscard]] MessageId Delete_GetFirst(Database& database, TransferRecord& record);
[[nodiscard]] MessageId Delete_GetNext(Database& database, TransferRecord& record);

// Makes the committed changes durable (dbFlush); 0, or msg::CommitFailed after one report.
[[nodiscard]] MessageId Database_Flush(Database& database);
