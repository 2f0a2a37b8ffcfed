#include "transfer/record_parser.h"

#include <array>
#include <cstring>

#include "platform/cp1252.h"

namespace {

constexpr int kMaxLineFields = 21;
constexpr std::size_t kFieldRoom = 255;  // characters a line field keeps; more are dropped

// The line fields as the splitter collects them. Only the lengths need resetting per line; the
// characters beyond a field's length are never read.
struct LineFields {
    char text[kMaxLineFields][kFieldRoom + 1];
    std::size_t length[kMaxLineFields];
};

enum class SplitState { Unquoted, Quoted, AfterQuote };

// Bytes that are stored as they come in every state that stores: all but the controls, the
// comma and the double quote (the blank too, since the run it belongs to has begun).
constexpr std::array<bool, 256> MakeOrdinary() {
    std::array<bool, 256> ordinary{};
    for (int c = 0x20; c < 256; ++c) {
        ordinary[c] = c != ',' && c != '"';
    }
    return ordinary;
}
constexpr std::array<bool, 256> kOrdinary = MakeOrdinary();

// Splits `line` into at most 21 fields (one more is counted when the line has more). Returns the
// number of fields, or 0 when the quoting is wrong.
//
// A character is added to the current field only if it is no control character, the field holds
// fewer than 255 characters, and it is not a blank before the field's first character.
int Split(const char* line, LineFields& fields) {
    int field = 0;  // index of the current field
    char* out = fields.text[0];
    std::size_t length = 0;  // of the current field, kept here so that the loop stays in registers
    SplitState state = SplitState::Unquoted;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(line); *p != '\0'; ++p) {
        const unsigned char c = *p;
        if (c == ',' && state != SplitState::Quoted) {
            fields.length[field] = length;
            if (++field >= kMaxLineFields) {
                return field + 1;  // too many fields; the rest of the line is not read
            }
            out = fields.text[field];
            length = 0;
            state = SplitState::Unquoted;
            continue;
        }
        if (c == '"') {
            if (state == SplitState::Unquoted) {
                if (length != 0) {
                    return 0;
                }
                state = SplitState::Quoted;
            } else {
                // Closing quote, or the second of two, which continues the quoted value.
                state = state == SplitState::Quoted ? SplitState::AfterQuote : SplitState::Quoted;
            }
            continue;
        }
        if (state == SplitState::AfterQuote) {
            return 0;
        }
        if (c > ' ' && length < kFieldRoom) {
            // A run of ordinary characters is copied in one go.
            out[length++] = static_cast<char>(c);
            while (kOrdinary[p[1]] && length < kFieldRoom) {
                out[length++] = static_cast<char>(*++p);
            }
        } else if (c == ' ' && length != 0 && length < kFieldRoom) {
            out[length++] = ' ';
        }
    }
    fields.length[field] = length;
    return field + 1;
}

// Which record field each line field fills, by record type.
constexpr int kCLine[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                          12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
constexpr int kPLine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr int kILine[] = {1, 2, 3, 14, 15, 16, 17, 18, 19, 20, 21};

constexpr int kUpperCaseFields[] = {1, 2, 6, 7, 16};

}  // namespace

MessageId Record_Parse(const char* line, TransferRecord& record) {
    // Cleared first, so that a line rejected before any field is stored shows an empty name.
    Record_Clear(record);

    LineFields fields;
    const int fieldCount = Split(line, fields);
    if (fieldCount == 0) {
        return msg::MalformedLine;
    }
    if (fields.length[0] != 1) {
        return msg::FieldRecordType;
    }

    const int* positions;
    int expected;
    switch (fields.text[0][0]) {
        case 'C':
        case 'c':
            positions = kCLine;
            expected = 21;
            break;
        case 'P':
        case 'p':
            positions = kPLine;
            expected = 13;
            break;
        case 'I':
        case 'i':
            positions = kILine;
            expected = 11;
            break;
        default:
            return msg::FieldRecordType;
    }
    if (fieldCount != expected) {
        return msg::MalformedLine;
    }

    // A value is never cut: a cut ID number or name would name another card or person. An
    // overlong field stays empty and rejects the line with its number (the last one in line
    // order when there are several); the other fields are still copied, so that the entry
    // shows the name unless the name itself is too long.
    MessageId result = msg::Success;
    for (int i = 0; i < expected; ++i) {
        const int position = positions[i];
        const std::size_t length = fields.length[i];
        if (length > kRecordFields[position - 1].width) {
            result = Record_FieldMessage(position);
            continue;
        }
        char* target = Record_TextField(record, position);
        std::memcpy(target, fields.text[i], length);
        target[length] = '\0';
    }
    if (result != msg::Success) {
        return result;
    }

    for (const int position : kUpperCaseFields) {
        AnsiUpperBuff(Record_TextField(record, position), kRecordFields[position - 1].width);
    }
    return msg::Success;
}
