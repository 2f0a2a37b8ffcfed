/*
 * Checks the ID operations against a mocked library: select, owner check, field setters, commits
 * and cancel. The fixture holds a complete valid ID record for Smith, and each test changes only
 * the fields it is about. Expectations mostly sit in a sequence, so the order of setters, period
 * reads and reports is tested along with their arguments. Code tables list the library's code, the
 * expected MessageId and whether a report is due.
 */
#include "database/id_operations.h"

#include <functional>
#include <string>
#include <vector>

#include "testing/mock_library_test_fixture.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::InSequence;
using ::testing::Invoke;
using ::testing::Return;
using ::testing::StrEq;

// The record's times and the stored ones are four different values, so the period passed to the
// library shows which source each end came from.
constexpr TimeValue kFrom = 60000000;
constexpr TimeValue kTo = 70000000;
constexpr TimeValue kStoredFrom = 55555555;
constexpr TimeValue kStoredTo = 66666666;

// An idGetOwner action that writes `owner` into the caller's buffer.
auto WriteOwner(const char* owner) {
    // The lambda keeps only the pointer, so the text must live until the mocked call runs. The
    // string literals used here do.
    return Invoke([owner](char* name, DbHandle) {
        std::strcpy(name, owner);
        return DbCode{0};
    });
}

class IdOperationsTest : public MockLibraryTest {
  protected:
    // Text fields and parsed numbers are both filled because the routines read both: the markers
    // are looked for in the texts, while type, number, validity and period are passed as numbers.
    IdOperationsTest() {
        SetField(record.recordType, "I");
        SetField(record.name, "Smith");
        SetField(record.idTypeCode, "2");
        SetField(record.idNumberText, "12345678");
        SetField(record.pin, "1234");
        SetField(record.validityCode, "1");
        SetField(record.validFromDate, "20240101");
        SetField(record.validFromTime, "0800");
        SetField(record.validToDate, "20241231");
        SetField(record.validToTime, "1800");
        record.idType = 2;
        record.idNumber = 12345678;
        record.validity = 1;
        record.validFrom = kFrom;
        record.validTo = kTo;
    }

    void ExpectOwner(const char* owner) {
        EXPECT_CALL(lib, idGetOwner(_, kId)).WillOnce(WriteOwner(owner));
    }

    // A setter whose expectation is set later: calling expect with a code makes the mock return
    // it. A test can thus list the steps once and choose the code of each.
    struct Step {
        const char* reportText;
        std::function<void(DbCode)> expect;
    };

    // The setters of an add, in order.
    std::vector<Step> AddSteps() {
        // Building the list sets no expectation yet. The order is fixed when a test calls expect
        // inside its own sequence, so the list order must match the order in
        // PersonnelID_SetAddFields.
        return {
            {"idSetOwner",
             [this](DbCode c) {
                 EXPECT_CALL(lib, idSetOwner(StrEq("Smith"), kId)).WillOnce(Return(c));
             }},
            {"idSetType",
             [this](DbCode c) { EXPECT_CALL(lib, idSetType(2, kId)).WillOnce(Return(c)); }},
            {"idSetNumber",
             [this](DbCode c) {
                 EXPECT_CALL(lib, idSetNumber(12345678, kId)).WillOnce(Return(c));
             }},
            {"idSetPIN",
             [this](DbCode c) {
                 EXPECT_CALL(lib, idSetPIN(StrEq("1234"), kId)).WillOnce(Return(c));
             }},
            {"idSetValidity",
             [this](DbCode c) { EXPECT_CALL(lib, idSetValidity(1, kId)).WillOnce(Return(c)); }},
            {"idSetValidityPeriod",
             [this](DbCode c) {
                 EXPECT_CALL(lib, idSetValidityPeriod(kFrom, kTo, kId)).WillOnce(Return(c));
             }},
        };
    }
};

TEST_F(IdOperationsTest, SelectPassesNumberAndTypeAndMapsItsCode) {
    // Codes 20 and 21 lead to the same field message. Codes 19, 23 and 30 are not in the select
    // map, so they give SelectFailed and a report.
    const struct {
        DbCode code;
        MessageId result;
        bool reported;
    } cases[] = {
        {0, msg::Success, false},        {4, msg::SelectBusy, false},
        {20, msg::FieldIdNumber, false}, {21, msg::FieldIdNumber, false},
        {24, msg::IdNotFound, false},    {19, msg::SelectFailed, true},
        {23, msg::SelectFailed, true},   {30, msg::SelectFailed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        InSequence order;
        EXPECT_CALL(lib, idSelectByNumberAndType(12345678, 2, kId)).WillOnce(Return(c.code));
        if (c.reported) {
            ExpectReport(c.code, "ZAL:PersonnelID_Select", "idSelectByNumberAndType");
        }
        EXPECT_EQ(PersonnelID_Select(database, record), c.result);
        NextCase();
    }
}

TEST_F(IdOperationsTest, CommitsMapTheirCodesAndReportTheUnexpectedOnes) {
    // The three commits share one code map, so each is run through the same codes. Only the
    // library call, the context and the report text differ.
    const struct {
        const char* context;
        const char* text;
        std::function<void(DbCode)> expect;
        MessageId (*commit)(Database&);
    } commits[] = {
        {"ZAL:PersonnelID_Add", "idAdd",
         [this](DbCode c) { EXPECT_CALL(lib, idAdd(kId)).WillOnce(Return(c)); }, PersonnelID_Add},
        {"ZAL:PersonnelID_Update", "idUpdate",
         [this](DbCode c) { EXPECT_CALL(lib, idUpdate(kId)).WillOnce(Return(c)); },
         PersonnelID_Update},
        {"ZAL:PersonnelID_Delete", "idDelete",
         [this](DbCode c) { EXPECT_CALL(lib, idDelete(kId)).WillOnce(Return(c)); },
         PersonnelID_Delete},
    };
    // Code 19 is the odd one: it has a message of its own and is still reported. Codes 21 and 24,
    // which are known results for a select, are plain failures for a commit.
    const struct {
        DbCode code;
        MessageId result;
        bool reported;
    } codes[] = {
        {0, msg::Success, false},        {4, msg::CommitBusy, false},
        {19, msg::CommitConflict, true}, {21, msg::CommitFailed, true},
        {24, msg::CommitFailed, true},
    };
    for (const auto& commit : commits) {
        for (const auto& c : codes) {
            SCOPED_TRACE(std::string(commit.text) + " " + std::to_string(c.code));
            InSequence order;
            // Set before the report expectation, because the sequence requires the commit to be
            // called first.
            commit.expect(c.code);
            if (c.reported) {
                ExpectReport(c.code, commit.context, commit.text);
            }
            EXPECT_EQ(commit.commit(database), c.result);
            NextCase();
        }
    }
}

TEST_F(IdOperationsTest, CancelReportsOnlyAFailure) {
    EXPECT_CALL(lib, idCancel(kId)).WillOnce(Return(0));
    PersonnelID_Cancel(database);
    NextCase();

    // Starts after the successful cancel, so the sequence ties only the failing call to its
    // report. The routine returns nothing, which leaves the report as the only thing to check.
    InSequence order;
    EXPECT_CALL(lib, idCancel(kId)).WillOnce(Return(3));
    ExpectReport(3, "ZAL:PersonnelID_Cancel", "idCancel");
    PersonnelID_Cancel(database);
}

TEST_F(IdOperationsTest, OwnerCheckComparesExactlyAndNeverReports) {
    // The near misses differ in case, by a trailing blank or by a missing letter, so a comparison
    // that ignores case, trims or matches a prefix would fail here. Smith with code 24 still
    // succeeds because only the text decides.
    const struct {
        const char* stored;
        DbCode code;  // idGetOwner's own result, which is not looked at
        MessageId result;
    } cases[] = {
        {"Smith", 0, msg::Success},         {"Smith", 24, msg::Success},
        {"smith", 0, msg::IdOwnedByOther},  {"SMITH", 0, msg::IdOwnedByOther},
        {"Smith ", 0, msg::IdOwnedByOther}, {"Smit", 0, msg::IdOwnedByOther},
        {"Jones", 7, msg::IdOwnedByOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Two actions in one call: the first writes the owner, the last supplies the returned
        // code.
        EXPECT_CALL(lib, idGetOwner(_, kId))
            .WillOnce(DoAll(Invoke([&](char* name, DbHandle) { std::strcpy(name, c.stored); }),
                            Return(c.code)));
        EXPECT_EQ(PersonnelID_CheckOwner(database, record), c.result);
        NextCase();
    }
}

TEST_F(IdOperationsTest, OwnerCheckGivesTheLibraryAZeroedBuffer) {
    // A library that fills nothing in leaves the empty owner, which matches no name.
    EXPECT_CALL(lib, idGetOwner(_, kId)).WillOnce(Invoke([](char* name, DbHandle) {
        // Runs inside the mocked call, so it sees the buffer as the library receives it, before
        // anything is written.
        for (int i = 0; i < kDbNameBuffer; ++i) {
            EXPECT_EQ(name[i], '\0') << "byte " << i;
        }
        return DbCode{0};
    }));
    EXPECT_EQ(PersonnelID_CheckOwner(database, record), msg::IdOwnedByOther);
}

TEST_F(IdOperationsTest, AddSetsEveryFieldInOrder) {
    InSequence order;
    // Each call adds one expectation to the open sequence, so the six setters must come in exactly
    // this order. Both ends of the period are nonzero, so no default is fetched.
    for (const Step& step : AddSteps()) {
        step.expect(0);
    }
    EXPECT_EQ(PersonnelID_SetAddFields(database, record), 0);
}

TEST_F(IdOperationsTest, EachAddSetterMapsItsCodes) {
    // The step number is an index into AddSteps, from 0 for the owner to 5 for the period. The
    // same code can differ by step: 24 means no such person for the owner but is unexpected for
    // the type, and 22 is reported for the number and the PIN but not for the period.
    const struct {
        int step;
        DbCode code;
        MessageId result;
        bool reported;
    } cases[] = {
        {0, 20, msg::FieldName, false},
        {0, 21, msg::FieldName, false},
        {0, 24, msg::PersonNotFound, false},
        {0, 23, msg::FieldName, true},
        {1, 20, msg::FieldIdType, false},
        {1, 23, msg::IdExists, false},
        {1, 24, msg::FieldIdType, true},
        {2, 21, msg::FieldIdNumber, false},
        {2, 23, msg::IdExists, false},
        {2, 22, msg::FieldIdNumber, true},
        {3, 20, msg::FieldPin, false},
        {3, 22, msg::FieldPin, true},
        {4, 21, msg::FieldValidity, false},
        {4, 23, msg::FieldValidity, true},
        {5, 20, msg::ValidityPeriodRefused, false},
        {5, 21, msg::ValidityPeriodRefused, false},
        {5, 22, msg::ValidityPeriodRefused, false},
        {5, 23, msg::ValidityPeriodRefused, true},
    };
    const std::vector<Step> steps = AddSteps();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(steps[c.step].reportText) + " " + std::to_string(c.code));
        InSequence order;
        // Every setter before the tested one must succeed, or the routine would stop too early.
        // For step 2 these are the owner and the type.
        for (int i = 0; i < c.step; ++i) {
            steps[i].expect(0);
        }
        // No setter after this one is expected, since a failure ends the routine.
        steps[c.step].expect(c.code);
        if (c.reported) {
            ExpectReport(c.code, "ZAL:PersonnelID_Add", steps[c.step].reportText);
        }
        EXPECT_EQ(PersonnelID_SetAddFields(database, record), c.result);
        NextCase();
    }
}

// An add fetches the library's default for each end of the period that the record leaves at 0,
// passes it on and leaves it in the record.
TEST_F(IdOperationsTest, AddFetchesOnlyTheMissingEndsOfThePeriod) {
    // The four rows cover each combination of a missing and a given end, which shows that the two
    // ends are decided independently.
    const struct {
        TimeValue from;
        TimeValue to;
        bool fetchFrom;
        bool fetchTo;
    } cases[] = {
        {0, 0, true, true},
        {0, kTo, true, false},
        {kFrom, 0, false, true},
        {kFrom, kTo, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to));
        record.validFrom = c.from;
        record.validTo = c.to;
        // The value that should reach the library: for the row with 0 and kTo this is 55555555 as
        // the start and 70000000 as the end.
        const TimeValue from = c.fetchFrom ? kStoredFrom : c.from;
        const TimeValue to = c.fetchTo ? kStoredTo : c.to;
        const std::vector<Step> steps = AddSteps();
        InSequence order;
        // Stops before the period setter, the sixth step, because AddSteps expects kFrom and kTo
        // there and this test needs its own values.
        for (int i = 0; i < 5; ++i) {
            steps[i].expect(0);
        }
        if (c.fetchFrom) {
            EXPECT_CALL(lib, idGetValidFrom(kId)).WillOnce(Return(kStoredFrom));
        }
        if (c.fetchTo) {
            EXPECT_CALL(lib, idGetValidTo(kId)).WillOnce(Return(kStoredTo));
        }
        EXPECT_CALL(lib, idSetValidityPeriod(from, to, kId)).WillOnce(Return(0));
        EXPECT_EQ(PersonnelID_SetAddFields(database, record), 0);
        // The fetched default must also be left in the record, where the caller can read the
        // period that was really set.
        EXPECT_EQ(record.validFrom, from);
        EXPECT_EQ(record.validTo, to);
        NextCase();
    }
}

TEST_F(IdOperationsTest, AddStopsBeforeTheDefaultsWhenASetterFails) {
    // Both ends are missing, so the defaults would be fetched if the routine got that far.
    record.validFrom = 0;
    record.validTo = 0;
    const std::vector<Step> steps = AddSteps();
    InSequence order;
    for (int i = 0; i < 4; ++i) {
        steps[i].expect(0);
    }
    // The validity setter is the last one before the defaults, so its failure is the latest point
    // at which they must still be left alone.
    steps[4].expect(20);
    EXPECT_EQ(PersonnelID_SetAddFields(database, record), msg::FieldValidity);
    // The zeros prove that the record was not filled in before the failure was returned.
    EXPECT_EQ(record.validFrom, 0u);
    EXPECT_EQ(record.validTo, 0u);
}

TEST_F(IdOperationsTest, UpdateChecksTheOwnerThenSetsPinValidityAndPeriod) {
    // Owner, type and number are not set in an update: the owner is only compared, and the other
    // two identify the ID that was selected.
    InSequence order;
    ExpectOwner("Smith");
    EXPECT_CALL(lib, idSetPIN(StrEq("1234"), kId)).WillOnce(Return(0));
    EXPECT_CALL(lib, idSetValidity(1, kId)).WillOnce(Return(0));
    EXPECT_CALL(lib, idSetValidityPeriod(kFrom, kTo, kId)).WillOnce(Return(0));
    EXPECT_EQ(PersonnelID_SetUpdateFields(database, record), 0);
}

TEST_F(IdOperationsTest, UpdateOfAnotherPersonsIdStopsAtTheOwnerCheck) {
    // Differs from the record's Smith only in case, which is enough to stop the update before a
    // setter runs.
    ExpectOwner("SMITH");
    EXPECT_EQ(PersonnelID_SetUpdateFields(database, record), msg::IdOwnedByOther);
}

TEST_F(IdOperationsTest, UpdateSkipsMarkedFieldsAndPassesEmptyOnes) {
    // pin "&" skips idSetPIN, an empty pin is passed as it stands; the same for the validity.
    const struct {
        // The last row shows that a doubled marker is an ordinary PIN and an empty validity code
        // is not a marker, so both setters are called.
        const char* pin;
        const char* validityCode;
    } cases[] = {{"&", "1"}, {"", "1"}, {"1234", "&"}, {"&", "&"}, {"&&", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pin) + "/" + c.validityCode);
        SetField(record.pin, c.pin);
        SetField(record.validityCode, c.validityCode);
        InSequence order;
        ExpectOwner("Smith");
        if (std::string(c.pin) != "&") {
            EXPECT_CALL(lib, idSetPIN(StrEq(c.pin), kId)).WillOnce(Return(0));
        }
        if (std::string(c.validityCode) != "&") {
            // The number 1 is expected even for an empty code, because the setter takes the
            // numeric field, which this test leaves unchanged.
            EXPECT_CALL(lib, idSetValidity(1, kId)).WillOnce(Return(0));
        }
        // Expected in each case, even with both fields marked, since the period step does not
        // depend on the other markers.
        EXPECT_CALL(lib, idSetValidityPeriod(kFrom, kTo, kId)).WillOnce(Return(0));
        EXPECT_EQ(PersonnelID_SetUpdateFields(database, record), 0);
        NextCase();
    }
}

// A marker in either text of a date-and-time pair keeps that end of the stored period; the period
// is set in every case, also when both ends are kept.
TEST_F(IdOperationsTest, UpdateKeepsTheMarkedEndsOfThePeriod) {
    // Rows four and five mark only one text of a pair, and the whole end is kept all the same. In
    // row four the date 20240101 is given but the stored start is used.
    const struct {
        const char* fromDate;
        const char* fromTime;
        const char* toDate;
        const char* toTime;
        bool keepFrom;
        bool keepTo;
    } cases[] = {
        {"&", "&", "20241231", "1800", true, false},
        {"20240101", "0800", "&", "&", false, true},
        {"&", "&", "&", "&", true, true},
        {"20240101", "&", "20241231", "1800", true, false},
        {"20240101", "0800", "&", "1800", false, true},
        {"20240101", "0800", "20241231", "1800", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fromDate) + c.fromTime + c.toDate + c.toTime);
        // Marking PIN and validity removes their setters, which leaves the owner check, the period
        // reads and the period setter in the sequence.
        SetField(record.pin, "&");
        SetField(record.validityCode, "&");
        SetField(record.validFromDate, c.fromDate);
        SetField(record.validFromTime, c.fromTime);
        SetField(record.validToDate, c.toDate);
        SetField(record.validToTime, c.toTime);
        // A kept end starts at 0, so the stored value found at the end can only come from the
        // library.
        record.validFrom = c.keepFrom ? 0 : kFrom;
        record.validTo = c.keepTo ? 0 : kTo;
        const TimeValue from = c.keepFrom ? kStoredFrom : kFrom;
        const TimeValue to = c.keepTo ? kStoredTo : kTo;
        InSequence order;
        ExpectOwner("Smith");
        // The start is read before the end, and both before the period is set, because the setter
        // needs the two final values in one call.
        if (c.keepFrom) {
            EXPECT_CALL(lib, idGetValidFrom(kId)).WillOnce(Return(kStoredFrom));
        }
        if (c.keepTo) {
            EXPECT_CALL(lib, idGetValidTo(kId)).WillOnce(Return(kStoredTo));
        }
        EXPECT_CALL(lib, idSetValidityPeriod(from, to, kId)).WillOnce(Return(0));
        EXPECT_EQ(PersonnelID_SetUpdateFields(database, record), 0);
        EXPECT_EQ(record.validFrom, from);
        EXPECT_EQ(record.validTo, to);
        NextCase();
    }
}

TEST_F(IdOperationsTest, EachUpdateSetterMapsItsCodes) {
    const struct {
        int step;  // 0 PIN, 1 validity, 2 period
        DbCode code;
        MessageId result;
        bool reported;
    } cases[] = {
        {0, 20, msg::FieldPin, false},
        {0, 21, msg::FieldPin, false},
        {0, 7, msg::FieldPin, true},
        {1, 20, msg::FieldValidity, false},
        {1, 24, msg::FieldValidity, true},
        {2, 22, msg::ValidityPeriodRefused, false},
        {2, 21, msg::ValidityPeriodRefused, false},
        {2, 19, msg::ValidityPeriodRefused, true},
    };
    const char* texts[] = {"idSetPIN", "idSetValidity", "idSetValidityPeriod"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(texts[c.step]) + " " + std::to_string(c.code));
        InSequence order;
        ExpectOwner("Smith");
        // The PIN setter runs in each case and fails only for step 0. For step 2 the PIN and the
        // validity return 0 and the period returns the tested code.
        EXPECT_CALL(lib, idSetPIN(StrEq("1234"), kId)).WillOnce(Return(c.step == 0 ? c.code : 0));
        if (c.step >= 1) {
            EXPECT_CALL(lib, idSetValidity(1, kId)).WillOnce(Return(c.step == 1 ? c.code : 0));
        }
        if (c.step == 2) {
            EXPECT_CALL(lib, idSetValidityPeriod(kFrom, kTo, kId)).WillOnce(Return(c.code));
        }
        if (c.reported) {
            // The context names the update, although these setters are also used by an add.
            ExpectReport(c.code, "ZAL:PersonnelID_Update", texts[c.step]);
        }
        EXPECT_EQ(PersonnelID_SetUpdateFields(database, record), c.result);
        NextCase();
    }
}

}  // namespace
