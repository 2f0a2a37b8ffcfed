// The library's transactions: inside a line every change waits for the line's end; outside one
// the reads of the pending edits share one, every commit ends it, no transaction outlives the
// last pending edit, and writes of other connections in between never turn into a false 4 or 19.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <string>

#include "testing/cvsdb_test_fixture.h"

namespace {

// One library call, its expected code, and whether a transaction is open after it.
struct Step {
    const char* what;
    std::function<DbCode()> call;
    DbCode code;
    bool open;
};

class CvsdbTransactionTest : public CvsdbTest {
  protected:
    void SetUp() override {
        CvsdbTest::SetUp();
        ASSERT_EQ(addPerson("A", "P-1"), 0);
        ASSERT_EQ(addPerson("B", "P-2"), 0);
        ASSERT_EQ(addId("A", 1, 10), 0);
        ASSERT_FALSE(lib->transactionOpen());
    }

    void run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            EXPECT_EQ(step.call(), step.code);
            EXPECT_EQ(lib->transactionOpen(), step.open);
        }
    }

    // Whether another connection can empty the log right now (it cannot while this library
    // reads an older snapshot than the log's end).
    bool otherConnectionCanTruncateTheLog() {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const int wrote = sqlite3_exec(db,
                                       "INSERT INTO language (name) VALUES ('Probe'); "
                                       "DELETE FROM language WHERE name = 'Probe'",
                                       nullptr, nullptr, nullptr);
        int logFrames = -1;
        int copied = -1;
        const int rc =
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &copied);
        sqlite3_close(db);
        EXPECT_EQ(wrote, SQLITE_OK);
        return rc == SQLITE_OK && logFrames == 0;
    }
};

// The lines on both stores.
class CvsdbLineTest : public CvsdbTransactionTest, public ::testing::WithParamInterface<StoreKind> {
  protected:
    StoreKind store() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Stores, CvsdbLineTest, kBothStores, StoreKindName);

TEST_F(CvsdbTransactionTest, CRecordAddsPersonThenIdEachInItsOwnCommittedTransaction) {
    run({
        {"prSetName", [&] { return lib->prSetName("C", persons); }, 0, true},
        {"prSetPcode", [&] { return lib->prSetPcode("P-3", persons); }, 0, true},
        {"prSetDepartment", [&] { return lib->prSetDepartment("Sales", persons); }, 0, true},
        {"prSetComment", [&] { return lib->prSetComment("c", persons); }, 0, true},
        {"prAdd", [&] { return lib->prAdd(persons); }, 0, false},
        // The ID part finds the person just stored.
        {"idSetOwner", [&] { return lib->idSetOwner("C", ids); }, 0, true},
        {"idSetType", [&] { return lib->idSetType(2, ids); }, 0, true},
        {"idSetNumber taken", [&] { return lib->idSetNumber(10, ids); }, 0, true},
        {"idSetType taken", [&] { return lib->idSetType(1, ids); }, dbcode::InUse, true},
        {"idAdd", [&] { return lib->idAdd(ids); }, 0, false},
    });
    EXPECT_EQ(rows("SELECT p.name, p.pcode, i.type, i.number FROM person p JOIN person_id i "
                   "ON i.person_id = p.id WHERE p.name = 'C'"),
              std::vector<std::string>{"C|P-3|2|10"});
}

TEST_F(CvsdbTransactionTest, CUpdateWithBothEditsPendingStoresIdThenPerson) {
    run({
        {"prSelectByName", [&] { return lib->prSelectByName("A", persons); }, 0, true},
        {"idSelectByNumberAndType", [&] { return lib->idSelectByNumberAndType(10, 1, ids); }, 0,
         true},
        {"prSetPcode", [&] { return lib->prSetPcode("P-9", persons); }, 0, true},
        {"idSetPIN", [&] { return lib->idSetPIN("1234", ids); }, 0, true},
        // The ID commit ends the shared transaction; the person edit stays pending.
        {"idUpdate", [&] { return lib->idUpdate(ids); }, 0, false},
        {"prSetComment", [&] { return lib->prSetComment("after", persons); }, 0, false},
        {"prSetName unique", [&] { return lib->prSetName("A", persons); }, 0, true},
        {"prUpdate", [&] { return lib->prUpdate(persons); }, 0, false},
        {"idCancel", [&] { return lib->idCancel(ids); }, 0, false},
        {"prCancel", [&] { return lib->prCancel(persons); }, 0, false},
    });
    EXPECT_EQ(rows("SELECT pcode, comment FROM person WHERE name = 'A'"),
              std::vector<std::string>{"P-9|after"});
    EXPECT_EQ(rows("SELECT pin FROM person_id"), std::vector<std::string>{"1234"});
}

TEST_F(CvsdbTransactionTest, TransactionEndsWhenTheLastPendingEditEnds) {
    run({
        // Failed selects leave nothing pending.
        {"prSelectByName missing", [&] { return lib->prSelectByName("Nobody", persons); },
         dbcode::NotFound, false},
        {"idSelectByNumberAndType missing",
         [&] { return lib->idSelectByNumberAndType(99, 1, ids); }, dbcode::NotFound, false},
        {"prSelectByName empty", [&] { return lib->prSelectByName("", persons); },
         dbcode::NotAccepted, false},
        // A failed select while another edit is pending keeps that edit's transaction.
        {"prSelectByName", [&] { return lib->prSelectByName("A", persons); }, 0, true},
        {"idSelectByNumberAndType missing",
         [&] { return lib->idSelectByNumberAndType(99, 1, ids); }, dbcode::NotFound, true},
        {"idCancel", [&] { return lib->idCancel(ids); }, 0, true},
        // A select that fails replaces the pending edit of its own table.
        {"prSelectByName missing", [&] { return lib->prSelectByName("Nobody", persons); },
         dbcode::NotFound, false},
        // A refused value leaves the edit pending until its cancel.
        {"prSetName", [&] { return lib->prSetName("N", persons); }, 0, true},
        {"prSetDepartment", [&] { return lib->prSetDepartment("Nowhere", persons); },
         dbcode::NotFound, true},
        {"prCancel", [&] { return lib->prCancel(persons); }, 0, false},
        // A commit that stores nothing ends it too.
        {"prSetPcode", [&] { return lib->prSetPcode("P-7", persons); }, 0, true},
        {"prAdd", [&] { return lib->prAdd(persons); }, cvsdbcode::Incomplete, false},
        {"prSetName taken", [&] { return lib->prSetName("B", persons); }, dbcode::InUse, true},
        {"prAdd", [&] { return lib->prAdd(persons); }, cvsdbcode::Incomplete, false},
        // A delete whose owner check failed is cancelled.
        {"idSelectByNumberAndType", [&] { return lib->idSelectByNumberAndType(10, 1, ids); }, 0,
         true},
        {"idCancel", [&] { return lib->idCancel(ids); }, 0, false},
        {"idSelectByNumberAndType", [&] { return lib->idSelectByNumberAndType(10, 1, ids); }, 0,
         true},
        {"idDelete", [&] { return lib->idDelete(ids); }, 0, false},
        // Closing a table drops its edit.
        {"prSelectByName", [&] { return lib->prSelectByName("B", persons); }, 0, true},
        {"prCloseAccess", [&] { return lib->prCloseAccess(persons); }, 0, false},
    });
    EXPECT_EQ(rows("SELECT count(*) FROM person_id"), std::vector<std::string>{"0"});
}

TEST_P(CvsdbLineTest, ALineHoldsItsCommitsUntilItIsCommitted) {
    run({
        {"dbBeginLine", [&] { return lib->dbBeginLine(); }, 0, true},
        {"prSetName", [&] { return lib->prSetName("C", persons); }, 0, true},
        {"prAdd", [&] { return lib->prAdd(persons); }, 0, true},
        // The ID part finds the person the line stored.
        {"idSetOwner", [&] { return lib->idSetOwner("C", ids); }, 0, true},
        {"idSetType", [&] { return lib->idSetType(2, ids); }, 0, true},
        {"idSetNumber", [&] { return lib->idSetNumber(20, ids); }, 0, true},
        {"idAdd", [&] { return lib->idAdd(ids); }, 0, true},
        {"idCancel", [&] { return lib->idCancel(ids); }, 0, true},
        {"prCancel", [&] { return lib->prCancel(persons); }, 0, true},
        {"failed select", [&] { return lib->prSelectByName("Nobody", persons); }, dbcode::NotFound,
         true},
    });
    // Nothing of the line is visible to another connection before its commit.
    EXPECT_EQ(rows("SELECT count(*) FROM person WHERE name = 'C'"), std::vector<std::string>{"0"});
    EXPECT_EQ(lib->dbCommitLine(), 0);
    EXPECT_FALSE(lib->transactionOpen());
    EXPECT_EQ(rows("SELECT p.name, i.type, i.number FROM person p JOIN person_id i "
                   "ON i.person_id = p.id WHERE p.name = 'C'"),
              std::vector<std::string>{"C|2|20"});
}

// An ID's owner is the person as the line left it: one the line stored and then removed,
// renamed or rolled back is not found under its old name any more.
TEST_P(CvsdbLineTest, AnIdsOwnerIsThePersonAsTheLineLeftIt) {
    const auto addC = [&](const char* what) {
        return Step{what, [&] {
                        DbCode code = lib->prSetName("C", persons);
                        return code != 0 ? code : lib->prAdd(persons);
                    },
                    0, true};
    };
    run({
        {"dbBeginGroup", [&] { return lib->dbBeginGroup(); }, 0, true},
        {"dbBeginLine", [&] { return lib->dbBeginLine(); }, 0, true},
        addC("add C"),
        {"prSelectByName", [&] { return lib->prSelectByName("C", persons); }, 0, true},
        {"prDelete", [&] { return lib->prDelete(persons); }, 0, true},
        {"idSetOwner removed", [&] { return lib->idSetOwner("C", ids); }, dbcode::NotFound, true},
        addC("add C again"),
        {"prSelectByName", [&] { return lib->prSelectByName("C", persons); }, 0, true},
        {"prSetName E", [&] { return lib->prSetName("E", persons); }, 0, true},
        {"prUpdate", [&] { return lib->prUpdate(persons); }, 0, true},
        {"idSetOwner renamed", [&] { return lib->idSetOwner("C", ids); }, dbcode::NotFound, true},
        {"idSetOwner new name", [&] { return lib->idSetOwner("E", ids); }, 0, true},
        {"idCancel", [&] { return lib->idCancel(ids); }, 0, true},
        {"dbCommitLine", [&] { return lib->dbCommitLine(); }, 0, true},
        {"dbBeginLine", [&] { return lib->dbBeginLine(); }, 0, true},
        addC("add C in a line that is undone"),
        {"dbRollbackLine", [&] { return lib->dbRollbackLine(); }, 0, true},
        {"dbBeginLine", [&] { return lib->dbBeginLine(); }, 0, true},
        {"idSetOwner rolled back", [&] { return lib->idSetOwner("C", ids); }, dbcode::NotFound,
         true},
        {"dbCommitLine", [&] { return lib->dbCommitLine(); }, 0, true},
        {"dbCommitGroup", [&] { return lib->dbCommitGroup(); }, 0, false},
    });
    EXPECT_EQ(rows("SELECT name FROM person ORDER BY name"),
              (std::vector<std::string>{"A", "B", "E"}));
}

TEST_P(CvsdbLineTest, ARolledBackLineLeavesNothingAndNoEditPending) {
    run({
        {"dbBeginLine", [&] { return lib->dbBeginLine(); }, 0, true},
        {"prSelectByName", [&] { return lib->prSelectByName("A", persons); }, 0, true},
        {"prSetPcode", [&] { return lib->prSetPcode("P-9", persons); }, 0, true},
        {"prUpdate", [&] { return lib->prUpdate(persons); }, 0, true},
        {"prSetName", [&] { return lib->prSetName("D", persons); }, 0, true},
        {"prAdd", [&] { return lib->prAdd(persons); }, 0, true},
        {"idSelectByNumberAndType", [&] { return lib->idSelectByNumberAndType(10, 1, ids); }, 0,
         true},
        {"idDelete", [&] { return lib->idDelete(ids); }, 0, true},
        // Another selected edit is pending when the line is undone.
        {"idSelectByNumberAndType missing",
         [&] { return lib->idSelectByNumberAndType(99, 1, ids); }, dbcode::NotFound, true},
        {"prSelectByName", [&] { return lib->prSelectByName("B", persons); }, 0, true},
        {"dbRollbackLine", [&] { return lib->dbRollbackLine(); }, 0, false},
        // Every edit buffer is empty afterwards.
        {"prUpdate of nothing", [&] { return lib->prUpdate(persons); }, cvsdbcode::NothingToStore,
         false},
        {"dbRollbackLine without a line", [&] { return lib->dbRollbackLine(); }, 0, false},
    });
    EXPECT_EQ(rows("SELECT name, pcode FROM person ORDER BY name"),
              (std::vector<std::string>{"A|P-1", "B|P-2"}));
    EXPECT_EQ(rows("SELECT number FROM person_id"), std::vector<std::string>{"10"});
}

TEST_F(CvsdbTransactionTest, LinesDoNotNestAndAPendingEditJoinsTheLine) {
    run({
        {"dbCommitLine without a line", [&] { return lib->dbCommitLine(); }, cvsdbcode::LineMisuse,
         false},
        // An edit begun before the line belongs to it.
        {"prSelectByName", [&] { return lib->prSelectByName("A", persons); }, 0, true},
        {"prSetComment", [&] { return lib->prSetComment("in the line", persons); }, 0, true},
        {"dbBeginLine", [&] { return lib->dbBeginLine(); }, 0, true},
        {"dbBeginLine again", [&] { return lib->dbBeginLine(); }, cvsdbcode::LineMisuse, true},
        {"prUpdate", [&] { return lib->prUpdate(persons); }, 0, true},
        {"prCancel", [&] { return lib->prCancel(persons); }, 0, true},
        {"dbCommitLine", [&] { return lib->dbCommitLine(); }, 0, false},
    });
    EXPECT_EQ(rows("SELECT comment FROM person WHERE name = 'A'"),
              std::vector<std::string>{"in the line"});
}

// In a group each line is a savepoint: a failing line in the middle is undone alone, its
// neighbours and the journal writes stay, and nothing is visible to others before the commit.
TEST_P(CvsdbLineTest, AGroupKeepsItsLinesAndUndoesAFailingOneAlone) {
    DbRun journal;
    std::snprintf(journal.sha256, sizeof journal.sha256, "%s", std::string(64, 'a').c_str());
    std::snprintf(journal.host, sizeof journal.host, "host");
    journal.pid = 7;
    ASSERT_EQ(lib->dbRunClaim(&journal, nullptr), 0);
    run({
        {"dbBeginGroup", [&] { return lib->dbBeginGroup(); }, 0, true},
        {"dbBeginGroup again", [&] { return lib->dbBeginGroup(); }, cvsdbcode::LineMisuse, true},
        // Line 1: a new person.
        {"dbBeginLine 1", [&] { return lib->dbBeginLine(); }, 0, true},
        {"dbBeginGroup in a line", [&] { return lib->dbBeginGroup(); }, cvsdbcode::LineMisuse,
         true},
        {"prSetName C", [&] { return lib->prSetName("C", persons); }, 0, true},
        {"prAdd C", [&] { return lib->prAdd(persons); }, 0, true},
        {"dbCommitGroup in a line", [&] { return lib->dbCommitGroup(); }, cvsdbcode::LineMisuse,
         true},
        {"dbCommitLine 1", [&] { return lib->dbCommitLine(); }, 0, true},
        // Line 2: changes A, adds D, then fails and is undone.
        {"dbBeginLine 2", [&] { return lib->dbBeginLine(); }, 0, true},
        {"prSelectByName A", [&] { return lib->prSelectByName("A", persons); }, 0, true},
        {"prSetPcode", [&] { return lib->prSetPcode("P-9", persons); }, 0, true},
        {"prUpdate A", [&] { return lib->prUpdate(persons); }, 0, true},
        {"prSetName D", [&] { return lib->prSetName("D", persons); }, 0, true},
        {"prAdd D", [&] { return lib->prAdd(persons); }, 0, true},
        {"idSetOwner", [&] { return lib->idSetOwner("D", ids); }, 0, true},
        {"idSetType", [&] { return lib->idSetType(1, ids); }, 0, true},
        {"idSetNumber taken", [&] { return lib->idSetNumber(10, ids); }, dbcode::InUse, true},
        {"dbRollbackLine 2", [&] { return lib->dbRollbackLine(); }, 0, true},
        // The journal entry of the rejected line joins the group outside a line.
        {"dbRunProgress",
         [&] {
             journal.lastLine = 2;
             return lib->dbRunProgress(journal);
         },
         0, true},
        // Line 3 sees line 1 and not line 2.
        {"dbBeginLine 3", [&] { return lib->dbBeginLine(); }, 0, true},
        {"prSelectByName C", [&] { return lib->prSelectByName("C", persons); }, 0, true},
        {"prSelectByName D", [&] { return lib->prSelectByName("D", persons); }, dbcode::NotFound,
         true},
        {"prSetName E", [&] { return lib->prSetName("E", persons); }, 0, true},
        {"prAdd E", [&] { return lib->prAdd(persons); }, 0, true},
        {"dbCommitLine 3", [&] { return lib->dbCommitLine(); }, 0, true},
    });
    EXPECT_EQ(rows("SELECT name FROM person ORDER BY name"), (std::vector<std::string>{"A", "B"}))
        << "nothing of the group is visible before its commit";
    EXPECT_EQ(lib->dbCommitGroup(), 0);
    EXPECT_FALSE(lib->transactionOpen());
    EXPECT_EQ(lib->dbCommitGroup(), 0) << "no group open";
    EXPECT_EQ(rows("SELECT name, pcode FROM person ORDER BY name"),
              (std::vector<std::string>{"A|P-1", "B|P-2", "C|NULL", "E|NULL"}));
    EXPECT_EQ(rows("SELECT count(*) FROM person_id"), std::vector<std::string>{"1"});
    EXPECT_EQ(rows("SELECT last_line FROM run"), std::vector<std::string>{"2"});
}

TEST_P(CvsdbLineTest, ARolledBackGroupLeavesNothingOfItsLines) {
    ASSERT_EQ(lib->dbBeginGroup(), 0);
    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(addPerson("C"), 0);
    EXPECT_EQ(lib->dbRollbackGroup(), cvsdbcode::LineMisuse) << "not inside a line";
    ASSERT_EQ(lib->dbCommitLine(), 0);
    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(addPerson("D"), 0);
    ASSERT_EQ(lib->dbCommitLine(), 0);
    EXPECT_EQ(lib->dbRollbackGroup(), 0);
    EXPECT_FALSE(lib->transactionOpen());
    EXPECT_EQ(lib->dbRollbackGroup(), 0) << "no group open";
    EXPECT_EQ(lib->dbCommitGroup(), 0) << "no group open";
    EXPECT_EQ(rows("SELECT name FROM person ORDER BY name"), (std::vector<std::string>{"A", "B"}));
}

TEST_P(CvsdbLineTest, AFlushCommitsTheOpenGroup) {
    ASSERT_EQ(lib->dbBeginGroup(), 0);
    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(addPerson("C"), 0);
    ASSERT_EQ(lib->dbCommitLine(), 0);
    ASSERT_TRUE(lib->transactionOpen());
    EXPECT_EQ(lib->dbFlush(), 0);
    EXPECT_FALSE(lib->transactionOpen());
    EXPECT_EQ(rows("SELECT count(*) FROM person WHERE name = 'C'"), std::vector<std::string>{"1"});
}

TEST_F(CvsdbTransactionTest, OnlyAPendingEditHoldsBackAnotherConnectionsCheckpoint) {
    EXPECT_EQ(lib->prSelectByName("Nobody", persons), dbcode::NotFound);
    EXPECT_TRUE(otherConnectionCanTruncateTheLog());

    ASSERT_EQ(lib->prSelectByName("A", persons), 0);
    EXPECT_FALSE(otherConnectionCanTruncateTheLog());
    ASSERT_EQ(lib->prSetComment("x", persons), 0);
    ASSERT_EQ(lib->prUpdate(persons), 0);
    EXPECT_TRUE(otherConnectionCanTruncateTheLog());
}

TEST_F(CvsdbTransactionTest, WritesOfAnotherConnectionDuringAnEditNeither4Nor19) {
    // Between the reads of an edit and its commit another program stores other records.
    const char* other =
        "UPDATE person SET comment = 'theirs', version = version + 1 "
        "WHERE name = 'B'";
    ASSERT_EQ(lib->prSelectByName("A", persons), 0);
    ASSERT_EQ(lib->prSetComment("mine", persons), 0);
    RawExec(path, other);
    EXPECT_EQ(lib->prUpdate(persons), 0);

    ASSERT_EQ(lib->prSetName("C", persons), 0);
    ASSERT_EQ(lib->prSetDepartment("Stock", persons), 0);
    RawExec(path, other);
    EXPECT_EQ(lib->prAdd(persons), 0);

    ASSERT_EQ(lib->idSelectByNumberAndType(10, 1, ids), 0);
    ASSERT_EQ(lib->idSetPIN("42", ids), 0);
    RawExec(path, other);
    EXPECT_EQ(lib->idUpdate(ids), 0);

    ASSERT_EQ(lib->prSelectByName("C", persons), 0);
    RawExec(path, other);
    EXPECT_EQ(lib->prDelete(persons), 0);
    EXPECT_FALSE(lib->transactionOpen());

    EXPECT_EQ(rows("SELECT name, comment, department_id FROM person ORDER BY name"),
              (std::vector<std::string>{"A|mine|NULL", "B|theirs|NULL"}));
    EXPECT_EQ(rows("SELECT pin FROM person_id"), std::vector<std::string>{"42"});
}

TEST_F(CvsdbTransactionTest, WritesOfAnotherConnectionToTheSameRecordGiveTheDocumentedCodes) {
    // The record itself changed: 19.
    ASSERT_EQ(lib->prSelectByName("A", persons), 0);
    RawExec(path, "UPDATE person SET version = version + 1 WHERE name = 'A'");
    EXPECT_EQ(lib->prUpdate(persons), dbcode::Changed);
    EXPECT_FALSE(lib->transactionOpen());
    // The name was taken meanwhile: 23.
    ASSERT_EQ(lib->prSetName("C", persons), 0);
    RawExec(path,
            "INSERT INTO person (name, area_access1, area_access2, comment, version) "
            "VALUES ('C', 0, 0, '', 1)");
    EXPECT_EQ(lib->prAdd(persons), dbcode::InUse);
    // The department was removed meanwhile: 19.
    ASSERT_EQ(lib->prSetName("D", persons), 0);
    ASSERT_EQ(lib->prSetDepartment("Stock", persons), 0);
    RawExec(path, "DELETE FROM department WHERE name = 'Stock'");
    EXPECT_EQ(lib->prAdd(persons), dbcode::Changed);
    // The ID was removed meanwhile: 19.
    ASSERT_EQ(lib->idSelectByNumberAndType(10, 1, ids), 0);
    RawExec(path, "DELETE FROM person_id");
    EXPECT_EQ(lib->idDelete(ids), dbcode::Changed);
    EXPECT_FALSE(lib->transactionOpen());
    EXPECT_EQ(rows("SELECT name FROM person ORDER BY name"),
              (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(CvsdbTransactionTest, LookupsSeeNamesThatAnotherProgramAddsRenamesOrRemoves) {
    ASSERT_EQ(lib->prSetName("C", persons), 0);
    EXPECT_EQ(lib->prSetDepartment("Depot", persons), dbcode::NotFound);
    ASSERT_EQ(lib->prSetDepartment("Stock", persons), 0);
    ASSERT_EQ(lib->prCancel(persons), 0);

    RawExec(path,
            "INSERT INTO department (id, name) VALUES (7, 'Depot'); "
            "UPDATE department SET name = 'Store' WHERE name = 'Stock'; "
            "DELETE FROM access_level WHERE name = 'Staff'");
    ASSERT_EQ(lib->prSetName("C", persons), 0);
    EXPECT_EQ(lib->prSetDepartment("Stock", persons), dbcode::NotFound);
    EXPECT_EQ(lib->prSetAccessLevel("Staff", persons), dbcode::NotFound);
    ASSERT_EQ(lib->prSetDepartment("Depot", persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);
    EXPECT_EQ(rows("SELECT department_id FROM person WHERE name = 'C'"),
              std::vector<std::string>{"7"});
}

}  // namespace

// The dry run of a check: later lines see what earlier lines changed, a line undone inside it
// undoes only itself, a group inside it keeps its lines for the lines after it, and at its end
// nothing of it is stored, not even a commit outside a line or a journal entry.
TEST_P(CvsdbLineTest, ADryRunShowsItsLinesToLaterOnesAndStoresNothing) {
    const std::vector<std::string> personsBefore =
        rows("SELECT name, pcode FROM person ORDER BY name");
    // Outside a line the reads of a pending edit hold a transaction on SQLite only.
    const bool readsHold = !postgres();
    DbRun journal;
    std::snprintf(journal.sha256, sizeof journal.sha256, "%s", std::string(64, 'c').c_str());
    std::snprintf(journal.host, sizeof journal.host, "host");
    journal.pid = 7;
    run({
        {"dbBeginDryRun", [&] { return lib->dbBeginDryRun(); }, 0, false},
        {"dbBeginDryRun again", [&] { return lib->dbBeginDryRun(); }, cvsdbcode::LineMisuse, false},
        {"dbRunClaim", [&] { return lib->dbRunClaim(&journal, nullptr); }, 0, false},
        {"dbBeginLine", [&] { return lib->dbBeginLine(); }, 0, true},
        {"prSetName", [&] { return lib->prSetName("C", persons); }, 0, true},
        {"prAdd", [&] { return lib->prAdd(persons); }, 0, true},
        {"prCancel", [&] { return lib->prCancel(persons); }, 0, true},
        {"dbCommitLine", [&] { return lib->dbCommitLine(); }, 0, false},
        // The next line finds the person that the line before added.
        {"dbBeginLine 2", [&] { return lib->dbBeginLine(); }, 0, true},
        {"prSelectByName C", [&] { return lib->prSelectByName("C", persons); }, 0, true},
        {"prSetPcode", [&] { return lib->prSetPcode("P-3", persons); }, 0, true},
        {"prUpdate", [&] { return lib->prUpdate(persons); }, 0, true},
        {"prCancel 2", [&] { return lib->prCancel(persons); }, 0, true},
        {"dbCommitLine 2", [&] { return lib->dbCommitLine(); }, 0, false},
        // A line undone inside the dry run takes only its own changes with it.
        {"dbBeginLine 3", [&] { return lib->dbBeginLine(); }, 0, true},
        {"prSelectByName A", [&] { return lib->prSelectByName("A", persons); }, 0, true},
        {"prDelete", [&] { return lib->prDelete(persons); }, 0, true},
        {"dbRollbackLine", [&] { return lib->dbRollbackLine(); }, 0, false},
        // A group inside the dry run: a line undone in it goes alone, a kept one stays.
        {"dbBeginGroup", [&] { return lib->dbBeginGroup(); }, 0, true},
        {"dbBeginLine 4", [&] { return lib->dbBeginLine(); }, 0, true},
        {"prSetName F", [&] { return lib->prSetName("F", persons); }, 0, true},
        {"prSetDepartment", [&] { return lib->prSetDepartment("Stock", persons); }, 0, true},
        {"prAdd F", [&] { return lib->prAdd(persons); }, 0, true},
        {"dbCommitLine 4", [&] { return lib->dbCommitLine(); }, 0, true},
        {"dbBeginLine 5", [&] { return lib->dbBeginLine(); }, 0, true},
        {"prSelectByName B", [&] { return lib->prSelectByName("B", persons); }, 0, true},
        {"prDelete B", [&] { return lib->prDelete(persons); }, 0, true},
        {"dbRollbackLine 5", [&] { return lib->dbRollbackLine(); }, 0, true},
        {"dbRunProgress", [&] { return lib->dbRunProgress(journal); }, 0, true},
        {"dbCommitGroup", [&] { return lib->dbCommitGroup(); }, 0, false},
        // A commit outside a line stays inside the dry run too.
        {"prSetName D", [&] { return lib->prSetName("D", persons); }, 0, readsHold},
        {"prAdd D", [&] { return lib->prAdd(persons); }, 0, false},
        {"prSelectByName C updated", [&] { return lib->prSelectByName("C", persons); }, 0,
         readsHold},
        {"prCancel 3", [&] { return lib->prCancel(persons); }, 0, false},
        {"prSelectByName F kept", [&] { return lib->prSelectByName("F", persons); }, 0, readsHold},
        {"prCancel 4", [&] { return lib->prCancel(persons); }, 0, false},
        {"prSelectByName B kept", [&] { return lib->prSelectByName("B", persons); }, 0, readsHold},
        {"prCancel 5", [&] { return lib->prCancel(persons); }, 0, false},
        {"dbFlush", [&] { return lib->dbFlush(); }, 0, false},
    });
    // Another connection sees none of it while it runs.
    EXPECT_EQ(rows("SELECT name, pcode FROM person ORDER BY name"), personsBefore);
    EXPECT_EQ(lib->dbEndDryRun(), 0);
    EXPECT_FALSE(lib->transactionOpen());
    EXPECT_EQ(rows("SELECT name, pcode FROM person ORDER BY name"), personsBefore);
    EXPECT_EQ(rows("SELECT count(*) FROM run"), std::vector<std::string>{"0"});
    EXPECT_EQ(lib->prSelectByName("C", persons), dbcode::NotFound);
    EXPECT_EQ(lib->dbEndDryRun(), 0);  // none open

    // Afterwards lines are stored again as always.
    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(lib->prSetName("E", persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);
    ASSERT_EQ(lib->prCancel(persons), 0);
    ASSERT_EQ(lib->dbCommitLine(), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM person WHERE name = 'E'"), std::vector<std::string>{"1"});
}

TEST_P(CvsdbLineTest, ADryRunCannotBeginInsideALine) {
    ASSERT_EQ(lib->dbBeginLine(), 0);
    EXPECT_EQ(lib->dbBeginDryRun(), cvsdbcode::LineMisuse);
    EXPECT_EQ(lib->dbRollbackLine(), 0);
    EXPECT_EQ(lib->dbBeginDryRun(), 0);
    EXPECT_EQ(lib->dbBeginLine(), 0);
    EXPECT_EQ(lib->dbBeginLine(), cvsdbcode::LineMisuse);
    EXPECT_EQ(lib->dbRollbackLine(), 0);
    EXPECT_EQ(lib->dbEndDryRun(), 0);
}

namespace {

// Groups on the PostgreSQL store alone: what its round trips and its look-up cache must keep.
class CvsdbPgGroupTest : public CvsdbTransactionTest {
  protected:
    StoreKind store() const override { return StoreKind::Postgres; }

    // Runs `sql` on a connection of its own that waits at most 200 ms for a lock; the SQLSTATE
    // of its failure, or "" when it went through.
    std::string otherProgram(const std::string& sql) {
        PGconn* conn = PQconnectdb(path.c_str());
        PQclear(PQexec(conn, "SET lock_timeout = 200"));
        PGresult* result = PQexec(conn, sql.c_str());
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        const std::string outcome = PQresultStatus(result) == PGRES_COMMAND_OK ? ""
                                    : state                                    ? state
                                                                               : "?";
        PQclear(result);
        PQfinish(conn);
        return outcome;
    }
};

// A lookup name that a line of a group found keeps that meaning until the group ends: nobody can
// rename or remove it meanwhile, so a later line that is answered from the group's cache stores
// the department it named. A line undone gives the name up, and the next line asks again.
TEST_F(CvsdbPgGroupTest, ALookupNameFoundInAGroupStaysAsFoundUntilTheGroupEnds) {
    ASSERT_EQ(lib->dbBeginGroup(), 0);
    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(lib->prSetDepartment("Stock", persons), 0);
    ASSERT_EQ(lib->prCancel(persons), 0);
    ASSERT_EQ(lib->dbCommitLine(), 0);
    EXPECT_EQ(otherProgram("UPDATE department SET name = 'Depot' WHERE name = 'Stock'"), "55P03")
        << "renamed while the group relies on it";
    EXPECT_EQ(otherProgram("DELETE FROM department WHERE name = 'Stock'"), "55P03")
        << "removed while the group relies on it";
    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(lib->prSetName("C", persons), 0);
    ASSERT_EQ(lib->prSetDepartment("Stock", persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);
    ASSERT_EQ(lib->prCancel(persons), 0);
    ASSERT_EQ(lib->dbCommitLine(), 0);
    // A line undone takes its look-up with it.
    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(lib->prSetDepartment("Sales", persons), 0);
    ASSERT_EQ(lib->dbRollbackLine(), 0);
    EXPECT_EQ(otherProgram("UPDATE department SET name = 'Depot' WHERE name = 'Sales'"), "");
    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(lib->prSetName("D", persons), 0);
    EXPECT_EQ(lib->prSetDepartment("Sales", persons), dbcode::NotFound);
    ASSERT_EQ(lib->prSetDepartment("Depot", persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);
    ASSERT_EQ(lib->prCancel(persons), 0);
    ASSERT_EQ(lib->dbCommitLine(), 0);
    ASSERT_EQ(lib->dbCommitGroup(), 0);
    EXPECT_EQ(rows("SELECT p.name, d.name FROM person p JOIN department d ON d.id = "
                   "p.department_id ORDER BY p.name"),
              (std::vector<std::string>{"C|Stock", "D|Depot"}));
    // Once the group has ended, the name is free again.
    EXPECT_EQ(otherProgram("UPDATE department SET name = 'Store' WHERE name = 'Stock'"), "");
}

// A write that fails in a line of a group fails that line alone: its later calls fail, nothing
// of it is kept, whether it ends with dbRollbackLine or with dbCommitLine, and the group goes on,
// also when it is the first line that the library's connection ever ends so.
TEST_F(CvsdbPgGroupTest, AFailedWriteFailsItsLineAloneAndTheGroupGoesOn) {
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "ended with dbCommitLine" : "ended with dbRollbackLine");
        lib = makeLibrary();
        ASSERT_EQ(lib->prOpenAcess(&persons, kDbAccessReadWrite), 0);
        const std::string taken = commit ? "C2" : "C1";
        const std::string kept = commit ? "D2" : "D1";
        ASSERT_EQ(lib->dbBeginGroup(), 0);
        ASSERT_EQ(lib->dbBeginLine(), 0);
        ASSERT_EQ(lib->prSelectByName("A", persons), 0);
        ASSERT_EQ(lib->prSetComment("changed", persons), 0);
        ASSERT_EQ(lib->prUpdate(persons), 0);
        ASSERT_EQ(lib->prSetName(taken.c_str(), persons), 0);
        exec("INSERT INTO person (name, area_access1, area_access2, comment, version) VALUES ('" +
             taken + "', 0, 0, 'theirs', 1)");
        EXPECT_EQ(lib->prAdd(persons), dbcode::InUse);
        EXPECT_EQ(lib->prSetName("E", persons), cvsdbcode::Failed);
        EXPECT_EQ(commit ? lib->dbCommitLine() : lib->dbRollbackLine(),
                  commit ? cvsdbcode::Failed : 0);
        ASSERT_EQ(lib->dbBeginLine(), 0);
        ASSERT_EQ(addPerson(kept.c_str()), 0);
        ASSERT_EQ(lib->dbCommitLine(), 0);
        ASSERT_EQ(lib->dbCommitGroup(), 0);
        EXPECT_EQ(rows("SELECT comment FROM person WHERE name IN ('A', '" + taken + "', '" + kept +
                       "') ORDER BY name"),
                  (std::vector<std::string>{"", "theirs", ""}));
    }
}

// The release of a kept line goes to the server with the next statement. When the connection is
// lost in between, that statement fails, and so do the rest of the group and its commit: the
// line counted as kept is never reported as stored.
TEST_F(CvsdbPgGroupTest, AGroupWhoseConnectionIsLostAfterAKeptLineFailsToTheEnd) {
    ASSERT_EQ(lib->dbBeginGroup(), 0);
    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(addPerson("C"), 0);
    ASSERT_EQ(lib->dbCommitLine(), 0);
    PgRawExec(path,
              "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
              "current_database() AND pid <> pg_backend_pid()");
    ASSERT_EQ(lib->dbBeginLine(), 0);  // sends nothing yet
    EXPECT_EQ(lib->prSetName("D", persons), cvsdbcode::Failed);
    EXPECT_EQ(lib->dbRollbackLine(), 0);
    EXPECT_EQ(lib->dbBeginLine(), cvsdbcode::Failed);
    EXPECT_EQ(lib->dbCommitGroup(), cvsdbcode::Failed);
    EXPECT_EQ(rows("SELECT name FROM person ORDER BY name"), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
