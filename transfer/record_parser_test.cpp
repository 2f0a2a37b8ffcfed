/*
 * Builds transfer lines from vectors of field texts, parses them into a record that still holds an
 * earlier line, and compares the record's text fields with what the new line should leave there.
 * The builders start from one valid line per type and replace fields by their 1-based position in
 * that line. Three outcomes are told apart: a stored line, a shape failure that empties the
 * record, and an overlong field that leaves the other fields in place. Loops that check what a
 * failed parse leaves behind refill the shared record before each case.
 */
#include "transfer/record_parser.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Fields = std::vector<std::string>;

// Adds no quotes of its own, so a field that needs them must bring them along. This lets a test
// put any raw text, even a broken quote, between two commas. An empty last field still gets its
// comma and therefore counts as a field.
std::string Join(const Fields& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        line += (i == 0 ? "" : ",") + fields[i];
    }
    return line;
}

// The codes are already in upper case, so the parsed record can be compared with these texts
// directly.
const Fields kPerson = {"P",     "A",       "Smith", "Jones",   "PC1",    "A",        "D",
                        "Sales", "Level 1", "Staff", "English", "secret", "a comment"};
// Type, action and name come first as in a "P" line; the eight ID fields follow at index 3.
const Fields kId = {"I", "A",        "Smith", "1",        "12345678", "1234",
                    "1", "20240101", "0800",  "20241231", "1700"};

// `linePosition` counts from 1, as the record positions do, and must lie within the 13 fields
// because the index is not checked.
Fields PersonWith(int linePosition, const std::string& value) {
    Fields fields = kPerson;
    fields[linePosition - 1] = value;
    return fields;
}

// The position is the one in the "I" line, not the one in the record: 6 is the PIN, which the
// record keeps at position 16.
Fields IdWith(int linePosition, const std::string& value) {
    Fields fields = kId;
    fields[linePosition - 1] = value;
    return fields;
}

// The first three fields of kId repeat what the person's part already has, so copying starts at
// index 3: 13 person fields and 8 ID fields make the 21 of a "C" line.
Fields Combined() {
    Fields fields = kPerson;
    fields[0] = "C";
    fields.insert(fields.end(), kId.begin() + 3, kId.end());
    return fields;
}

// In a "C" line the line position and the record position are the same number.
Fields CombinedWith(int linePosition, const std::string& value) {
    Fields fields = Combined();
    fields[linePosition - 1] = value;
    return fields;
}

// All 21 text fields of the record.
Fields TextOf(const TransferRecord& record) {
    Fields texts;
    for (int position = 1; position <= kRecordTextFields; ++position) {
        texts.emplace_back(Record_TextField(record, position));
    }
    return texts;
}

// Keeps one record for the whole test, so successive Parse calls overwrite each other's results
// just as a caller reusing its record would see.
class RecordParserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A record full of an earlier line, so that a test sees what the parser leaves behind.
        ASSERT_EQ(Record_Parse(Join(Combined()).c_str(), record), msg::Success);
        // The parser only reads text, so these two numbers can become 0 only by being cleared. Any
        // value other than 0 would do here.
        record.idNumber = 42;
        record.validFrom = 7;
    }

    MessageId Parse(const std::string& line) { return Record_Parse(line.c_str(), record); }

    void ExpectEmpty() {
        // The right side is a vector of that many empty strings, which means that the text of the
        // earlier line must be gone from all positions.
        EXPECT_EQ(TextOf(record), Fields(kRecordTextFields));
        EXPECT_EQ(record.idNumber, 0);
        EXPECT_EQ(record.validFrom, 0u);
    }

    TransferRecord record{};
};

// The longest line goes first, so the shorter "P" and "I" lines after it also show that fields
// they do not carry are emptied and not left over from the "C" line.
TEST_F(RecordParserTest, EachLineTypeFillsItsFieldsInOrder) {
    ASSERT_EQ(Parse(Join(Combined())), msg::Success);
    EXPECT_EQ(TextOf(record), Combined());
    EXPECT_EQ(record.idNumber, 0);
    EXPECT_EQ(record.validFrom, 0u);

    ASSERT_EQ(Parse(Join(kPerson)), msg::Success);
    Fields person = kPerson;
    person.resize(kRecordTextFields);  // no ID fields
    EXPECT_EQ(TextOf(record), person);

    ASSERT_EQ(Parse(Join(kId)), msg::Success);
    Fields id(kRecordTextFields);
    for (int i = 0; i < 3; ++i) {
        id[i] = kId[i];
    }
    // The ten person fields 4 to 13 are missing from an "I" line, hence the shift by 10: index 3
    // goes to index 13, and the last one, 10, to 20.
    for (int i = 3; i < 11; ++i) {
        id[i + 10] = kId[i];  // idTypeCode (14) to validToTime (21)
    }
    EXPECT_EQ(TextOf(record), id);
}

// Field syntax, seen in one field of a "P" line.
struct SyntaxCase {
    const char* title;
    int linePosition;
    // The raw text as it stands between the commas, quotes included; `stored` is what the record
    // must hold afterwards.
    std::string value;
    std::string stored;
};

// A quote pair inside a quoted field closes and reopens it without storing anything: in "a"",b"
// the comma still lies within quotes, so a,b is stored and the line keeps its 13 fields. Dropped
// control characters do not end the run of leading blanks, which is why a tab followed by a blank
// before Smith leaves just Smith.
TEST_F(RecordParserTest, FieldSyntax) {
    const SyntaxCase cases[] = {
        {"quoted comma", 3, "\"Smith, John\"", "Smith, John"},
        {"only blanks", 3, "    ", ""},
        {"leading blank dropped, trailing kept", 3, " Smith ", "Smith "},
        {"blank before the opening quote", 3, "  \"Smith\"", "Smith"},
        {"blank inside the quotes at the start", 3, "\" Smith\"", "Smith"},
        {"doubled quotes vanish", 3, "\"Sm\"\"ith\"", "Smith"},
        {"doubled quotes keep the field quoted", 3, "\"a\"\",b\"", "a,b"},
        {"empty quotes", 3, "\"\"", ""},
        {"four quotes", 3, "\"\"\"\"", ""},
        {"quote closed by the comma", 4, "\"Jones\"", "Jones"},
        {"tab and line feed dropped", 3, "Sm\tith\n", "Smith"},
        {"control characters dropped in quotes", 3, "\"\x01S\x1fmith\r\"", "Smith"},
        {"tab before the first character", 3, "\t Smith", "Smith"},
        {"high bytes kept, name not upper-cased", 3, "m\xfcller \xa0", "m\xfcller \xa0"},
        {"name of exactly its width", 3, std::string(20, 'n'), std::string(20, 'n')},
        {"leading blanks do not count", 3, "  " + std::string(20, 'n'), std::string(20, 'n')},
        {"quoted comment of its width", 13, "\"" + std::string(240, 'q') + "\"",
         std::string(240, 'q')},
        {"empty field", 5, "", ""},
        {"lower-case action", 2, "d", "D"},
        {"lower-case area access", 6, "i", "I"},
        {"accented area access", 7, "\xe9", "\xc9"},
        {"password kept as written", 12, "p&~w", "p&~w"},
    };
    for (const SyntaxCase& c : cases) {
        const Fields fields = PersonWith(c.linePosition, c.value);
        ASSERT_EQ(Parse(Join(fields)), msg::Success) << c.title;
        const int position = c.linePosition;  // in a "P" line, line and record positions agree
        EXPECT_EQ(Record_TextField(record, position), c.stored) << c.title;
        // The comment is the last field, so finding it unchanged shows that the odd field neither
        // swallowed a comma nor added one. When the comment is itself the field under test, there
        // is nothing after it to look at.
        if (position != 13) {
            EXPECT_STREQ(record.comment, "a comment") << c.title;  // the fields after it
        }
    }
}

TEST_F(RecordParserTest, UnclosedQuoteAtTheEndOfTheLineIsAccepted) {
    Fields fields = kPerson;
    // This has to be the last field: an open quote turns the commas after it into text, so in an
    // earlier field it would swallow the rest of the line and leave too few fields.
    fields[12] = "\"open, to the end ";
    ASSERT_EQ(Parse(Join(fields)), msg::Success);
    EXPECT_STREQ(record.comment, "open, to the end ");
}

// Record_Validate compares codes with upper-case letters only, so lower-case input passes there
// just because the parser converts it. The codes converted are the type, the action, both area
// accesses and the PIN.
TEST_F(RecordParserTest, CodesAreUpperCased) {
    Fields fields = IdWith(6, "ffff");
    fields[0] = "i";
    fields[1] = "u";
    ASSERT_EQ(Parse(Join(fields)), msg::Success);
    EXPECT_STREQ(record.recordType, "I");
    EXPECT_STREQ(record.action, "U");
    EXPECT_STREQ(record.pin, "FFFF");

    fields = CombinedWith(1, "c");
    fields[5] = "a";
    fields[6] = "d";
    // Index 15 is position 16, the PIN in a "C" line; in the "I" line above it was position 6.
    fields[15] = "fffe";
    ASSERT_EQ(Parse(Join(fields)), msg::Success);
    EXPECT_STREQ(record.recordType, "C");
    EXPECT_STREQ(record.areaAccess1Code, "A");
    EXPECT_STREQ(record.areaAccess2Code, "D");
    EXPECT_STREQ(record.pin, "FFFE");
}

struct ShapeCase {
    const char* title;
    // A whole line in most tables, but only the text of the first field in
    // TypeMayBeQuotedOrPadded.
    std::string line;
    MessageId result;
};

// The cases also fix which failure wins. A quote error is reported before a bad type (X,a"b is
// malformed), and a bad type before a wrong number of fields (22 fields starting with X give the
// record type's number). An empty line counts as one empty field, so its type is what fails.
TEST_F(RecordParserTest, ShapeFailuresLeaveTheRecordEmpty) {
    const Fields combined = Combined();
    // The type and 21 more fields make 22, one above the longest valid line.
    std::string many = "P";
    for (int i = 0; i < 21; ++i) {
        many += ",x";
    }
    const ShapeCase cases[] = {
        {"quote after a stored character", Join(PersonWith(3, "Sm\"ith")), msg::MalformedLine},
        {"blank after the closing quote", Join(PersonWith(3, "\"Smith\" ")), msg::MalformedLine},
        {"letter after the closing quote", Join(PersonWith(3, "\"Smith\"x")), msg::MalformedLine},
        {"tab after the closing quote", Join(PersonWith(3, "\"Smith\"\t")), msg::MalformedLine},
        {"quote error before a bad type", "X,a\"b", msg::MalformedLine},
        {"P line with a comma at its end", Join(kPerson) + ",", msg::MalformedLine},
        {"P line one field short", Join(Fields(kPerson.begin(), kPerson.end() - 1)),
         msg::MalformedLine},
        {"I line with a comma at its end", Join(kId) + ",", msg::MalformedLine},
        {"C line one field short", Join(Fields(combined.begin(), combined.end() - 1)),
         msg::MalformedLine},
        {"P line in I shape", Join(IdWith(1, "P")), msg::MalformedLine},
        {"22 fields", Join(Combined()) + ",", msg::MalformedLine},
        {"22 fields, first is P", many, msg::MalformedLine},
        {"quote error after field 21 is not read", many + ",\"a\"b", msg::MalformedLine},
        {"empty line", "", msg::FieldRecordType},
        {"empty first field", Join(PersonWith(1, "")), msg::FieldRecordType},
        {"blank first field", Join(PersonWith(1, "  ")), msg::FieldRecordType},
        {"two characters", Join(PersonWith(1, "PP")), msg::FieldRecordType},
        {"other letter", Join(PersonWith(1, "X")), msg::FieldRecordType},
        {"other letter with 22 fields", "X" + many.substr(1), msg::FieldRecordType},
        {"accented letter", Join(PersonWith(1, "\xe9")), msg::FieldRecordType},
    };
    for (const ShapeCase& c : cases) {
        // Fills the record again; otherwise each case after the first would start with an already
        // empty record and ExpectEmpty would prove nothing.
        SetUp();
        EXPECT_EQ(Parse(c.line), c.result) << c.title;
        ExpectEmpty();
    }
}

// Leading blanks are dropped inside and outside quotes, but a trailing blank is stored, which
// makes "P " a type of two characters.
TEST_F(RecordParserTest, TypeMayBeQuotedOrPadded) {
    const ShapeCase cases[] = {
        {"quoted", "\"P\"", msg::Success},
        {"leading blank", " P", msg::Success},
        {"quoted lower case", "\" p\"", msg::Success},
        {"trailing blank is stored", "P ", msg::FieldRecordType},
    };
    for (const ShapeCase& c : cases) {
        EXPECT_EQ(Parse(Join(PersonWith(1, c.line))), c.result) << c.title;
        if (c.result == msg::Success) {
            EXPECT_STREQ(record.recordType, "P") << c.title;
        }
    }
}

// Which record field each line field fills, by line type.
struct LineType {
    Fields line;                 // a valid line of the type, action in lower case
    std::vector<int> positions;  // record position of each line field
};

std::vector<LineType> LineTypes() {
    Fields person = kPerson;
    Fields id = kId;
    Fields combined = Combined();
    // In lower case on purpose: after an overlong field the action must still read "u", whereas an
    // upper-case letter would look the same with or without the conversion.
    person[1] = id[1] = combined[1] = "u";
    std::vector<int> c(21), p(13);
    for (int i = 0; i < 21; ++i) {
        c[i] = i + 1;
    }
    for (int i = 0; i < 13; ++i) {
        p[i] = i + 1;
    }
    // The "I" line jumps from position 3 to 14, because it has no person fields.
    return {{combined, c}, {person, p}, {id, {1, 2, 3, 14, 15, 16, 17, 18, 19, 20, 21}}};
}

// Every field of every line type, one character too long and exactly as long as its record
// field. The type field is left out: its length is part of the line's shape (5393).
TEST_F(RecordParserTest, OverlongFieldsRejectTheLineAndAreNotCopied) {
    for (const LineType& type : LineTypes()) {
        for (std::size_t i = 1; i < type.line.size(); ++i) {
            const int position = type.positions[i];
            // Positions start at 1 and the table at 0. The name, for example, is 20 wide, so 21
            // characters are refused and 20 are stored.
            const std::size_t width = kRecordFields[position - 1].width;
            const std::string title =
                type.line[0] + std::string(" line, ") + kRecordFields[position - 1].fieldName;
            Fields fields = type.line;

            // Digits pass unchanged through upper-casing, so the same filler serves for code
            // fields and plain text. Its meaning does not matter, since the parser tests no
            // values.
            fields[i] = std::string(width + 1, '7');
            SetUp();
            ASSERT_EQ(Parse(Join(fields)), Record_FieldMessage(position)) << title;
            EXPECT_STREQ(Record_TextField(record, position), "") << title;
            for (std::size_t other = 0; other < fields.size(); ++other) {
                if (other != i) {  // copied as written: nothing is upper-cased
                    EXPECT_EQ(Record_TextField(record, type.positions[other]), fields[other])
                        << title;
                }
            }

            fields[i] = std::string(width, '7');
            ASSERT_EQ(Parse(Join(fields)), msg::Success) << title;
            EXPECT_EQ(Record_TextField(record, position), fields[i]) << title;
        }
    }
}

struct OverlongCase {
    const char* title;
    std::map<int, std::string> values;  // line position in a "C" line -> value
    MessageId result;
};

// Fields are read to the end of the line even after one is too long, and a later one replaces the
// number found before: with positions 2, 3, 9 and 16 too long, the result is the PIN's number, in
// whatever order the table lists them.
TEST_F(RecordParserTest, OverlongValuesThatUsedToBeCut) {
    const std::string name21(21, 'n');
    const OverlongCase cases[] = {
        {"two-letter action", {{2, "AB"}}, msg::FieldAction},
        {"action written as a word", {{2, "Update"}}, msg::FieldAction},
        {"a trailing blank is part of the value", {{2, "A "}}, msg::FieldAction},
        {"name of 21 characters", {{3, name21}}, msg::FieldName},
        {"two names that share their first 20", {{3, name21 + "x"}}, msg::FieldName},
        {"password of 21 characters", {{12, std::string(21, 'p')}}, msg::FieldPassword},
        {"comment of 241 characters", {{13, std::string(241, 'c')}}, msg::FieldComment},
        {"ID number of 10 digits", {{15, "4200000097"}}, msg::FieldIdNumber},
        {"ID number of 9 digits", {{15, "123456789"}}, msg::FieldIdNumber},
        {"PIN of 5 digits", {{16, "93457"}}, msg::FieldPin},
        {"more than a field's 255 characters", {{5, std::string(100000, 'p')}}, msg::FieldPcode},
        {"several: the last in line order",
         {{2, "AB"}, {3, name21}, {16, "93457"}, {9, std::string(21, 'l')}},
         msg::FieldPin},
        {"a date after other overlong fields",
         {{15, "4200000097"}, {20, "202401011"}},
         msg::FieldValidToDate},
    };
    for (const OverlongCase& c : cases) {
        Fields fields = Combined();
        for (const auto& [position, value] : c.values) {
            fields[position - 1] = value;
        }
        // The refilled record has text in these fields, so finding them empty below means that
        // they were cleared.
        SetUp();
        EXPECT_EQ(Parse(Join(fields)), c.result) << c.title;
        for (const auto& [position, value] : c.values) {
            EXPECT_STREQ(Record_TextField(record, position), "") << c.title;
        }
        // The entry of the line shows the name, unless the name was the overlong field.
        EXPECT_STREQ(record.name, c.values.count(3) != 0 ? "" : "Smith") << c.title;
        EXPECT_STREQ(record.validToTime, "1700") << c.title;  // fields after the long one are read
    }
}

// Each line has both an overlong field and a shape failure. A type of two characters counts as
// shape too, and the empty record shows it: an ordinary overlong field would have left the name
// and the rest in place.
TEST_F(RecordParserTest, ShapeFailuresComeBeforeOverlongFields) {
    const ShapeCase cases[] = {
        {"a field too many", Join(PersonWith(3, std::string(21, 'n'))) + ",", msg::MalformedLine},
        {"quote after a stored character", Join(PersonWith(3, std::string(21, 'n'))) + "\"x\"y",
         msg::MalformedLine},
        {"bad type", Join(CombinedWith(1, "X")) + "," + std::string(300, 'x'),
         msg::FieldRecordType},
        {"long type", Join(CombinedWith(1, "CC")), msg::FieldRecordType},
    };
    for (const ShapeCase& c : cases) {
        SetUp();
        EXPECT_EQ(Parse(c.line), c.result) << c.title;
        ExpectEmpty();
    }
}

}  // namespace
