/*
 * Exercises the delete count, the decision against a limit, the operator's text and the notice
 * given once per file. The counting cases put each file through both counters, the guard's own
 * reader and the lines of the spool copy, and expect one number from both. The limit cases run on
 * a fake database whose persons and delete lines share one naming scheme, and they also check that
 * the guard changes neither the stored persons nor the place in a list that someone else is
 * walking.
 */
#include "engine/delete_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "database/database.h"
#include "database/database_tables.h"
#include "testing/fake_cvsdb_library.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"
#include "transfer/input_spool.h"

namespace {

// The trailing empty fields matter: "P,D,Smith" without them is refused by the parser and counts
// as no delete. The line end is left off so that each case can add its own.
const std::string kDeletePerson = "P,D,Smith,,,,,,,,,,";
// A "C" line carries ID fields behind those of the person, yet it adds one delete, not two.
const std::string kDeleteWithId = "C,D,Jones,,,,,,,,,,,1,100,,,,,,";

TEST(DeleteGuardCount, CountsThePersonDeletesThatParse) {
    // Each file is read as Windows-1252 unless its byte-order mark says otherwise, which is what
    // the UTF-8 case relies on. The line of 2000 characters does not fit the line buffer, so it is
    // passed over without being parsed.
    const struct {
        const char* name;
        std::string file;
        std::uint32_t deletes;
    } cases[] = {
        {"P and C deletes", kDeletePerson + "\r\n" + kDeleteWithId + "\r\n", 2},
        {"the parser upper-cases the codes", "p,d,Smith,,,,,,,,,,\r\n", 1},
        {"other actions and the ID deletes delete no person",
         "P,A,Smith,,P1,A,A,,,,,,\r\nP,U,Smith,,P1,A,A,,,,,,\r\nP,I,Smith,,,,,,,,,,\r\n"
         "I,D,Smith,1,100,,,,,,\r\n",
         0},
        {"comments and empty lines", "& " + kDeletePerson + "\r\n\r\n" + kDeletePerson + "\r\n", 1},
        {"a line the parser refuses deletes nothing", "P,D,Smith\r\nX,D,Smith,,,,,,,,,,\r\n", 0},
        {"a last line without its line end", kDeletePerson + "\n" + kDeletePerson, 2},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF" + kDeletePerson + "\r\nP,D,M\xC3\xBCller,,,,,,,,,,\r\n", 2},
        {"a line longer than a record line", "P,D," + std::string(2000, 'x') + "\r\n", 0},
        {"an empty file", "", 0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.write("NewData.ZAL", c.file);
        // Starts at 99 so that an expected 0 proves the function wrote the result.
        std::uint32_t deletes = 99;
        EXPECT_EQ(DeleteGuard_CountDeletes(path.c_str(), TextEncoding::Windows1252, deletes),
                  msg::Success)
            << c.name;
        EXPECT_EQ(deletes, c.deletes) << c.name;

        // The same count from the lines of the spool copy, in the pass that copies them.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The counter has no reset and adds up all lines it is given, so each file gets a new one.
        DeleteCounter counter;
        const InputSpool spool =
            InputSpool_Copy(fd, dir.path(), TextEncoding::Windows1252, &counter);
        close(fd);
        // Only a complete copy has handed over every line, so the outcome is checked along with
        // the count.
        EXPECT_EQ(spool.spool.outcome, SpoolOutcome::Copied) << c.name;
        EXPECT_EQ(counter.deletes(), c.deletes) << c.name;
    }
}

TEST(DeleteGuardCount, AFileThatCannotBeOpenedIsNotCounted) {
    TempDir dir;
    std::uint32_t deletes = 99;
    EXPECT_EQ(DeleteGuard_CountDeletes(dir.file("missing.ZAL").c_str(), TextEncoding::Windows1252,
                                       deletes),
              msg::InputOpenFailed);
    // The count is set to 0 before the file is opened, so a failed open does not leave the 99
    // behind.
    EXPECT_EQ(deletes, 0u);
}

class DeleteGuardTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(OpenAllTables(database), msg::Success); }
    // Numbers from 1000 give the names one width, so their order by name is also their order by
    // number for up to 9000 persons.
    void storePersons(int count) {
        for (int i = 0; i < count; ++i) {
            db.putPerson({.name = "Person " + std::to_string(1000 + i)});
        }
    }
    // Deletes the names that storePersons stores, from the first on. The guard counts lines and
    // does not look the persons up, so a case may delete more persons than it stores; a count of 0
    // writes an empty file.
    std::string fileWithDeletes(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "P,D,Person " + std::to_string(1000 + i) + ",,,,,,,,,,\r\n";
        }
        return dir.write("NewData.ZAL", text);
    }

    TempDir dir;
    FakeCvsdbLibrary db;
    // Declared after `db`, which it refers to, so that it is built later and destroyed earlier.
    Database database{db};
};

TEST_F(DeleteGuardTest, HoldsBackWhatIsOverTheCountOrTheShare) {
    using Kind = DeleteLimit::Kind;
    const struct {
        const char* name;
        DeleteLimit limit;
        int persons;
        int deletes;
        bool over;
        // Compared only when the file is over, since below the limit a share may come from a count
        // that stopped early. For 39 persons and 4 deletes at 10%, 40 persons would be needed, all
        // 39 are counted, and 390 / 100 gives 3.
        std::uint32_t shownLimit;
    } cases[] = {
        {"as many as the count", {Kind::Count, 3}, 0, 3, false, 3},
        {"one more than the count", {Kind::Count, 3}, 0, 4, true, 3},
        {"off", {Kind::Off, 0}, 0, 5000, false, 0},
        {"10% of 30 is 3", {Kind::Percent, 10}, 30, 3, false, 3},
        {"10% of 30 is less than 4", {Kind::Percent, 10}, 30, 4, true, 3},
        {"10% of 39 is rounded down to 3", {Kind::Percent, 10}, 39, 4, true, 3},
        {"a share of no persons is 0", {Kind::Percent, 50}, 0, 1, true, 0},
        {"100% lets every person go", {Kind::Percent, 100}, 4, 4, false, 4},
        {"no deletes are never over", {Kind::Percent, 1}, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the contents of the fake that `database` still refers to, so no persons of the
        // case before remain and the tables have to be opened again.
        db = FakeCvsdbLibrary();
        ASSERT_EQ(OpenAllTables(database), msg::Success);
        storePersons(c.persons);
        const std::string path = fileWithDeletes(c.deletes);

        const DeleteGuardCheck check =
            DeleteGuard_Check(database, path.c_str(), TextEncoding::Windows1252, c.limit);

        EXPECT_EQ(check.result, msg::Success);
        EXPECT_EQ(check.over, c.over);
        // With the guard off the file is not read, so its 5000 delete lines are reported as 0.
        EXPECT_EQ(check.deletes, c.limit.kind == Kind::Off ? 0u : std::uint32_t(c.deletes));
        if (c.over) {
            EXPECT_EQ(check.limit, c.shownLimit);
        }
        EXPECT_EQ(db.persons().size(), std::size_t(c.persons)) << "the check deletes nothing";
    }
}

// The share counts the persons only as far as the decision needs, on a list of its own: the
// place of the personnel list that the Delete dialog walks stays.
TEST_F(DeleteGuardTest, CountsThePersonsOnAListOfItsOwnAndOnlyAsFarAsNeeded) {
    storePersons(1000);
    char name[kDbNameBuffer];
    // Walks the shared list to its second person, to see later whether the check moved it.
    ASSERT_EQ(db.prListGetFirst(name, database.personnelList), 0);
    ASSERT_EQ(db.prListGetNext(name, database.personnelList), 0);
    ASSERT_STREQ(name, "Person 1001");
    const std::string path = fileWithDeletes(2);

    const DeleteGuardCheck check = DeleteGuard_Check(
        database, path.c_str(), TextEncoding::Windows1252, {DeleteLimit::Kind::Percent, 10});

    EXPECT_FALSE(check.over);
    // The 1 is the test's own call above. For 2 deletes at 10% the guard needs (200 + 9) / 10 = 20
    // persons, far fewer than the 1000 stored.
    EXPECT_LE(db.calls("prListGetNext"), 1 + 20) << "20 persons are enough for 2 deletes at 10%";
    ASSERT_EQ(db.prListGetNext(name, database.personnelList), 0);
    EXPECT_STREQ(name, "Person 1002");
}

TEST_F(DeleteGuardTest, APersonListThatFailsHoldsTheFileBack) {
    storePersons(10);
    // The file needs a delete for this failure to be met: without one the check returns before it
    // counts persons. One delete at 50% asks for (100 + 49) / 50 = 2 persons.
    db.failNext("prListGetNext", dbcode::Busy);
    const std::string path = fileWithDeletes(1);

    const DeleteGuardCheck check = DeleteGuard_Check(
        database, path.c_str(), TextEncoding::Windows1252, {DeleteLimit::Kind::Percent, 50});

    // Only `result` tells of the failure, as `over` is still false at this point.
    EXPECT_EQ(check.result, msg::SelectFailed);
    ASSERT_EQ(db.reports().size(), 1u);
    EXPECT_EQ(db.reports()[0].context, "ZAL:Personnel_CountUpTo");
}

TEST_F(DeleteGuardTest, TheTextNamesTheCountTheLimitAndTheSetting) {
    // A fixed count needs no stored persons: 4 deletes against 3 are over by themselves.
    const std::string path = fileWithDeletes(4);
    const DeleteGuardCheck check = DeleteGuard_Check(
        database, path.c_str(), TextEncoding::Windows1252, {DeleteLimit::Kind::Count, 3});
    const TableTextProvider texts = TableTextProvider::Visible();
    // The visible texts show the message number and its arguments, so this fixes their order as
    // deletes, limit, setting.
    EXPECT_EQ(DeleteGuard_Text(texts, msg::DeletesHeld, check, "ZAL.INI [ZAL] MaxDeletes"),
              "<5340 4|3|ZAL.INI [ZAL] MaxDeletes>");
    EXPECT_EQ(DeleteGuard_Text(texts, msg::ConfirmManyDeletes, check, "X"), "<5314 4|3|X>");
}

TEST(DeleteGuardNotice, TellsEachHeldFileOnce) {
    TempDir dir;
    const std::string path = dir.write("NewData.ZAL", kDeletePerson + "\r\n");
    const std::string other = dir.write("Other.ZAL", kDeletePerson + "\r\n");
    DeleteGuardNotice notice;
    EXPECT_TRUE(notice.firstTime(path.c_str()));
    EXPECT_FALSE(notice.firstTime(path.c_str())) << "the next poll finds the same file";
    dir.write("NewData.ZAL", kDeletePerson + "\r\n" + kDeletePerson + "\r\n");
    EXPECT_TRUE(notice.firstTime(path.c_str())) << "rewritten: another file";
    // Same content under another path is another file. The notice remembers one file at a time, so
    // from here on the first path is forgotten.
    EXPECT_TRUE(notice.firstTime(other.c_str()));
    EXPECT_FALSE(notice.firstTime(other.c_str()));
    notice.clear();
    // clear() keeps the path and identity but drops the holding flag, which is enough for the
    // unchanged file to be told again.
    EXPECT_TRUE(notice.firstTime(other.c_str()));
}

}  // namespace
