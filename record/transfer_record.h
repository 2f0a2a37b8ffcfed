// TransferRecord: one request of a transfer file.
//
// A plain structure: 21 fixed-width text fields in line order, then the 7 values that validation
// converts from some of them. A text field of width W occupies W+1 bytes and is NUL-terminated at
// all times. Characters are single Windows-1252 bytes and are never converted.
//
// The header has no link dependency, so the database routines can read and fill records too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cvtime.h"
#include "base/message_ids.h"

struct TransferRecord {
    char recordType[1 + 1];       // "C" person with one ID, "P" person, "I" ID. Upper case.
    char action[1 + 1];           // "A" add, "D" delete, "I" ignore, "U" update. Upper case.
    char name[20 + 1];            // the person's name, the key; in an "I" line the ID's owner
    char newName[20 + 1];         // the person's new name (updates)
    char pcode[20 + 1];           // personnel code
    char areaAccess1Code[1 + 1];  // "A", "D" or "I". Upper case.
    char areaAccess2Code[1 + 1];  // "A", "D" or "I". Upper case.
    char department[20 + 1];      // department name
    char accessLevel[20 + 1];     // access level name
    char userGroup[20 + 1];       // user group name
    char language[20 + 1];        // language name
    char password[20 + 1];        // the person's password (never logged by the system itself)
    char comment[240 + 1];        // free comment
    char idTypeCode[1 + 1];       // one digit
    char idNumberText[8 + 1];     // decimal digits
    char pin[4 + 1];              // digits, or "FFFF" / "FFFE". Upper case.
    char validityCode[1 + 1];     // "0" or "1"
    char validFromDate[8 + 1];    // YYYYMMDD
    char validFromTime[4 + 1];    // HHMM
    char validToDate[8 + 1];      // YYYYMMDD
    char validToTime[4 + 1];      // HHMM

    std::int16_t areaAccess1;  // from areaAccess1Code: "A" 1, "D" 0, "I" 2
    std::int16_t areaAccess2;  // from areaAccess2Code, same mapping
    std::int16_t idType;       // 0, 1, 2, 3, 4 or 6
    std::int32_t idNumber;     // 0 to 99,999,999
    std::int16_t validity;     // 0 or 1
    TimeValue validFrom;       // start of the validity period; 0 = none given
    TimeValue validTo;         // end of the validity period; 0 = none given
};

// Number of text fields; position p (1-based) owns the MessageId msg::MalformedLine + p.
constexpr int kRecordTextFields = 21;

// Describes text field `position` (1 to 21) of a record.
struct RecordFieldInfo {
    const char* fieldName;  // the field's name as the record declares it
    std::size_t offset;     // offset of the field's first byte in TransferRecord
    std::size_t width;      // at most this many characters; the field occupies width + 1 bytes.
                            // A longer line value is never cut: the parser rejects the line.
};

inline constexpr RecordFieldInfo kRecordFields[kRecordTextFields] = {
#define ZAL_RECORD_FIELD(f) \
    { #f, offsetof(TransferRecord, f), sizeof(TransferRecord::f) - 1 }
    ZAL_RECORD_FIELD(recordType),
    ZAL_RECORD_FIELD(action),
    ZAL_RECORD_FIELD(name),
    ZAL_RECORD_FIELD(newName),
    ZAL_RECORD_FIELD(pcode),
    ZAL_RECORD_FIELD(areaAccess1Code),
    ZAL_RECORD_FIELD(areaAccess2Code),
    ZAL_RECORD_FIELD(department),
    ZAL_RECORD_FIELD(accessLevel),
    ZAL_RECORD_FIELD(userGroup),
    ZAL_RECORD_FIELD(language),
    ZAL_RECORD_FIELD(password),
    ZAL_RECORD_FIELD(comment),
    ZAL_RECORD_FIELD(idTypeCode),
    ZAL_RECORD_FIELD(idNumberText),
    ZAL_RECORD_FIELD(pin),
    ZAL_RECORD_FIELD(validityCode),
    ZAL_RECORD_FIELD(validFromDate),
    ZAL_RECORD_FIELD(validFromTime),
    ZAL_RECORD_FIELD(validToDate),
    ZAL_RECORD_FIELD(validToTime),
#undef ZAL_RECORD_FIELD
};

// The text field at `position` (1 to 21).
inline char* Record_TextField(TransferRecord& record, int position) {
    return reinterpret_cast<char*>(&record) + kRecordFields[position - 1].offset;
}
inline const char* Record_TextField(const TransferRecord& record, int position) {
    return reinterpret_cast<const char*>(&record) + kRecordFields[position - 1].offset;
}

// The MessageId of text field `position`.
constexpr MessageId Record_FieldMessage(int position) {
    return static_cast<MessageId>(msg::MalformedLine + position);
}

// Makes every text field empty and every converted value 0. A record is created in this state.
inline void Record_Clear(TransferRecord& record) {
    record = TransferRecord{};
}
