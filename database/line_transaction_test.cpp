/*
 * Drives Record_ApplyLine through a table of begin, apply and end outcomes against the mock
 * library, checking the returned MessageId and the order of calls. A stub takes the place of the
 * record routine and makes a visible call of its own, so the test can tell where between begin and
 * end it ran. Each row becomes an ordered set of expectations before the routine is called.
 */
#include "database/line_transaction.h"

#include "testing/mock_library_test_fixture.h"

namespace {

using ::testing::InSequence;
using ::testing::Return;

// What the applied record returns; its one library call (prCancel) marks where it ran.
MessageId appliedResult = msg::Success;
// Reads its result from appliedResult because RecordApply is a plain function pointer and cannot
// carry the row's data.
MessageId ApplyStub(Database& database, TransferRecord&) {
    database.library.prCancel(database.personnelTable);
    return appliedResult;
}

struct LineCase {
    const char* title;
    DbCode begin;
    bool applied;           // the record's routine runs
    MessageId applyResult;  // what it returns
    bool committed;         // dbCommitLine follows (else dbRollbackLine)
    DbCode endCode;         // the code of that commit or rollback
    const char* reported;   // the call reported, or nullptr
    MessageId result;
};

// Rows with applied false leave committed and endCode unread: a line that never opened gets
// neither a commit nor a rollback.
const LineCase kCases[] = {
    {"applied and kept", 0, true, msg::Success, true, 0, nullptr, msg::Success},
    {"a failed part undoes the line", 0, true, msg::IdExists, false, 0, nullptr, msg::IdExists},
    {"a failed undo is reported, the part's result stays", 0, true, msg::IdExists, false, 1,
     "dbRollbackLine", msg::IdExists},
    {"locked: nothing runs", dbcode::Busy, false, msg::Success, false, 0, nullptr, msg::CommitBusy},
    {"the line cannot begin", 1, false, msg::Success, false, 0, "dbBeginLine", msg::CommitFailed},
    {"locked at the commit", 0, true, msg::Success, true, dbcode::Busy, nullptr, msg::CommitBusy},
    {"changed at the commit", 0, true, msg::Success, true, dbcode::Changed, "dbCommitLine",
     msg::CommitConflict},
    {"the commit fails", 0, true, msg::Success, true, 1, "dbCommitLine", msg::CommitFailed},
};

class RecordApplyLineTest : public MockLibraryTest {};

TEST_F(RecordApplyLineTest, BracketsTheRecordWithExactlyTheseCalls) {
    for (const LineCase& c : kCases) {
        SCOPED_TRACE(c.title);
        appliedResult = c.applyResult;
        {
            InSequence order;
            EXPECT_CALL(lib, dbBeginLine()).WillOnce(Return(c.begin));
            // The report of a failed begin is expected here. With begin 0 the reported name
            // belongs to the commit or rollback and is expected further down.
            if (c.begin != 0 && c.reported != nullptr) {
                ExpectReport(c.begin, "ZAL:Record_ApplyLine", c.reported);
            }
            if (c.applied) {
                EXPECT_CALL(lib, prCancel(kPersonnel)).WillOnce(Return(0));
                if (c.committed) {
                    EXPECT_CALL(lib, dbCommitLine()).WillOnce(Return(c.endCode));
                } else {
                    EXPECT_CALL(lib, dbRollbackLine()).WillOnce(Return(c.endCode));
                }
                if (c.reported != nullptr) {
                    ExpectReport(c.endCode, "ZAL:Record_ApplyLine", c.reported);
                }
            }
        }
        EXPECT_EQ(Record_ApplyLine(database, ApplyStub, record), c.result);
        NextCase();
    }
}

}  // namespace
