// Record_Validate: tests a parsed TransferRecord field by field in a fixed order, stops at the
// first field that fails and returns that field's number, and fills the converted values.
#pragma once

#include <cstdint>

#include "base/cvtime.h"
#include "base/message_ids.h"
#include "record/transfer_record.h"

// 0 when the record may be applied; otherwise the number of the first failing field.
[[nodiscard]] MessageId Record_Validate(TransferRecord& record);

// The value tests of dates and times.
// YYYYMMDD, read as "%4d%2d%2d"; a real calendar date from 1970-01-01 to 9999-12-31, whatever
// the time zone.
bool Date_IsValid(const char* date);
// HHMM, each half read as atoi reads it; hour 0-23, minute 0-59.
bool Time_IsValid(const char* time);
// tmMakeTime of the date and time read at fixed positions; 0 unless the date has 8 and the time
// 4 characters.
TimeValue DateTime_Make(const char* date, const char* time);

// The value tests of the other fields; each returns whether the field passes. `action` is the
// record's action text; the tests that convert set `value` only as their rules say (the unchanged
// marker leaves it untouched).
bool Check_Action(const char* action);
bool Check_RecordType(const char* recordType);
bool Check_Name(const char* name);
bool Check_Text(const char* action, const char* text);
bool Check_AreaAccess(const char* action, const char* code, std::int16_t& value);
bool Check_IdType(const char* code, std::int16_t& value);
bool Check_IdNumber(const char* text, std::int32_t& value);
bool Check_PIN(const char* action, const char* text);
bool Check_Validity(const char* action, const char* code, std::int16_t& value);
bool Check_DateTime(const char* action, const char* date, const char* time, TimeValue& value);
