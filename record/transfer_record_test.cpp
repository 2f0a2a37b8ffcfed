/*
 * Checks that the table of text fields, the accessors built on it and the clearing routine agree
 * with the layout of the record structure. The expected names and widths are written out a second
 * time by hand, so a field that is moved, renamed or resized in the structure fails here instead
 * of silently shifting positions and message numbers. The tests share no state; each creates its
 * own record.
 */
#include "record/transfer_record.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(TransferRecordFields, TableMatchesTheRecordLayout) {
    struct Expected {
        const char* name;
        std::size_t width;
    };
    const Expected expected[kRecordTextFields] = {
        {"recordType", 1},   {"action", 1},          {"name", 20},           {"newName", 20},
        {"pcode", 20},       {"areaAccess1Code", 1}, {"areaAccess2Code", 1}, {"department", 20},
        {"accessLevel", 20}, {"userGroup", 20},      {"language", 20},       {"password", 20},
        {"comment", 240},    {"idTypeCode", 1},      {"idNumberText", 8},    {"pin", 4},
        {"validityCode", 1}, {"validFromDate", 8},   {"validFromTime", 4},   {"validToDate", 8},
        {"validToTime", 4},
    };
    // Running end of the fields seen so far. A field takes width + 1 bytes, so recordType puts
    // action at offset 2, and action puts name at 4.
    std::size_t nextOffset = 0;
    for (int position = 1; position <= kRecordTextFields; ++position) {
        const RecordFieldInfo& info = kRecordFields[position - 1];
        EXPECT_STREQ(info.fieldName, expected[position - 1].name);
        EXPECT_EQ(info.width, expected[position - 1].width) << info.fieldName;
        EXPECT_EQ(info.offset, nextOffset) << info.fieldName;  // in line order, without gaps
        nextOffset = info.offset + info.width + 1;
        EXPECT_EQ(Record_FieldMessage(position), 5392 + position);
    }
    EXPECT_EQ(Record_FieldMessage(1), msg::FieldRecordType);
    EXPECT_EQ(Record_FieldMessage(21), msg::FieldValidToTime);
    // The text fields add up to 463 bytes, so aligning the first 16-bit value leaves a gap of one
    // byte; hence "at most", not "equal".
    EXPECT_LE(nextOffset, offsetof(TransferRecord, areaAccess1));
}

TEST(TransferRecordFields, AccessorsReachTheNamedFields) {
    TransferRecord record{};
    // Both sides are char pointers, so addresses are compared. Comparing texts would prove
    // nothing, as all fields are empty here.
    EXPECT_EQ(Record_TextField(record, 1), record.recordType);
    EXPECT_EQ(Record_TextField(record, 3), record.name);
    EXPECT_EQ(Record_TextField(record, 13), record.comment);
    EXPECT_EQ(Record_TextField(record, 21), record.validToTime);
    const TransferRecord& constant = record;
    EXPECT_EQ(Record_TextField(constant, 16), constant.pin);
}

TEST(RecordClear, EmptiesEveryFieldAndZeroesEveryValue) {
    TransferRecord record;
    // Without this fill, a field that Record_Clear skipped could pass by chance.
    std::memset(&record, 'x', sizeof record);
    Record_Clear(record);
    for (int position = 1; position <= kRecordTextFields; ++position) {
        const char* field = Record_TextField(record, position);
        const std::size_t room = kRecordFields[position - 1].width + 1;
        EXPECT_EQ(std::string(field, room), std::string(room, '\0'))
            << kRecordFields[position - 1].fieldName;
    }
    EXPECT_EQ(record.areaAccess1, 0);
    EXPECT_EQ(record.areaAccess2, 0);
    EXPECT_EQ(record.idType, 0);
    EXPECT_EQ(record.idNumber, 0);
    EXPECT_EQ(record.validity, 0);
    EXPECT_EQ(record.validFrom, 0u);
    EXPECT_EQ(record.validTo, 0u);

    const TransferRecord created{};
    EXPECT_EQ(
        std::memcmp(&created.recordType, &record.recordType, offsetof(TransferRecord, areaAccess1)),
        0);
}

}  // namespace
