// The run journal on both stores: one unfinished run per content across libraries (machines),
// claims that only their holder can move on, and journal writes kept or undone with their line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "testing/cvsdb_test_fixture.h"

namespace {

class CvsdbJournalTest : public CvsdbStoreTest {
  protected:
    // A run of the content "ab..." (64 hex digits) of 100 bytes, claimed by `host` and `pid`.
    static DbRun Run(const char* host, std::int32_t pid) {
        DbRun run;
        std::snprintf(run.sha256, sizeof run.sha256, "%s", std::string(64, 'a').c_str());
        run.size = 100;
        // A path may hold bytes that are not UTF-8; the journal keeps them as they are.
        std::snprintf(run.name, sizeof run.name, "/srv/in/New\xE4ta.ZAL");
        run.startedAt = 1'700'000'000;
        run.updatedAt = run.startedAt;
        std::snprintf(run.host, sizeof run.host, "%s", host);
        run.pid = pid;
        return run;
    }
};

TEST_P(CvsdbJournalTest, OneUnfinishedRunPerContentAcrossLibraries) {
    auto second = makeLibrary();  // another workstation on the same database
    DbRun mine = Run("ws1", 11);
    ASSERT_EQ(lib->dbRunClaim(&mine, nullptr), 0);
    EXPECT_NE(mine.id, 0);
    DbRun theirs = Run("ws2", 22);
    EXPECT_EQ(second->dbRunClaim(&theirs, nullptr), dbcode::InUse);

    DbRun found;
    ASSERT_EQ(second->dbRunFind(mine.sha256, mine.size, &found), 0);
    EXPECT_EQ(found.id, mine.id);
    EXPECT_STREQ(found.host, "ws1");
    EXPECT_STREQ(found.name, "/srv/in/New\xE4ta.ZAL");
    EXPECT_EQ(found.finishedAt, 0);
    EXPECT_EQ(second->dbRunFind(mine.sha256, mine.size + 1, &found), dbcode::NotFound);

    // The holder moves on; another one cannot, and a take-over of a stale view fails.
    mine.lastLine = 3;
    mine.lineCount = 3;
    mine.updatedAt += 60;
    ASSERT_EQ(lib->dbRunProgress(mine), 0);
    EXPECT_EQ(second->dbRunProgress(theirs), dbcode::Changed);
    ASSERT_EQ(second->dbRunFind(mine.sha256, mine.size, &found), 0);
    EXPECT_EQ(found.lastLine, 3u);
    DbRun stale = found;
    stale.updatedAt -= 60;
    EXPECT_EQ(second->dbRunClaim(&theirs, &stale), dbcode::Changed);
    ASSERT_EQ(second->dbRunClaim(&theirs, &found), 0);
    EXPECT_EQ(theirs.id, mine.id);
    EXPECT_EQ(lib->dbRunProgress(mine), dbcode::Changed);

    // Once finished, the content may be claimed anew; the find then gives the new one.
    theirs.finishedAt = theirs.updatedAt + 1;
    ASSERT_EQ(second->dbRunEnd(theirs), 0);
    ASSERT_EQ(lib->dbRunFind(mine.sha256, mine.size, &found), 0);
    EXPECT_EQ(found.finishedAt, theirs.finishedAt);
    EXPECT_EQ(found.pid, 0);
    DbRun again = Run("ws1", 12);
    ASSERT_EQ(lib->dbRunClaim(&again, nullptr), 0);
    ASSERT_EQ(second->dbRunFind(mine.sha256, mine.size, &found), 0);
    EXPECT_EQ(found.id, again.id);
}

TEST_P(CvsdbJournalTest, ProgressInALineIsKeptOrUndoneWithTheLine) {
    DbRun run = Run("ws1", 11);
    ASSERT_EQ(lib->dbRunClaim(&run, nullptr), 0);
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "committed" : "rolled back");
        ASSERT_EQ(lib->dbBeginLine(), 0);
        ASSERT_EQ(lib->prSetName(keep ? "Kept" : "Undone", persons), 0);
        ASSERT_EQ(lib->prAdd(persons), 0);
        ++run.lastLine;
        ASSERT_EQ(lib->dbRunProgress(run), 0);
        ASSERT_EQ(keep ? lib->dbCommitLine() : lib->dbRollbackLine(), 0);
    }
    EXPECT_EQ(rows("SELECT name FROM person"), std::vector<std::string>{"Kept"});
    EXPECT_EQ(rows("SELECT last_line FROM run"), std::vector<std::string>{"1"});
}

INSTANTIATE_TEST_SUITE_P(Stores, CvsdbJournalTest, kBothStores, StoreKindName);

}  // namespace
