#include "transfer/record_validation.h"

#include <cstdint>
#include <cstring>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// White space as the C locale's isspace sees it, whatever locale the program has set.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool Is(const char* text, const char* value) {
    return std::strcmp(text, value) == 0;
}

bool IsMarker(const char* text) {
    return Is(text, "&");
}

bool IsUpdate(const char* action) {
    return Is(action, "U");
}

// atoi of the `count` characters at `text` (they need not be NUL-terminated).
int ReadAtoi(const char* text, std::size_t count) {
    std::size_t i = 0;
    while (i < count && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < count && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int value = 0;
    while (i < count && IsDigit(text[i])) {
        value = value * 10 + (text[i] - '0');
        ++i;
    }
    return negative ? -value : value;
}

// One "%<width>d" conversion of the formatted input at `*text`: blanks skipped (not counted), then
// an optional sign and digits, `width` characters in all. False when no digit is read.
bool ScanNumber(const char*& text, int width, int& value) {
    while (IsSpace(*text)) {
        ++text;
    }
    bool negative = false;
    if (width > 0 && (*text == '+' || *text == '-')) {
        negative = *text == '-';
        ++text;
        --width;
    }
    int digits = 0;
    int number = 0;
    while (digits < width && IsDigit(*text)) {
        number = number * 10 + (*text - '0');
        ++text;
        ++digits;
    }
    if (digits == 0) {
        return false;
    }
    value = negative ? -number : number;
    return true;
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The years a date may lie in, the same in every time zone: dates are wall-clock dates and are
// stored without a zone. Dates before 1970 are refused; 9999 is the last year that four digits
// write, and its last minute still fits a TimeValue.
constexpr int kFirstYear = 1970;
constexpr int kLastYear = 9999;

}  // namespace

bool Check_Action(const char* action) {
    return Is(action, "A") || Is(action, "D") || Is(action, "I") || Is(action, "U");
}

bool Check_RecordType(const char* recordType) {
    return Is(recordType, "C") || Is(recordType, "I") || Is(recordType, "P");
}

bool Check_Name(const char* name) {
    return name[0] != '\0' && std::strpbrk(name, "&~") == nullptr;
}

bool Check_Text(const char* action, const char* text) {
    if (text[0] == '\0' || (IsMarker(text) && IsUpdate(action))) {
        return true;
    }
    return std::strpbrk(text, "&~") == nullptr;
}

bool Check_AreaAccess(const char* action, const char* code, std::int16_t& value) {
    if (IsMarker(code) && IsUpdate(action)) {
        return true;
    }
    if (Is(code, "A")) {
        value = 1;
    } else if (Is(code, "D")) {
        value = 0;
    } else if (Is(code, "I")) {
        value = 2;
    } else {
        return false;
    }
    return true;
}

bool Check_IdType(const char* code, std::int16_t& value) {
    if (code[0] == '\0' || code[1] != '\0' || std::strchr("012346", code[0]) == nullptr) {
        return false;
    }
    value = static_cast<std::int16_t>(code[0] - '0');
    return true;
}

bool Check_IdNumber(const char* text, std::int32_t& value) {
    value = 0;
    if (text[0] == '\0') {
        return false;
    }
    std::int32_t number = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (!IsDigit(*p)) {
            return false;
        }
        number = number * 10 + (*p - '0');
        if (number > 99'999'999) {  // only reachable by a text longer than the field
            return false;
        }
    }
    value = number;
    return true;
}

bool Check_PIN(const char* action, const char* text) {
    if (text[0] == '\0' || (IsMarker(text) && IsUpdate(action)) || Is(text, "FFFF") ||
        Is(text, "FFFE")) {
        return true;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        if (!IsDigit(*p)) {
            return false;
        }
    }
    return true;
}

bool Check_Validity(const char* action, const char* code, std::int16_t& value) {
    if (code[0] == '\0' && Is(action, "A")) {
        value = 0;
        return true;
    }
    if (IsMarker(code) && IsUpdate(action)) {
        return true;
    }
    if (Is(code, "0") || Is(code, "1")) {
        value = static_cast<std::int16_t>(code[0] - '0');
        return true;
    }
    return false;
}

bool Check_DateTime(const char* action, const char* date, const char* time, TimeValue& value) {
    if (Date_IsValid(date) && Time_IsValid(time)) {
        value = DateTime_Make(date, time);
        return true;
    }
    if (date[0] == '\0' && time[0] == '\0' && Is(action, "A")) {
        value = 0;
        return true;
    }
    return IsMarker(date) && IsMarker(time) && IsUpdate(action);
}

bool Date_IsValid(const char* date) {
    if (std::strlen(date) != 8) {
        return false;
    }
    const char* p = date;
    int year;
    int month;
    int day;
    if (!ScanNumber(p, 4, year) || !ScanNumber(p, 2, month) || !ScanNumber(p, 2, day)) {
        return false;
    }
    // The time value is made from the date read at fixed positions; a text that those positions
    // read differently (say "2000 123", 3 December here but 23 January there) would store another
    // date than the one tested, so it is refused.
    if (ReadAtoi(date, 4) != year || ReadAtoi(date + 4, 2) != month ||
        ReadAtoi(date + 6, 2) != day) {
        return false;
    }
    // A real calendar date, judged without the zone, which must not make a real date invalid (a
    // zone whose summer time is its standard time, or one that skipped a day, would).
    return year >= kFirstYear && year <= kLastYear && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

bool Time_IsValid(const char* time) {
    if (std::strlen(time) != 4) {
        return false;
    }
    const int hour = ReadAtoi(time, 2);
    const int minute = ReadAtoi(time + 2, 2);
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

TimeValue DateTime_Make(const char* date, const char* time) {
    if (std::strlen(date) != 8 || std::strlen(time) != 4) {
        return 0;
    }
    const auto part = [](const char* text, std::size_t count) {
        return static_cast<std::int16_t>(ReadAtoi(text, count));
    };
    return tmMakeTime(part(date + 6, 2), part(date + 4, 2), part(date, 4), part(time, 2),
                      part(time + 2, 2), 0);
}

MessageId Record_Validate(TransferRecord& record) {
    const char* action = record.action;
    if (!Check_Action(action)) {
        return msg::FieldAction;
    }
    if (Is(action, "I")) {
        return msg::Success;
    }
    if (!Check_RecordType(record.recordType)) {
        return msg::FieldRecordType;
    }
    if (!Check_Name(record.name)) {
        return msg::FieldName;
    }

    const bool isDelete = Is(action, "D");
    const char type = record.recordType[0];
    if (type == 'P' || type == 'C') {
        if (isDelete) {
            return msg::Success;
        }
        if (!Check_Text(action, record.newName)) {
            return msg::FieldNewName;
        }
        if (!Check_Text(action, record.pcode)) {
            return msg::FieldPcode;
        }
        if (!Check_AreaAccess(action, record.areaAccess1Code, record.areaAccess1)) {
            return msg::FieldAreaAccess1;
        }
        if (!Check_AreaAccess(action, record.areaAccess2Code, record.areaAccess2)) {
            return msg::FieldAreaAccess2;
        }
        if (!Check_Text(action, record.department)) {
            return msg::FieldDepartment;
        }
        if (!Check_Text(action, record.accessLevel)) {
            return msg::FieldAccessLevel;
        }
        if (!Check_Text(action, record.userGroup)) {
            return msg::FieldUserGroup;
        }
        if (!Check_Text(action, record.language)) {
            return msg::FieldLanguage;
        }
        // The password is never tested: any text passes.
        if (!Check_Text(action, record.comment)) {
            return msg::FieldComment;
        }
    }
    if (type == 'I' || type == 'C') {
        if (!Check_IdType(record.idTypeCode, record.idType)) {
            return msg::FieldIdType;
        }
        if (!Check_IdNumber(record.idNumberText, record.idNumber)) {
            return msg::FieldIdNumber;
        }
        if (isDelete) {
            return msg::Success;
        }
        if (!Check_PIN(action, record.pin)) {
            return msg::FieldPin;
        }
        if (!Check_Validity(action, record.validityCode, record.validity)) {
            return msg::FieldValidity;
        }
        if (!Check_DateTime(action, record.validFromDate, record.validFromTime, record.validFrom)) {
            return Date_IsValid(record.validFromDate) ? msg::FieldValidFromTime
                                                      : msg::FieldValidFromDate;
        }
        if (!Check_DateTime(action, record.validToDate, record.validToTime, record.validTo)) {
            return Date_IsValid(record.validToDate) ? msg::FieldValidToTime : msg::FieldValidToDate;
        }
    }
    return msg::Success;
}
