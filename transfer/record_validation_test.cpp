/*
 * Checks the validator in two ways: through whole records, where the number returned must name the
 * first failing field, and through the single value tests for dates, times and converted codes.
 * Most records are built directly from a table of texts, without the parser, so they can hold
 * texts that the parser would have changed, such as a lower-case action. Tests on the fixture run
 * in a fixed time zone and may switch to others, and the fixture restores the process's own zone
 * afterwards. The zone loops show that validity and stored times do not depend on it.
 */
#include "transfer/record_validation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "transfer/record_parser.h"

namespace {

// Sets the process's time zone for one test and puts the old one back.
class ZoneGuard {
  public:
    // The old value is copied into a string before Use runs, because setenv may change or free the
    // text that getenv points to.
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
        }
        Use(zone);
    }
    // A variable that was not set is removed again and not set to an empty text, since the C
    // library treats the two differently.
    ~ZoneGuard() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // Saves nothing, so a test that calls it directly needs a living ZoneGuard, here the
    // fixture's, to undo the change. The 1 makes setenv replace an existing value.
    static void Use(const char* zone) {
        setenv("TZ", zone, 1);
        // Makes the C library take over the new TZ at once; not every time function reads the
        // variable by itself.
        tzset();
    }

  private:
    // Empty when TZ was not set at construction, which differs from a TZ set to an empty text.
    std::optional<std::string> saved_;
};

// Record field positions, for the tables.
enum Field {
    // The numbers are used as they are by Record_TextField and, less 1, as an index into
    // kRecordFields, so they must follow the record's field order.
    kType = 1,
    kAction = 2,
    kName = 3,
    kNewName = 4,
    kPcode = 5,
    kArea1 = 6,
    kArea2 = 7,
    kDepartment = 8,
    kAccessLevel = 9,
    kUserGroup = 10,
    kLanguage = 11,
    kPassword = 12,
    kComment = 13,
    kIdType = 14,
    kIdNumber = 15,
    kPin = 16,
    kValidity = 17,
    kFromDate = 18,
    kFromTime = 19,
    kToDate = 20,
    kToTime = 21,
};

// A valid "C" add, as the parser leaves it, with `changes` applied.
TransferRecord MakeRecord(const std::map<int, std::string>& changes = {}) {
    // Every field is valid for an add, so a failure in a test comes from its own changes. The map
    // lets a change replace the default at the same position.
    std::map<int, std::string> values = {
        {kType, "C"},          {kAction, "A"},         {kName, "Smith"},
        {kNewName, ""},        {kPcode, "PC1"},        {kArea1, "A"},
        {kArea2, "D"},         {kDepartment, "Sales"}, {kAccessLevel, "Level 1"},
        {kUserGroup, "Staff"}, {kLanguage, "English"}, {kPassword, "secret"},
        {kComment, "comment"}, {kIdType, "1"},         {kIdNumber, "12345678"},
        {kPin, "1234"},        {kValidity, "1"},       {kFromDate, "20240101"},
        {kFromTime, "0800"},   {kToDate, "20241231"},  {kToTime, "1700"},
    };
    for (const auto& [position, value] : changes) {
        values[position] = value;
    }
    TransferRecord record{};
    for (const auto& [position, value] : values) {
        // strncpy writes no NUL after a value that fills the width, as the eight characters of a
        // date do; the zeroed record supplies it. A longer value would be cut here without notice,
        // so overlong texts are a matter for the parser's tests. Codes are copied as written,
        // without upper-casing.
        std::strncpy(Record_TextField(record, position), value.c_str(),
                     kRecordFields[position - 1].width);
    }
    return record;
}

class RecordValidationTest : public ::testing::Test {
  protected:
    // A zone eight hours west of UTC without summer time. It is a member, so it is set before each
    // test body and undone after it, even when an assertion ends the test early.
    ZoneGuard zone{"PST8"};
};

struct ValidateCase {
    const char* title;
    // Record position -> text, laid over the valid "C" add of MakeRecord.
    std::map<int, std::string> changes;
    MessageId result;
};

// Mostly one field is broken per case, so the number must be that field's own. Cases with two
// broken fields fix the order of the tests: the person's part before the ID's, the start before
// the end. For a date and time pair the number depends on the date alone: a valid date with an
// empty or "&" time blames the time, and any pair without a valid date blames the date.
TEST_F(RecordValidationTest, FailureNumbers) {
    const ValidateCase cases[] = {
        {"valid C add", {}, msg::Success},
        {"empty action", {{kAction, ""}}, msg::FieldAction},
        {"unknown action", {{kAction, "X"}}, msg::FieldAction},
        {"lower-case action", {{kAction, "a"}}, msg::FieldAction},
        {"empty type", {{kType, ""}}, msg::FieldRecordType},
        {"unknown type", {{kType, "X"}}, msg::FieldRecordType},
        {"empty name", {{kName, ""}}, msg::FieldName},
        {"name with &", {{kName, "Sm&th"}}, msg::FieldName},
        {"name & in an update", {{kAction, "U"}, {kName, "&"}}, msg::FieldName},
        {"name with ~ in a delete", {{kAction, "D"}, {kName, "~x"}}, msg::FieldName},
        {"newName & in an add", {{kNewName, "&"}}, msg::FieldNewName},
        {"newName & in an update", {{kAction, "U"}, {kNewName, "&"}}, msg::Success},
        {"newName with & in an update", {{kAction, "U"}, {kNewName, "a&b"}}, msg::FieldNewName},
        {"pcode with ~", {{kPcode, "P~1"}}, msg::FieldPcode},
        {"empty area access 1", {{kArea1, ""}}, msg::FieldAreaAccess1},
        {"empty area access 2 in an update", {{kAction, "U"}, {kArea2, ""}}, msg::FieldAreaAccess2},
        {"area access &", {{kArea1, "&"}}, msg::FieldAreaAccess1},
        {"area access & in an update", {{kAction, "U"}, {kArea1, "&"}}, msg::Success},
        {"area access X", {{kArea2, "X"}}, msg::FieldAreaAccess2},
        {"department with &", {{kDepartment, "R&D"}}, msg::FieldDepartment},
        {"access level &", {{kAccessLevel, "&"}}, msg::FieldAccessLevel},
        {"user group ~", {{kUserGroup, "~"}}, msg::FieldUserGroup},
        {"language with &", {{kLanguage, "E&"}}, msg::FieldLanguage},
        {"password never tested", {{kPassword, "&~"}}, msg::Success},
        {"password & in an add", {{kPassword, "&"}}, msg::Success},
        {"comment with &", {{kComment, "this & that"}}, msg::FieldComment},
        {"comment & in an update", {{kAction, "U"}, {kComment, "&"}}, msg::Success},
        {"ID type 5", {{kIdType, "5"}}, msg::FieldIdType},
        {"ID type empty", {{kIdType, ""}}, msg::FieldIdType},
        {"ID type & in an update", {{kAction, "U"}, {kIdType, "&"}}, msg::FieldIdType},
        {"ID type 6", {{kIdType, "6"}}, msg::Success},
        {"ID number empty", {{kIdNumber, ""}}, msg::FieldIdNumber},
        {"ID number empty in an update", {{kAction, "U"}, {kIdNumber, ""}}, msg::FieldIdNumber},
        {"ID number not numeric", {{kIdNumber, "12a4"}}, msg::FieldIdNumber},
        {"ID number with a sign", {{kIdNumber, "-1"}}, msg::FieldIdNumber},
        {"ID number & in an update", {{kAction, "U"}, {kIdNumber, "&"}}, msg::FieldIdNumber},
        {"PIN FFFD", {{kPin, "FFFD"}}, msg::FieldPin},
        {"PIN & in an add", {{kPin, "&"}}, msg::FieldPin},
        {"PIN with a letter", {{kPin, "12A"}}, msg::FieldPin},
        {"PIN with a blank", {{kPin, "12 "}}, msg::FieldPin},
        {"PIN FFFF", {{kPin, "FFFF"}}, msg::Success},
        {"PIN FFFE", {{kPin, "FFFE"}}, msg::Success},
        {"PIN empty", {{kPin, ""}}, msg::Success},
        {"PIN & in an update", {{kAction, "U"}, {kPin, "&"}}, msg::Success},
        {"validity empty in an update", {{kAction, "U"}, {kValidity, ""}}, msg::FieldValidity},
        {"validity 2", {{kValidity, "2"}}, msg::FieldValidity},
        {"validity & in an add", {{kValidity, "&"}}, msg::FieldValidity},
        {"validity & in an update", {{kAction, "U"}, {kValidity, "&"}}, msg::Success},
        {"empty start pair in an add", {{kFromDate, ""}, {kFromTime, ""}}, msg::Success},
        {"start date without time", {{kFromTime, ""}}, msg::FieldValidFromTime},
        {"start time without date", {{kFromDate, ""}}, msg::FieldValidFromDate},
        {"empty start pair in an update",
         {{kAction, "U"}, {kFromDate, ""}, {kFromTime, ""}},
         msg::FieldValidFromDate},
        {"marker pair in an update",
         {{kAction, "U"}, {kFromDate, "&"}, {kFromTime, "&"}},
         msg::Success},
        {"marker pair in an add", {{kFromDate, "&"}, {kFromTime, "&"}}, msg::FieldValidFromDate},
        {"marker date, valid time", {{kAction, "U"}, {kFromDate, "&"}}, msg::FieldValidFromDate},
        {"valid date, marker time", {{kAction, "U"}, {kFromTime, "&"}}, msg::FieldValidFromTime},
        {"hour 24", {{kFromTime, "2400"}}, msg::FieldValidFromTime},
        {"minute 60", {{kFromTime, "0060"}}, msg::FieldValidFromTime},
        {"30 February", {{kFromDate, "20240230"}}, msg::FieldValidFromDate},
        {"31 April", {{kFromDate, "20240431"}}, msg::FieldValidFromDate},
        {"29 February outside a leap year", {{kFromDate, "20230229"}}, msg::FieldValidFromDate},
        {"end date invalid", {{kToDate, "20241232"}}, msg::FieldValidToDate},
        {"end time invalid", {{kToTime, "1760"}}, msg::FieldValidToTime},
        {"end pair empty in an add", {{kToDate, ""}, {kToTime, ""}}, msg::Success},
        {"both periods invalid: the start's number",
         {{kFromDate, "20240230"}, {kToDate, "20240230"}},
         msg::FieldValidFromDate},
        {"both times invalid: the start's number",
         {{kFromTime, "2400"}, {kToDate, "x"}},
         msg::FieldValidFromTime},
        {"person's fields before the ID's", {{kComment, "&"}, {kIdType, "5"}}, msg::FieldComment},
    };
    for (const ValidateCase& c : cases) {
        // A new record for each case, because the validator writes converted values into it.
        TransferRecord record = MakeRecord(c.changes);
        EXPECT_EQ(Record_Validate(record), c.result) << c.title;
    }
}

// The action decides how far the tests go. Ignore stops right after the action, even with an
// unknown type. A delete stops after the name for "P" and "C", so a "C" delete never reaches the
// ID, while an "I" delete goes on through the ID type and number.
TEST_F(RecordValidationTest, WhatIsTestedDependsOnTypeAndAction) {
    // Both sets break two fields, so the loops below also show that newName is tested before area
    // access and the PIN before the start date.
    const std::map<int, std::string> personBroken = {{kNewName, "&"}, {kArea1, ""}};
    const std::map<int, std::string> idBroken = {{kPin, "x"}, {kFromDate, "bad"}};
    const ValidateCase cases[] = {
        {"ignore passes anything",
         {{kAction, "I"}, {kType, "X"}, {kName, ""}, {kIdType, "5"}},
         msg::Success},
        {"P delete tests only the name",
         {{kType, "P"}, {kAction, "D"}, {kNewName, "&"}},
         msg::Success},
        {"C delete ignores the ID",
         {{kAction, "D"}, {kIdType, "5"}, {kIdNumber, ""}},
         msg::Success},
        {"I delete tests the ID type",
         {{kType, "I"}, {kAction, "D"}, {kIdType, "5"}},
         msg::FieldIdType},
        {"I delete tests the ID number",
         {{kType, "I"}, {kAction, "D"}, {kIdNumber, "x"}},
         msg::FieldIdNumber},
        {"I delete ignores the rest", {{kType, "I"}, {kAction, "D"}, {kPin, "x"}}, msg::Success},
        {"P add ignores the ID fields",
         {{kType, "P"}, {kPin, "x"}, {kFromDate, "bad"}},
         msg::Success},
        {"I add ignores the person's fields",
         {{kType, "I"}, {kNewName, "&"}, {kArea1, ""}},
         msg::Success},
    };
    for (const ValidateCase& c : cases) {
        TransferRecord record = MakeRecord(c.changes);
        EXPECT_EQ(Record_Validate(record), c.result) << c.title;
    }
    // The same broken person fields must fail for both types that carry them; the "I" add above
    // passes with them.
    for (const char* type : {"P", "C"}) {
        auto changes = personBroken;
        changes[kType] = type;
        TransferRecord record = MakeRecord(changes);
        EXPECT_EQ(Record_Validate(record), msg::FieldNewName) << type;
    }
    for (const char* type : {"I", "C"}) {
        auto changes = idBroken;
        changes[kType] = type;
        TransferRecord record = MakeRecord(changes);
        EXPECT_EQ(Record_Validate(record), msg::FieldPin) << type;
    }
}

TEST_F(RecordValidationTest, FillsTheConvertedValues) {
    TransferRecord record = MakeRecord({{kArea1, "I"}, {kIdType, "6"}, {kIdNumber, "00000042"}});
    ASSERT_EQ(Record_Validate(record), msg::Success);
    EXPECT_EQ(record.areaAccess1, 2);
    EXPECT_EQ(record.areaAccess2, 0);
    EXPECT_EQ(record.idType, 6);
    // Leading zeros are plain digits: "00000042" is read as decimal 42.
    EXPECT_EQ(record.idNumber, 42);
    EXPECT_EQ(record.validity, 1);
    // The arguments run day, month, year, hour, minute, second, whereas the record's text has the
    // year first.
    EXPECT_EQ(record.validFrom, tmMakeTime(1, 1, 2024, 8, 0, 0));
    EXPECT_EQ(record.validTo, tmMakeTime(31, 12, 2024, 17, 0, 0));

    // In an add, an empty validity and an empty date and time pair are accepted and stored as 0.
    record = MakeRecord({{kValidity, ""}, {kToDate, ""}, {kToTime, ""}, {kArea1, "A"}});
    ASSERT_EQ(Record_Validate(record), msg::Success);
    EXPECT_EQ(record.areaAccess1, 1);
    EXPECT_EQ(record.validity, 0);
    EXPECT_EQ(record.validTo, 0u);
    EXPECT_EQ(record.idNumber, 12345678);

    // In an update each field is judged by itself, and a marker leaves its value at 0.
    record =
        MakeRecord({{kAction, "U"}, {kPin, "&"}, {kArea2, "&"}, {kToDate, "&"}, {kToTime, "&"}});
    ASSERT_EQ(Record_Validate(record), msg::Success);
    EXPECT_EQ(record.validity, 1);
    EXPECT_EQ(record.areaAccess2, 0);
    EXPECT_EQ(record.validTo, 0u);
    EXPECT_NE(record.validFrom, 0u);

    // Ignore and delete convert nothing beyond what they test.
    record = MakeRecord({{kAction, "I"}});
    ASSERT_EQ(Record_Validate(record), msg::Success);
    // The record's texts hold a valid number and area code, so zeros show that validation returned
    // before converting them.
    EXPECT_EQ(record.idNumber, 0);
    EXPECT_EQ(record.areaAccess1, 0);
    record = MakeRecord({{kAction, "D"}, {kType, "I"}});
    ASSERT_EQ(Record_Validate(record), msg::Success);
    EXPECT_EQ(record.idType, 1);
    EXPECT_EQ(record.idNumber, 12345678);
    // The texts are "1" and a valid start, so these zeros come from the delete returning after the
    // ID number.
    EXPECT_EQ(record.validity, 0);
    EXPECT_EQ(record.validFrom, 0u);
}

// Joins both steps as a real line passes through them. The first line is valid only because the
// parser turns u into U and ffff into FFFF.
TEST_F(RecordValidationTest, ParsedLinesWithLowerCaseCodesPass) {
    TransferRecord record{};
    ASSERT_EQ(Record_Parse("i,u,Smith,6,99999999,ffff,&,&,&,20380118,2359", record), msg::Success);
    EXPECT_EQ(Record_Validate(record), msg::Success);
    EXPECT_EQ(record.idType, 6);
    EXPECT_EQ(record.idNumber, 99999999);
    // The password &~ passes untested and the empty texts are allowed, so the first failure is the
    // PIN: FFFD is neither all digits nor one of the two accepted letter codes.
    ASSERT_EQ(Record_Parse("c,a,Smith,,,a,i,,,,,&~,,0,1,fffd,,,,,", record), msg::Success);
    EXPECT_EQ(Record_Validate(record), msg::FieldPin);
}

struct TextCase {
    // Serves for dates and times alike; each table is passed to its own test function.
    const char* text;
    bool valid;
};

// Signs and blanks can stand in for leading zeros as long as both ways of reading agree:
// "2024+1+5" gives 2024, 1, 5 either way. A sign counts towards the width, so "+2024011" is read
// as year 202, month 40, day 11 and refused. The year 2000 has a 29 February and 2100 has none, by
// the rule for centuries.
TEST_F(RecordValidationTest, DateIsValid) {
    const TextCase cases[] = {
        {"20240101", true},
        {"19700101", true},
        {"19691231", false},
        {"20380118", true},
        {"20380119", true},
        {"20390615", true},
        {"21001231", true},
        {"99991231", true},
        {"00000101", false},
        {"20000229", true},
        {"20010229", false},
        {"21000229", false},
        {"20241301", false},
        {"20240001", false},
        {"20240100", false},
        {"20240431", false},
        {"20240430", true},
        {"2024011", false},
        {"202401011", false},
        {"", false},
        {"2024+1+5", true},
        {"2024 1 5", true},
        {"20241 5 ", true},
        {"2024-1-5", false},
        {"+2024011", false},
        {"abcdefgh", false},
        {"2024ab01", false},
        {"20240a01", false},
        {"&", false},
        // "%4d%2d%2d" reads 2024-12-03, the fixed positions 2024-01-23: refused.
        {"2024 123", false},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(Date_IsValid(c.text), c.valid) << c.text;
    }
}

// West and east of UTC, the zones furthest from it both ways, with and without summer time, in
// both hemispheres, and a zone whose summer time used to start at midnight.
const char* const kZones[] = {
    "UTC0",
    "PST8",
    "JST-9",
    "Etc/GMT+12",
    "Pacific/Kiritimati",
    "Europe/Berlin",
    "America/New_York",
    "Australia/Sydney",
    "America/Sao_Paulo",
    "Asia/Kolkata",
};

// The rule: "%4d%2d%2d", a real calendar date (normalised without a zone, by timegm, and compared),
// and a year from 1970 to 9999.
bool DateIsValidByCalendar(const char* date) {
    int year, month, day;
    // The length is tested first because sscanf would ignore characters after the third number;
    // fewer than three numbers also make the date invalid.
    if (std::strlen(date) != 8 || std::sscanf(date, "%4d%2d%2d", &year, &month, &day) != 3) {
        return false;
    }
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    // Called for its effect on `parts`, not for its result: a day that does not exist is moved to
    // a real one. 30 February 2024 becomes 1 March, so the month no longer matches the one read
    // and the date is refused.
    timegm(&parts);
    return year >= 1970 && year <= 9999 && parts.tm_year == year - 1900 &&
           parts.tm_mon == month - 1 && parts.tm_mday == day;
}

TEST_F(RecordValidationTest, DateIsValidIsTheCalendarInEveryZone) {
    // The bands cover both sides of the first valid year, 1970, the end of 32-bit time in 2038,
    // the century 2100 without a leap day, and the years up to the last valid one.
    const int yearBands[][2] = {{1967, 1971}, {2036, 2041}, {2099, 2101}, {9997, 9999}};
    for (const char* zone : kZones) {
        ZoneGuard::Use(zone);
        for (const auto& band : yearBands) {
            for (int year = band[0]; year <= band[1]; ++year) {
                // Months 0 and 13 and days 0 and 32 lie just outside the calendar, so each limit
                // is crossed by one. The 17 years give 7854 dates per zone.
                for (int month = 0; month <= 13; ++month) {
                    for (int day = 0; day <= 32; ++day) {
                        char date[16];
                        std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
                        // Stops at the first difference, as one wrong rule would otherwise print
                        // thousands of lines.
                        ASSERT_EQ(Date_IsValid(date), DateIsValidByCalendar(date))
                            << zone << " " << date;
                    }
                }
            }
        }
    }
}

// Whole ID lines with periods far ahead, in every zone: the time values are the wall-clock
// minutes as written, whatever the zone.
TEST_F(RecordValidationTest, PeriodsUpTo9999PassInEveryZone) {
    // The expected values are computed once, in the fixture's zone, before the loop changes it.
    // Comparing them in every zone therefore tests that tmMakeTime itself ignores the zone. Where
    // validation fails, validTo is expected to keep the 0 of the new record.
    const struct {
        const char* fromDate;
        const char* toDate;
        const char* toTime;
        MessageId result;
        TimeValue validTo;
    } cases[] = {
        {"20240101", "20400101", "0000", msg::Success, tmMakeTime(1, 1, 2040, 0, 0, 0)},
        {"20390301", "21000228", "1200", msg::Success, tmMakeTime(28, 2, 2100, 12, 0, 0)},
        {"99991231", "99991231", "2359", msg::Success, tmMakeTime(31, 12, 9999, 23, 59, 0)},
        {"19700101", "19700101", "0000", msg::Success, tmMakeTime(1, 1, 1970, 0, 0, 0)},
        {"20240101", "21000229", "0000", msg::FieldValidToDate, 0},
        {"19691231", "20400101", "0000", msg::FieldValidFromDate, 0},
        {"20240101", "19691231", "2359", msg::FieldValidToDate, 0},
    };
    for (const char* zone : kZones) {
        ZoneGuard::Use(zone);
        for (const auto& c : cases) {
            // The start time stays at 0800 from the defaults. Start and end are judged separately,
            // so an end at 0000 on the day of the start passes.
            TransferRecord record = MakeRecord(
                {{kType, "I"}, {kFromDate, c.fromDate}, {kToDate, c.toDate}, {kToTime, c.toTime}});
            EXPECT_EQ(Record_Validate(record), c.result) << zone << " " << c.toDate;
            EXPECT_EQ(record.validTo, c.validTo) << zone << " " << c.toDate;
        }
    }
    // Breaking the last accepted minute down again must give the same year, which shows that
    // TimeValue can hold it.
    EXPECT_EQ(tmBreakTime(DateTime_Make("99991231", "2359")).year, 9999);
}

TEST_F(RecordValidationTest, RealDatesPassInZonesWithOddRules) {
    // Days that a zone's clock shows oddly are still calendar days: Irish winter time is the
    // zone's summer time, so mktime would move a winter midnight given as standard time back into
    // the day before; Samoa and Kiribati skipped a day.
    const struct {
        const char* zone;
        const char* date;
    } cases[] = {
        {"Europe/Dublin", "20240115"},
        {"Europe/Dublin", "20240715"},
        {"Pacific/Apia", "20111230"},
        {"Pacific/Kiritimati", "19941231"},
    };
    for (const auto& c : cases) {
        ZoneGuard::Use(c.zone);
        EXPECT_TRUE(Date_IsValid(c.date)) << c.zone << " " << c.date;
        // The counterpart in the same zone: accepting the odd days must not come from accepting
        // every day.
        EXPECT_FALSE(Date_IsValid("20240230")) << c.zone;
    }
}

// Each half is read as atoi would read it, so text without digits counts as 0: "ab12" is 00:12,
// and "1a30" is 01:30. "-059" passes because minus 0 is 0, while "-1-1" gives negative values. The
// length must be exactly 4.
TEST_F(RecordValidationTest, TimeIsValid) {
    const TextCase cases[] = {
        {"0000", true},   {"2359", true}, {"2400", false}, {"0060", false}, {"123", false},
        {"12345", false}, {"", false},    {" 9 5", true},  {"ab12", true},  {"1a30", true},
        {"-1-1", false},  {"+1+1", true}, {"-059", true},  {"&", false},    {"99aa", false},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(Time_IsValid(c.text), c.valid) << c.text;
    }
}

// Needs no fixture, since both sides of each comparison are computed in the same zone. Blanks
// count as part of a fixed position, so " 9 5" is 09:05; one character too few in either text
// gives 0.
TEST(DateTimeMake, ReadsFixedPositions) {
    EXPECT_EQ(DateTime_Make("20240101", "0800"), tmMakeTime(1, 1, 2024, 8, 0, 0));
    EXPECT_EQ(DateTime_Make("20380119", "0315"), tmMakeTime(19, 1, 2038, 3, 15, 0));
    EXPECT_EQ(DateTime_Make("2024 1 5", " 9 5"), tmMakeTime(5, 1, 2024, 9, 5, 0));
    EXPECT_EQ(DateTime_Make("2024010", "0800"), 0u);
    EXPECT_EQ(DateTime_Make("20240101", "080"), 0u);
}

TEST(ValueTests, ConvertOnlyWhatTheyAccept) {
    // 7 is a value that no code converts to, so finding it again means that nothing was written.
    std::int16_t value = 7;
    EXPECT_TRUE(Check_AreaAccess("U", "&", value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(Check_AreaAccess("A", "AA", value));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(Check_Validity("U", "&", value));
    EXPECT_EQ(value, 7);
    // An accepted empty validity does write: in an add it means 0, unlike the marker in an update.
    EXPECT_TRUE(Check_Validity("A", "", value));
    EXPECT_EQ(value, 0);

    std::int32_t number = 5;
    // Unlike the other conversions, this one clears its result before it reads, so a refused text
    // leaves 0 and not the earlier 5.
    EXPECT_FALSE(Check_IdNumber("12x", number));
    EXPECT_EQ(number, 0);
    // Reading stops at the ninth digit: 99999999 * 10 + 9 is 999999999, above the limit but still
    // within 32 bits.
    EXPECT_FALSE(Check_IdNumber("999999999999", number));  // never overflows
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(Check_IdNumber("99999999", number));
    EXPECT_EQ(number, 99999999);

    // 9 plays the same part as the 7 above: the marker pair must leave it alone, and the empty
    // pair of an add must replace it by 0.
    TimeValue time = 9;
    EXPECT_TRUE(Check_DateTime("U", "&", "&", time));
    EXPECT_EQ(time, 9u);
    EXPECT_TRUE(Check_DateTime("A", "", "", time));
    EXPECT_EQ(time, 0u);
    // Date and time are accepted only as a pair: one marker with an empty partner fails even in an
    // update.
    EXPECT_FALSE(Check_DateTime("U", "&", "", time));
}

}  // namespace
