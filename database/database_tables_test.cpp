/*
 * Checks the supervisor check, table opening and closing, list walk and flush against a mocked
 * library. Each test sets the library calls it expects, with their return codes, then runs the
 * routine and compares its result, the handles or the record. Where a report is due, it is
 * expected after the failing call, with the routine's context and the step's text. Loops over
 * failing steps or codes call NextCase at the end of each pass, before new expectations are set on
 * the same mock.
 */
#include "database/database_tables.h"

#include <string>

#include "testing/mock_library_test_fixture.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::InSequence;
using ::testing::Invoke;
using ::testing::Return;
using ::testing::SetArgPointee;
using ::testing::StrEq;

class DatabaseTablesTest : public MockLibraryTest {};

// An open call that returns `code` and, on success only, stores `handle`.
auto Opens(DbHandle handle, DbCode code) {
    // The trailing parameter pack lets one action serve both prListOpen, which takes only the
    // handle pointer, and the two open calls that also take an access mode.
    return Invoke([=](DbHandle* stored, auto...) {
        if (code == 0) {
            *stored = handle;
        }
        return code;
    });
}

TEST_F(DatabaseTablesTest, SupervisorCheckMapsItsCode) {
    // Code 21 is the one failure that means a wrong password and goes unreported. Codes 20 and 4
    // have no entry in the map, so they become SelectFailed with a report.
    const struct {
        DbCode code;
        MessageId result;
        int isValid;
        bool reported;
    } cases[] = {
        {0, msg::Success, 1, false},
        {21, msg::FieldPassword, 0, false},
        {20, msg::SelectFailed, 0, true},
        {4, msg::SelectFailed, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Within the sequence the report must come after the password call, not before it.
        InSequence order;
        EXPECT_CALL(lib, dbCheckSupervisorPassword(StrEq("top secret"))).WillOnce(Return(c.code));
        if (c.reported) {
            // The report names the call, never the password.
            ExpectReport(c.code, "ZAL:Login_IsValidSupervisor", "dbCheckSupervisorPassword");
        }
        // Starts at the opposite of the expected value, so the comparison below fails if the
        // routine leaves isValid alone.
        int isValid = 1 - c.isValid;
        EXPECT_EQ(Login_IsValidSupervisor(database, "top secret", isValid), c.result);
        EXPECT_EQ(isValid, c.isValid);
        NextCase();
    }
}

TEST_F(DatabaseTablesTest, OpenAllTablesOpensTheThreeInOrderAndStoresTheHandles) {
    // Clears the handles first, so the 7, 8 and 9 found afterwards can only come from the open
    // calls.
    database.personnelList = database.personnelTable = database.idTable = 0;
    InSequence order;
    // Matching on the address of the field proves that the library writes directly into the
    // database's own handle.
    EXPECT_CALL(lib, prListOpen(&database.personnelList))
        .WillOnce(DoAll(SetArgPointee<0>(7), Return(0)));
    EXPECT_CALL(lib, prOpenAcess(&database.personnelTable, kDbAccessReadWrite))
        .WillOnce(DoAll(SetArgPointee<0>(8), Return(0)));
    EXPECT_CALL(lib, idOpenAcess(&database.idTable, kDbAccessReadWrite))
        .WillOnce(DoAll(SetArgPointee<0>(9), Return(0)));
    EXPECT_EQ(OpenAllTables(database), 0);
    EXPECT_EQ(database.personnelList, 7);
    EXPECT_EQ(database.personnelTable, 8);
    EXPECT_EQ(database.idTable, 9);
}

// The first failing open is reported, ends the routine, and what was opened stays open.
TEST_F(DatabaseTablesTest, OpenAllTablesStopsAtTheFirstFailure) {
    const char* texts[] = {"prListOpen failed", "prOpenAcess failed", "idOpenAcess failed"};
    for (int failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(texts[failing]);
        database.personnelList = database.personnelTable = database.idTable = 0;
        // The codes 40, 41 and 42 differ per step, so the expected report belongs to the step that
        // failed and not to a neighbour.
        const DbCode code = static_cast<DbCode>(40 + failing);
        InSequence order;
        EXPECT_CALL(lib, prListOpen(&database.personnelList))
            .WillOnce(Opens(7, failing == 0 ? code : 0));
        // A later open is expected only when the ones before it succeeded. With failing at 1, the
        // list opens with 7, the personnel table returns 41, and the ID table is not expected at
        // all.
        if (failing >= 1) {
            EXPECT_CALL(lib, prOpenAcess(&database.personnelTable, kDbAccessReadWrite))
                .WillOnce(Opens(8, failing == 1 ? code : 0));
        }
        if (failing == 2) {
            EXPECT_CALL(lib, idOpenAcess(&database.idTable, kDbAccessReadWrite))
                .WillOnce(Return(code));
        }
        ExpectReport(code, "ZAL:OpenAllTables", texts[failing]);
        EXPECT_EQ(OpenAllTables(database), msg::TablesOpenFailed);
        // A handle is nonzero only if its open came before the failing one: failing at 2 gives 7,
        // 8 and 0, failing at 0 gives three zeros.
        EXPECT_EQ(database.personnelList, failing > 0 ? 7 : 0);
        EXPECT_EQ(database.personnelTable, failing > 1 ? 8 : 0);
        EXPECT_EQ(database.idTable, 0);
        NextCase();
    }
}

TEST_F(DatabaseTablesTest, CloseAllTablesClosesTheThreeInOrder) {
    InSequence order;
    EXPECT_CALL(lib, prListClose(kList)).WillOnce(Return(0));
    EXPECT_CALL(lib, prCloseAccess(kPersonnel)).WillOnce(Return(0));
    EXPECT_CALL(lib, idCloseAccess(kId)).WillOnce(Return(0));
    EXPECT_EQ(CloseAllTables(database), 0);
    // Closing leaves the handles at their old values, so a nonzero handle does not show that a
    // table is still open.
    EXPECT_EQ(database.personnelList, kList);
    EXPECT_EQ(database.personnelTable, kPersonnel);
    EXPECT_EQ(database.idTable, kId);
}

// After a failed open the handles that were never set are passed as 0; the first failing close
// is reported and ends the routine.
TEST_F(DatabaseTablesTest, CloseAllTablesPassesTheHandlesAsTheyStandAndStopsAtAFailure) {
    // Stands for an ID table that was not opened, while the other two handles keep the fixture's
    // values. It stays 0 through all three passes.
    database.idTable = 0;
    const char* texts[] = {"prListClose failed", "prCloseAccess failed", "idCloseAccess failed"};
    for (int failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(texts[failing]);
        const DbCode code = static_cast<DbCode>(50 + failing);
        InSequence order;
        EXPECT_CALL(lib, prListClose(kList)).WillOnce(Return(failing == 0 ? code : 0));
        if (failing >= 1) {
            EXPECT_CALL(lib, prCloseAccess(kPersonnel)).WillOnce(Return(failing == 1 ? code : 0));
        }
        if (failing == 2) {
            // The 0 is handed to the library like any other handle; CloseAllTables does not skip a
            // table because its handle is 0.
            EXPECT_CALL(lib, idCloseAccess(0)).WillOnce(Return(code));
        }
        ExpectReport(code, "ZAL:CloseAllTables", texts[failing]);
        EXPECT_EQ(CloseAllTables(database), msg::TablesCloseFailed);
        NextCase();
    }
}

// One list routine with its report context. The flag picks which library call to expect, so the
// tests below run the same checks on both routines.
struct ListStep {
    const char* context;
    MessageId (*routine)(Database&, TransferRecord&);
    bool first;
};
const ListStep kListSteps[] = {
    {"ZAL:Delete_GetFirst", Delete_GetFirst, true},
    {"ZAL:Delete_GetNext", Delete_GetNext, false},
};

class PersonnelListTest : public MockLibraryTest {
  protected:
    // Expects the list call of `step` on the record's name buffer, doing `action`.
    template <typename A>
    void ExpectListCall(const ListStep& step, A action) {
        // The expected pointer is the record's own name field, so the routine must let the library
        // write there and not into a temporary buffer.
        if (step.first) {
            EXPECT_CALL(lib, prListGetFirst(record.name, kList)).WillOnce(action);
        } else {
            EXPECT_CALL(lib, prListGetNext(record.name, kList)).WillOnce(action);
        }
    }

    // A record holding something in every field, as the Delete dialog's record may.
    void FillRecord() {
        Record_Clear(record);
        // Type and action start as values other than the P and D that a successful read writes, so
        // a missing write shows up.
        SetField(record.recordType, "C");
        SetField(record.action, "U");
        SetField(record.name, "Previous");
        SetField(record.comment, "kept");
        SetField(record.idNumberText, "123");
        record.idNumber = 123;
        record.validFrom = 42;
    }
};

TEST_F(PersonnelListTest, AnEntryNamesThePersonToDelete) {
    for (const ListStep& step : kListSteps) {
        SCOPED_TRACE(step.context);
        FillRecord();
        ExpectListCall(step, Invoke([](char* name, DbHandle) {
                           std::strcpy(name, "Jones");
                           return DbCode{0};
                       }));
        EXPECT_EQ(step.routine(database, record), 0);
        EXPECT_STREQ(record.name, "Jones");
        EXPECT_STREQ(record.recordType, "P");
        EXPECT_STREQ(record.action, "D");
        // From here on the checks cover fields that the list step must leave as FillRecord set
        // them.
        EXPECT_STREQ(record.comment, "kept");
        EXPECT_STREQ(record.idNumberText, "123");
        EXPECT_EQ(record.idNumber, 123);
        EXPECT_EQ(record.validFrom, 42u);
        NextCase();
    }
}

TEST_F(PersonnelListTest, TheEndOfTheListLeavesTheRecordUntouched) {
    for (const ListStep& step : kListSteps) {
        SCOPED_TRACE(step.context);
        FillRecord();
        // The copy is taken after filling and compared byte by byte, so a change to any field is
        // caught, including the type and action written on success.
        const TransferRecord before = record;
        ExpectListCall(step, Return(dbcode::EndOfList));
        EXPECT_EQ(step.routine(database, record), kDeleteListEnd);
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
        NextCase();
    }
}

TEST_F(PersonnelListTest, AFailureIsReportedOnceAndLeavesTheRecordUntouched) {
    for (const ListStep& step : kListSteps) {
        // Codes 4 and 24 have meanings of their own when an ID is selected, but the list map knows
        // only the end of the list. All three therefore give SelectFailed and one report.
        for (const DbCode code : {DbCode{4}, DbCode{24}, DbCode{1}}) {
            SCOPED_TRACE(std::string(step.context) + " " + std::to_string(code));
            FillRecord();
            const TransferRecord before = record;
            InSequence order;
            ExpectListCall(step, Return(code));
            ExpectReport(code, step.context, "Error reading personnel file");
            EXPECT_EQ(step.routine(database, record), msg::SelectFailed);
            EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
            NextCase();
        }
    }
}

TEST_F(DatabaseTablesTest, FlushReportsAFailure) {
    EXPECT_CALL(lib, dbFlush()).WillOnce(Return(0));
    EXPECT_EQ(Database_Flush(database), 0);
    NextCase();

    // Opened only after the successful flush, so the order applies to the failing flush and its
    // report.
    InSequence order;
    EXPECT_CALL(lib, dbFlush()).WillOnce(Return(4));
    ExpectReport(4, "ZAL:Database_Flush", "dbFlush");
    EXPECT_EQ(Database_Flush(database), msg::CommitFailed);
}

}  // namespace
