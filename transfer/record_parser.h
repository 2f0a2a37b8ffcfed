// Record_Parse: turns one data line of a transfer file into a TransferRecord.
//
// The line is split into comma-separated fields with optional double-quote quoting, its shape is
// tested for its record type, the fields are copied into the record's fixed-width text fields and
// the code fields are upper-cased. Only the shape and the length of each field are tested here;
// the values are tested by Record_Validate.
#pragma once

#include "base/message_ids.h"
#include "record/transfer_record.h"

// `line` is NUL-terminated, without its line end. 0 when the line has a valid shape and `record`
// holds its fields; otherwise msg::MalformedLine (malformed), msg::FieldRecordType (record type),
// or the number of a field longer than its record field (Record_FieldMessage; the last such field
// in line order). After a too-long field the record holds the line's other fields, not upper-cased.
[[nodiscard]] MessageId Record_Parse(const char* line, TransferRecord& record);
