/*
 * Pins down how the fake behaves, since other tests use it in place of the database library. In
 * the first fixture, setters fill an edit buffer behind a handle, a commit or a cancel ends the
 * edit, and the checks read the stored content back through calls such as `person` and `ids`. The
 * second fixture puts a `Database` on top of the fake and goes through the record and delete-list
 * routines instead. GoogleTest builds a new fixture for each test, so content, handles and
 * counters start afresh every time.
 */
#include "testing/fake_cvsdb_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/database_tables.h"
#include "database/record_dispatch.h"

namespace {

using Fake = FakeCvsdbLibrary;

// Starts each test with two persons, one ID and three separate handles. The list handle is apart
// from the personnel handle, so a test can walk the list while it edits or deletes persons.
class FakeCvsdbLibraryTest : public ::testing::Test {
  protected:
    // The checks are EXPECT and not ASSERT because a fatal assertion returns from its function,
    // which a constructor does not allow. A failed open is therefore recorded and the test body
    // still runs.
    FakeCvsdbLibraryTest() {
        EXPECT_EQ(fake.prListOpen(&list), 0);
        EXPECT_EQ(fake.prOpenAcess(&pr, kDbAccessReadWrite), 0);
        EXPECT_EQ(fake.idOpenAcess(&id, kDbAccessReadWrite), 0);
        fake.putPerson({.name = "Adams", .pcode = "A1", .comment = "first"});
        fake.putPerson({.name = "Baker", .pcode = "B2"});
        fake.putId({.type = 1, .number = 100, .owner = "Adams", .pin = "1111"});
    }

    Fake fake;
    DbHandle list = 0;
    DbHandle pr = 0;
    DbHandle id = 0;
};

TEST_F(FakeCvsdbLibraryTest, ASetterWithNothingSelectedBeginsANewRecord) {
    // The comment is set before the name, so any setter can begin the record and not just the one
    // for the name.
    EXPECT_EQ(fake.prSetComment("new", pr), 0);
    EXPECT_EQ(fake.prSetName("Clark", pr), 0);
    EXPECT_EQ(fake.prAdd(pr), 0);
    ASSERT_NE(fake.person("Clark"), nullptr);
    EXPECT_EQ(fake.person("Clark")->comment, "new");
    EXPECT_EQ(fake.person("Clark")->pcode, "");
    EXPECT_EQ(fake.person("Adams")->comment, "first");
}

TEST_F(FakeCvsdbLibraryTest, TheFirstSetterAfterACommitOrACancelBeginsANewRecord) {
    ASSERT_EQ(fake.prSelectByName("Adams", pr), 0);
    EXPECT_EQ(fake.prSetComment("changed", pr), 0);
    EXPECT_EQ(fake.prUpdate(pr), 0);
    EXPECT_EQ(fake.person("Adams")->comment, "changed");

    // After the commit, a setter starts afresh: nothing of Adams carries over.
    EXPECT_EQ(fake.prSetName("Clark", pr), 0);
    EXPECT_EQ(fake.prAdd(pr), 0);
    EXPECT_EQ(fake.person("Clark")->comment, "");
    EXPECT_EQ(fake.person("Clark")->pcode, "");

    // A cancel drops the edit; an update with nothing selected fails and changes nothing.
    ASSERT_EQ(fake.prSelectByName("Baker", pr), 0);
    EXPECT_EQ(fake.prSetComment("dropped", pr), 0);
    EXPECT_EQ(fake.prCancel(pr), 0);
    // The cancel dropped the selection of Baker as well as the edit, so the update has no record
    // to write to.
    EXPECT_NE(fake.prUpdate(pr), 0);
    EXPECT_EQ(fake.person("Baker")->comment, "");

    // Cancel with nothing pending.
    EXPECT_EQ(fake.prCancel(pr), 0);
    EXPECT_EQ(fake.idCancel(id), 0);
}

TEST_F(FakeCvsdbLibraryTest, AFailedCommitEndsTheEditToo) {
    // The refused name is not stored in the buffer, though the password after it is. The add then
    // fails for want of a name and must empty the buffer, or "pw" would turn up in Clark.
    EXPECT_EQ(fake.prSetName("Adams", pr), dbcode::InUse);
    EXPECT_EQ(fake.prSetPassword("pw", pr), 0);
    EXPECT_EQ(fake.prAdd(pr), Fake::kIncomplete);  // the new record has no name
    EXPECT_EQ(fake.prSetName("Clark", pr), 0);
    EXPECT_EQ(fake.prAdd(pr), 0);
    EXPECT_EQ(fake.person("Clark")->password, "");
}

TEST_F(FakeCvsdbLibraryTest, CodesForNamesCodesAndLookups) {
    EXPECT_EQ(fake.prSetName("", pr), dbcode::NotAccepted);
    EXPECT_EQ(fake.prSetName("Baker", pr), dbcode::InUse);
    EXPECT_EQ(fake.prSetPcode("A1", pr), dbcode::InUse);
    EXPECT_EQ(fake.prSetPcode("", pr), 0);
    EXPECT_EQ(fake.prSelectByName("Nobody", pr), dbcode::NotFound);

    // The selected person may keep its own name and code.
    ASSERT_EQ(fake.prSelectByName("Adams", pr), 0);
    EXPECT_EQ(fake.prSetName("Adams", pr), 0);
    EXPECT_EQ(fake.prSetPcode("A1", pr), 0);
    EXPECT_EQ(fake.prCancel(pr), 0);

    // Lookups are free until a test registers names for the kind.
    EXPECT_EQ(fake.prSetDepartment("Anything", pr), 0);
    // Registering names closes one kind only: "Anything" was accepted as a department before this
    // call and is not found after it, while the user group still takes it. An empty department
    // stays allowed.
    fake.setNames(Fake::Lookup::Department, {"Sales"});
    EXPECT_EQ(fake.prSetDepartment("Anything", pr), dbcode::NotFound);
    EXPECT_EQ(fake.prSetDepartment("Sales", pr), 0);
    EXPECT_EQ(fake.prSetDepartment("", pr), 0);
    EXPECT_EQ(fake.prSetUserGroup("Anything", pr), 0);

    EXPECT_EQ(fake.idSetOwner("Nobody", id), dbcode::NotFound);
    EXPECT_EQ(fake.idSetOwner("Baker", id), 0);
    // Number 100 alone is no conflict, because only the pair of type and number must be unique.
    // Setting type 1 next completes the pair 1/100 that Adams holds, so that second setter gives
    // the error.
    EXPECT_EQ(fake.idSetNumber(100, id), 0);
    EXPECT_EQ(fake.idSetType(1, id), dbcode::InUse);

    EXPECT_EQ(fake.dbCheckSupervisorPassword("supervisor"), 0);
    EXPECT_EQ(fake.dbCheckSupervisorPassword("guess"), dbcode::Invalid);
}

TEST_F(FakeCvsdbLibraryTest, ANewIdStartsWithTheDefaultPeriodAndTheOwnerIsRead) {
    // An empty buffer answers with the period a new record would get.
    EXPECT_EQ(fake.idGetValidFrom(id), Fake::kNewIdValidFrom);
    EXPECT_EQ(fake.idGetValidTo(id), Fake::kNewIdValidTo);
    EXPECT_EQ(fake.idSetOwner("Baker", id), 0);
    EXPECT_EQ(fake.idGetValidFrom(id), Fake::kNewIdValidFrom);
    EXPECT_EQ(fake.idGetValidTo(id), Fake::kNewIdValidTo);
    EXPECT_EQ(fake.idSetValidityPeriod(200, 100, id), dbcode::Invalid);
    EXPECT_EQ(fake.idCancel(id), 0);

    ASSERT_EQ(fake.idSelectByNumberAndType(100, 1, id), 0);
    char owner[kDbNameBuffer] = {};
    EXPECT_EQ(fake.idGetOwner(owner, id), 0);
    EXPECT_STREQ(owner, "Adams");
}

TEST_F(FakeCvsdbLibraryTest, TheListKeepsItsPlaceWhenTheCurrentPersonIsDeleted) {
    fake.putPerson({.name = "Clark"});
    char name[kDbNameBuffer] = {};
    std::vector<std::string> seen;
    // Each person is deleted before the next one is asked for, so the list cannot rely on the
    // current record still being there: after Adams is gone it must go on to Baker. The loop ends
    // on any code other than 0, and the comparison of `seen` below shows that it did not stop
    // early.
    for (DbCode code = fake.prListGetFirst(name, list); code == 0;
         code = fake.prListGetNext(name, list)) {
        seen.push_back(name);
        ASSERT_EQ(fake.prSelectByName(name, pr), 0);
        ASSERT_EQ(fake.prDelete(pr), 0);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Adams", "Baker", "Clark"}));
    EXPECT_TRUE(fake.persons().empty());
    EXPECT_TRUE(fake.ids().empty());  // Adams's ID went with Adams
    EXPECT_EQ(fake.prListGetFirst(name, list), dbcode::EndOfList);
}

TEST_F(FakeCvsdbLibraryTest, InjectedFailuresAndReportsAreRecorded) {
    // The failure is armed by the name of the call. The add returns the injected code without
    // storing Clark, yet it still counts as a call.
    fake.failNext("prAdd", dbcode::Busy);
    EXPECT_EQ(fake.prSetName("Clark", pr), 0);
    EXPECT_EQ(fake.prAdd(pr), dbcode::Busy);
    EXPECT_EQ(fake.person("Clark"), nullptr);
    EXPECT_EQ(fake.calls("prAdd"), 1);

    fake.dbReportError(7, "ZAL:Test", "op", "", "");
    ASSERT_EQ(fake.reports().size(), 1u);
    EXPECT_EQ(fake.reports()[0].code, 7);
    EXPECT_EQ(fake.reports()[0].context, "ZAL:Test");
    EXPECT_EQ(fake.reports()[0].operation, "op");

    EXPECT_EQ(fake.prCloseAccess(pr), 0);
    // A closed handle is refused like the value 0, which the fixture's handles hold before they
    // are opened.
    EXPECT_EQ(fake.prSelectByName("Adams", pr), Fake::kBadHandle);
    EXPECT_EQ(fake.prCloseAccess(0), Fake::kBadHandle);
}

// The fake's journal keeps rejected lines as the stores do, so that engine tests can rely on it.
TEST_F(FakeCvsdbLibraryTest, RejectedLinesFollowTheirLineGroupAndClaim) {
    DbRun run;
    std::strcpy(run.sha256, "ab");
    std::strcpy(run.host, "ws1");
    run.pid = 7;
    run.fileDevice = 1;
    run.fileInode = 2;
    // A first claim has no earlier state of the run to show, hence the null; the take-over further
    // down passes the state that it saw.
    ASSERT_EQ(fake.dbRunClaim(&run, nullptr), 0);
    ASSERT_EQ(fake.dbRunReject(run, 1, 5353), 0);
    ASSERT_EQ(fake.dbBeginLine(), 0);
    ASSERT_EQ(fake.dbRunReject(run, 2, 5354), 0);
    ASSERT_EQ(fake.dbRollbackLine(), 0);
    ASSERT_EQ(fake.dbBeginGroup(), 0);
    ASSERT_EQ(fake.dbRunReject(run, 4, 5355), 0);
    ASSERT_EQ(fake.dbRunReject(run, 3, 5356), 0);
    ASSERT_EQ(fake.dbCommitGroup(), 0);
    ASSERT_EQ(fake.dbBeginGroup(), 0);
    ASSERT_EQ(fake.dbRunReject(run, 5, 5357), 0);
    ASSERT_EQ(fake.dbRollbackGroup(), 0);

    std::vector<std::uint32_t> lines;
    ASSERT_EQ(fake.dbRunRejects(run.id, 0,
                                [&](const DbReject& reject) {
                                    lines.push_back(reject.line);
                                    return true;
                                }),
              0);
    EXPECT_EQ(lines, (std::vector<std::uint32_t>{1, 3, 4}));

    // `other` differs from the claimed run in its process number alone, and that is enough for its
    // writes to be refused until it takes the run over.
    DbRun other = run;
    other.pid = 8;
    EXPECT_EQ(fake.dbRunReject(other, 9, 5353), dbcode::Changed);
    EXPECT_EQ(fake.dbRunDropRejects(other, 0), dbcode::Changed);
    ASSERT_EQ(fake.dbRunDropRejects(run, 3), 0);
    EXPECT_EQ(fake.rejects(run.id).size(), 2u);
    // A take-over from line 1 keeps line 1 alone.
    DbRun seen = fake.runs()[0];
    other.lastLine = 1;
    ASSERT_EQ(fake.dbRunClaim(&other, &seen), 0);
    ASSERT_EQ(fake.rejects(run.id).size(), 1u);
    EXPECT_EQ(fake.rejects(run.id)[0].message, 5353);

    // The run is ended first and marked as backed up second; in between, a search by device and
    // inode finds it with a backup time of 0.
    other.finishedAt = 100;
    ASSERT_EQ(fake.dbRunEnd(other), 0);
    DbRun found;
    ASSERT_EQ(fake.dbRunFindFile(1, 2, &found), 0);
    EXPECT_EQ(found.backedUpAt, 0);
    other.backedUpAt = 101;
    ASSERT_EQ(fake.dbRunBackedUp(other), 0);
    ASSERT_EQ(fake.dbRunFindFile(1, 2, &found), 0);
    EXPECT_EQ(found.backedUpAt, 101);
    EXPECT_EQ(fake.dbRunFindFile(1, 3, &found), dbcode::NotFound);
}

// The database routines drive the fake as they drive the product's library.
class FakeWithRoutinesTest : public ::testing::Test {
  protected:
    FakeWithRoutinesTest() {
        EXPECT_EQ(OpenAllTables(database), 0);
        Record_Clear(record);
    }
    ~FakeWithRoutinesTest() override { (void)CloseAllTables(database); }

    Fake fake;
    // Members are built in the order of declaration, so `fake` has to stay above `database`, which
    // is constructed from it.
    Database database{fake};
    TransferRecord record;
};

TEST_F(FakeWithRoutinesTest, APersonWithAnIdIsAddedUpdatedAndDeleted) {
    std::strcpy(record.recordType, "C");
    std::strcpy(record.name, "Smith");
    std::strcpy(record.userGroup, "Staff");
    std::strcpy(record.password, "pw");
    std::strcpy(record.pin, "1234");
    record.idType = 2;
    record.idNumber = 4711;
    record.validity = 1;
    // The record names no period, so the ID gets the default one, and the routine writes the end
    // of that period back into `record`.
    ASSERT_EQ(Record_Add(database, record), 0);
    ASSERT_NE(fake.person("Smith"), nullptr);
    EXPECT_EQ(fake.person("Smith")->password, "pw");
    ASSERT_NE(fake.id(2, 4711), nullptr);
    EXPECT_EQ(fake.id(2, 4711)->owner, "Smith");
    EXPECT_EQ(fake.id(2, 4711)->validFrom, Fake::kNewIdValidFrom);
    EXPECT_EQ(record.validTo, Fake::kNewIdValidTo);

    // The same ID again: the person part fails with the name in use, the ID edit is cancelled.
    EXPECT_EQ(Record_Add(database, record), msg::NameInUse);

    Record_Clear(record);
    std::strcpy(record.recordType, "I");
    std::strcpy(record.name, "Smith");
    // The marker "&" leaves a stored value as it is. `Record_Clear` has wiped the record, yet the
    // ID keeps validity 1 and its end date, while the PIN changes.
    for (char* field : {record.validityCode, record.validFromDate, record.validFromTime,
                        record.validToDate, record.validToTime}) {
        std::strcpy(field, "&");
    }
    std::strcpy(record.pin, "FFFF");
    record.idType = 2;
    record.idNumber = 4711;
    ASSERT_EQ(Record_Update(database, record), 0);
    EXPECT_EQ(fake.id(2, 4711)->pin, "FFFF");
    EXPECT_EQ(fake.id(2, 4711)->validity, 1);
    EXPECT_EQ(fake.id(2, 4711)->validTo, Fake::kNewIdValidTo);

    // Names are compared with their case, so "smith" is not the owner "Smith" and the ID must
    // survive the attempt.
    std::strcpy(record.name, "smith");
    EXPECT_EQ(Record_Delete(database, record), msg::IdOwnedByOther);
    EXPECT_NE(fake.id(2, 4711), nullptr);

    TransferRecord listed{};
    ASSERT_EQ(Delete_GetFirst(database, listed), 0);
    ASSERT_EQ(Record_Delete(database, listed), 0);
    EXPECT_EQ(Delete_GetNext(database, listed), kDeleteListEnd);
    EXPECT_TRUE(fake.persons().empty());
    // The checks cover the whole test: neither the duplicate add nor the refused delete was
    // reported as a database error.
    EXPECT_TRUE(fake.reports().empty());
}

}  // namespace
